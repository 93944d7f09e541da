/*
 * Reads zip archives through a ReadAt callback, so the caller decides where the bytes come from.
 * findDirectory locates the end-of-central-directory record near the end of the file and, when its
 * fields are saturated, the zip64 record. listZip then reads the central directory in one read and
 * turns each header into a ZipEntry. readZipEntry follows an entry to its local header and passes
 * its bytes, stored or inflated, to a callback in pieces of at most 1 MiB while checking size and
 * CRC-32. readAtFile supplies a ReadAt over a file on disk.
 */
#include "ZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "HostPlatform.h"
#include "LittleEndian.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
// A comment may be this long, so the end record lies within the last kEndSize + kLongestComment =
// 65557 bytes.
constexpr size_t kLongestComment = 65535;
// The largest read and the inflate output buffer, 1 MiB, which bounds memory per entry.
constexpr size_t kPiece = 1 << 20;

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
};

std::string findDirectory(const ReadAt& read, uint64_t fileSize, Directory& directory) {
    if (fileSize < kEndSize) return "is not a zip file (too short)";
    // Reads the whole possible window at once; for a file shorter than 65557 bytes that is the
    // entire file.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, kEndSize + kLongestComment);
    std::string tail;
    if (!read(fileSize - tailSize, static_cast<size_t>(tailSize), tail)) return "could not be read";
    size_t end = std::string::npos;
    // Scans backward from the last place a 22-byte record fits, so the candidate nearest the end
    // wins. A signature is accepted only when its comment length (offset 20) ends within the
    // window. With no comment, the record is the last 22 bytes and is found on the first step.
    for (size_t at = tail.size() - kEndSize + 1; at-- > 0;)
        if (le::get32(tail, at) == kEndSignature && at + kEndSize + le::get16(tail, at + 20) <= tail.size()) {
            end = at;
            break;
        }
    if (end == std::string::npos) return "is not a zip file (no end of central directory)";
    // The total entry count is at offset 10, the directory size at 12 and its offset at 16.
    directory.entries = le::get16(tail, end + 10);
    directory.size = le::get32(tail, end + 12);
    directory.offset = le::get32(tail, end + 16);
    const uint64_t endOffset = fileSize - tailSize + end;
    // A field holding its largest value means the real value is in the zip64 record.
    const bool zip64 = directory.entries == 0xFFFF || directory.size == 0xFFFFFFFF || directory.offset == 0xFFFFFFFF;
    // With fewer than 20 bytes before the end record, no locator fits and the 32-bit values are
    // kept.
    if (zip64 && endOffset >= 20) {
        std::string locator, record;
        // The locator is the 20 bytes right before the end record. Its offset 8 gives the absolute
        // position of the 56-byte zip64 record, whose offsets 32, 40 and 48 hold the entries, size
        // and offset.
        if (!read(endOffset - 20, 20, locator) || le::get32(locator, 0) != kZip64LocatorSignature)
            return "is damaged (no zip64 locator)";
        if (!read(le::get64(locator, 8), 56, record) || le::get32(record, 0) != kZip64EndSignature)
            return "is damaged (no zip64 end of central directory)";
        directory.entries = le::get64(record, 32);
        directory.size = le::get64(record, 40);
        directory.offset = le::get64(record, 48);
    }
    // Written as a subtraction so that offset + size cannot overflow.
    if (directory.offset > fileSize || directory.size > fileSize - directory.offset)
        return "is damaged (its central directory lies outside the file)";
    return "";
}

}  // namespace

// Reads the whole central directory with one read, so its full size is held in memory. On an
// error, entries keeps the entries taken so far.
std::string listZip(const ReadAt& read, uint64_t fileSize, std::vector<ZipEntry>& entries) {
    entries.clear();
    Directory directory;
    if (std::string why = findDirectory(read, fileSize, directory); !why.empty()) return why;
    std::string table;
    if (!read(directory.offset, static_cast<size_t>(directory.size), table)) return "could not be read";
    size_t at = 0;
    // Walks exactly the stated number of headers, each a 46-byte fixed part followed by name,
    // extra field and comment.
    for (uint64_t index = 0; index < directory.entries; ++index) {
        if (at + 46 > table.size() || le::get32(table, at) != kCentralSignature)
            return "is damaged (its central directory ends early)";
        ZipEntry entry;
        entry.method = static_cast<uint32_t>(le::get16(table, at + 10));
        entry.crc = static_cast<uint32_t>(le::get32(table, at + 16));
        entry.compressedSize = le::get32(table, at + 20);
        entry.size = le::get32(table, at + 24);
        const size_t nameLength = le::get16(table, at + 28);
        const size_t extraLength = le::get16(table, at + 30);
        const size_t commentLength = le::get16(table, at + 32);
        entry.localOffset = le::get32(table, at + 42);
        const size_t extraEnd = at + 46 + nameLength + extraLength;
        // extraEnd already includes the name and extra lengths, so this one check covers all three
        // variable parts before the name is copied.
        if (extraEnd + commentLength > table.size()) return "is damaged (its central directory ends early)";
        entry.name = table.substr(at + 46, nameLength);
        // The zip64 extra field holds, in order, whichever of the sizes
        // and the offset did not fit.
        for (size_t extra = at + 46 + nameLength; extra + 4 <= extraEnd;) {
            const uint64_t id = le::get16(table, extra), length = le::get16(table, extra + 2);
            size_t field = extra + 4;
            // A field longer than the extra area is cut at extraEnd. The step below still uses the
            // stated length, and the loop then stops.
            const size_t fieldEnd = std::min<size_t>(field + length, extraEnd);
            // Only values that are 0xFFFFFFFF take the next 8 bytes, in the order size, compressed
            // size, offset. With only the offset saturated, its 64-bit value is the field's first.
            if (id == 1)
                for (uint64_t* value : {&entry.size, &entry.compressedSize, &entry.localOffset})
                    if (*value == 0xFFFFFFFF && field + 8 <= fieldEnd) {
                        *value = le::get64(table, field);
                        field += 8;
                    }
            extra += 4 + length;
        }
        at = extraEnd + commentLength;
        entries.push_back(std::move(entry));
    }
    return "";
}

std::string readZipEntry(const ReadAt& read, const ZipEntry& entry,
                         const std::function<std::string(const char* bytes, size_t size)>& take) {
    std::string local;
    // The 30-byte local header's own name and extra lengths (offsets 26 and 28) may differ from
    // the central directory's, so the data start is computed from them.
    if (!read(entry.localOffset, 30, local) || le::get32(local, 0) != kLocalSignature)
        return "is damaged (" + entry.name + " is not where the directory says)";
    uint64_t at = entry.localOffset + 30 + le::get16(local, 26) + le::get16(local, 28);
    if (entry.method != 0 && entry.method != 8)
        return "has " + entry.name + " compressed by method " + std::to_string(entry.method) +
               " (only stored and deflated entries are read)";
    z_stream stream = {};
    // Negative window bits select raw deflate, with no zlib header or trailer, as zip stores it.
    if (entry.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "could not be inflated";
    // Calls inflateEnd on every return once inflating is set up; for stored entries the pointer is
    // null and nothing is called.
    std::unique_ptr<z_stream, int (*)(z_stream*)> inflating(entry.method == 8 ? &stream : nullptr, inflateEnd);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t produced = 0;
    std::string input, output(kPiece, '\0');
    // Every piece passes through the CRC and the count before take; an empty piece is not handed
    // to take.
    auto give = [&](const char* bytes, size_t size) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size));
        produced += size;
        return size ? take(bytes, size) : std::string();
    };
    uint64_t left = entry.compressedSize;
    // Reads the next piece of at most 1 MiB of compressed data, replacing input; left cannot go
    // below zero.
    auto refill = [&]() {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, kPiece));
        if (!read(at, count, input)) return false;
        at += count;
        left -= count;
        return true;
    };
    if (entry.method == 0) {
        // Stored data is passed on as read; with compressedSize 0 the loop does not run and only
        // the final check applies.
        while (left > 0) {
            if (!refill()) return "is damaged (" + entry.name + " ends early)";
            if (std::string why = give(input.data(), input.size()); !why.empty()) return why;
        }
    } else {
        for (;;) {
            // Input is refilled only after inflate has used all of it, so no unread bytes are
            // dropped.
            if (stream.avail_in == 0 && left > 0) {
                if (!refill()) return "is damaged (" + entry.name + " ends early)";
                stream.next_in = reinterpret_cast<Bytef*>(input.data());
                stream.avail_in = static_cast<uInt>(input.size());
            }
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = static_cast<uInt>(output.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) return "is damaged (" + entry.name + " cannot be inflated)";
            // Only the bytes inflate wrote this round, output.size() - avail_out, are passed on.
            if (std::string why = give(output.data(), output.size() - stream.avail_out); !why.empty()) return why;
            if (status == Z_STREAM_END) break;
            // Out of input with room for output left: the data ends early.
            if (stream.avail_in == 0 && left == 0 && stream.avail_out != 0)
                return "is damaged (" + entry.name + " cannot be inflated)";
        }
    }
    // Both the byte count and the CRC must match the directory's values; a stored entry whose
    // compressed size differs from its size fails here.
    if (produced != entry.size || crc != entry.crc) return "is damaged (" + entry.name + " fails its checksum)";
    return "";
}

// Opens the file once and shares the stream with the returned function through shared_ptr, so it
// stays open while any copy lives. size is set only when opening succeeds.
ReadAt readAtFile(const std::string& path, uint64_t& size) {
    auto file = std::make_shared<std::ifstream>(pathOf(path), std::ios::binary);
    if (!*file) return {};
    file->seekg(0, std::ios::end);
    size = static_cast<uint64_t>(file->tellg());
    const uint64_t fileSize = size;
    return [file, fileSize](uint64_t offset, size_t count, std::string& out) {
        // Refuses ranges past the end without computing offset + count, which could overflow.
        if (offset > fileSize || count > fileSize - offset) return false;
        out.resize(count);
        // Clears any end-of-file or failure state left by an earlier read, which would otherwise
        // make this seek and read fail.
        file->clear();
        file->seekg(static_cast<std::streamoff>(offset));
        // A zero count succeeds without reading.
        return count == 0 || static_cast<bool>(file->read(out.data(), static_cast<std::streamsize>(count)));
    };
}
