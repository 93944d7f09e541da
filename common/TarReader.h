// The reader of a runtime archive: a ustar stream read from any byte
// source, its directories and regular files handed to a sink. It never
// seeks backward, so the same code reads from zlib in the launcher and from
// memory in tests and the fuzzer.
//
// A Source has
//   int32_t read(void* into, uint32_t count)  bytes read, 0 at the end, -1 on failure
//   bool skip(uint64_t count)                 forward; false on failure
// A Sink has
//   bool makeDirectory(const char* path)      (with its missing parents)
//   bool beginFile(const char* path)          (with its missing parents)
//   bool writeFile(const void* bytes, uint32_t count)
//   bool endFile()
//   void fileStarts()                         before each regular file (progress)
//   void dataRead()                           after each piece of a file (progress)
// Paths handed to the sink are relative, use '\\' as separator, and are
// never absolute, never climb out with "..", and name no device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "PathText.h"

namespace tar {

constexpr uint32_t kBlock = 512;
constexpr uint32_t kPiece = 65536;
// The longest name taken from a long-name entry or a pax record.
constexpr uint32_t kMaxName = 4096;
// Entries larger than this (2 GiB) are taken for a damaged size field.
constexpr uint64_t kMaxEntrySize = 0x7FFFFFFF;

enum class Result {
    Done,         // the end of the archive (or a block that is no ustar header)
    ReadFailed,   // the source failed or ended inside an entry
    WriteFailed,  // the sink refused a directory or a file
    BadSize,      // a size field that is not octal text, or too large
    UnsafeName,   // a name that would leave the target directory or name a device
};

// The octal size field: leading blanks and zeros, then octal digits up to a
// blank, a NUL or the field's end. False for any other byte before that,
// or a value over kMaxEntrySize.
bool parseSize(const unsigned char* field, size_t width, uint64_t& size);

// Turns an entry name into the relative path the sink gets ('/' becomes
// '\\', "." components and a trailing separator dropped; the empty path for
// the target itself, as "./" or an empty name give). False for a name that
// is absolute, starts with a drive letter or "\\\\",
// has a ".." component, a component that ends in a dot or a blank (which
// Windows drops, so ".. " would climb out too), holds a ':' or names a
// device.
bool safeRelativePath(const char* name, size_t length, char* out, size_t capacity);

// The value of a record ("path", "size") of pax extended header data; the
// last one wins.
bool paxRecord(const char* records, size_t length, const char* key, const char*& value, size_t& valueLength);

// The header's checksum field matches the sum of its bytes (the field
// itself counted as blanks), as unsigned or as signed bytes.
bool checksumMatches(const unsigned char* header);

template <typename Source>
bool readExactly(Source& source, void* into, uint32_t count) {
    auto* at = static_cast<unsigned char*>(into);
    while (count > 0) {
        const int32_t got = source.read(at, count);
        if (got <= 0) return false;
        at += got;
        count -= static_cast<uint32_t>(got);
    }
    return true;
}

inline uint64_t padding(uint64_t size) { return size % kBlock ? kBlock - size % kBlock : 0; }

template <typename Source, typename Sink>
Result extract(Source& source, Sink& sink) {
    static unsigned char header[kBlock];
    static unsigned char piece[kPiece];
    static char longName[kMaxName + 1];
    static char path[kMaxName + 1];
    bool haveLongName = false;
    uint64_t nextSize = 0;
    bool haveNextSize = false;
    bool nextIsSparse = false;
    for (;;) {
        const int32_t first = source.read(header, kBlock);
        if (first == 0) return Result::Done;
        if (first < 0) return Result::ReadFailed;
        if (static_cast<uint32_t>(first) < kBlock &&
            !readExactly(source, header + first, kBlock - static_cast<uint32_t>(first)))
            return Result::ReadFailed;
        // Two zero blocks end an archive, and so does any other block that
        // is no header: a ustar one, or one of the older format before it
        // (no magic, but a checksum that adds up).
        const bool ustar = std::memcmp(header + 257, "ustar", 5) == 0;
        if (!ustar && !checksumMatches(header)) return Result::Done;
        const char type = static_cast<char>(header[156]);
        uint64_t size = 0;
        if (haveNextSize && type != 'x' && type != 'g' && type != 'L') {
            size = nextSize;
            haveNextSize = false;
        } else if (!parseSize(header + 124, 12, size)) {
            return Result::BadSize;
        } else if (type == '1' || type == '2') {
            // Links carry no data whatever their size field says (a pax
            // size, above, is obeyed).
            size = 0;
        }

        if (type == 'L' || type == 'x' || type == 'g') {
            // A long name for the next entry: GNU's name entry, or the
            // "path" record of a pax header.
            if (size > kMaxName * 4) {
                // No usable path is that long; pax headers may carry other
                // long records, and are skipped.
                if (type == 'L') return Result::UnsafeName;
                if (!source.skip(size + padding(size))) return Result::ReadFailed;
                continue;
            }
            static char data[kMaxName * 4 + 1];
            if (!readExactly(source, data, static_cast<uint32_t>(size)) || !source.skip(padding(size)))
                return Result::ReadFailed;
            data[size] = '\0';
            const char* name = data;
            size_t length = std::strlen(data);
            if (type == 'x') {
                const char* value = nullptr;
                size_t valueLength = 0;
                // GNU's sparse files in pax form are stored in pieces that
                // only a sparse-aware reader puts together: skipped, as old
                // GNU sparse entries are.
                nextIsSparse = paxRecord(data, static_cast<size_t>(size), "GNU.sparse.major", value, valueLength) ||
                               paxRecord(data, static_cast<size_t>(size), "GNU.sparse.name", value, valueLength) ||
                               paxRecord(data, static_cast<size_t>(size), "GNU.sparse.size", value, valueLength);
                // A pax size replaces the size field of the next entry.
                if (paxRecord(data, static_cast<size_t>(size), "size", value, valueLength)) {
                    uint64_t paxSize = 0;
                    for (size_t i = 0; i < valueLength; ++i) {
                        if (value[i] < '0' || value[i] > '9') return Result::BadSize;
                        paxSize = paxSize * 10 + static_cast<uint64_t>(value[i] - '0');
                        if (paxSize > kMaxEntrySize) return Result::BadSize;
                    }
                    if (valueLength == 0) return Result::BadSize;
                    nextSize = paxSize;
                    haveNextSize = true;
                }
            }
            if (type != 'L' && !paxRecord(data, static_cast<size_t>(size), "path", name, length)) continue;
            // A name is never cut: the file would land under another name.
            if (length > kMaxName) return Result::UnsafeName;
            std::memcpy(longName, name, length);
            longName[length] = '\0';
            haveLongName = true;
            continue;
        }

        const bool sparse = nextIsSparse;
        nextIsSparse = false;
        if ((type != '0' && type != '5') || sparse) {
            // Links, devices, sparse files and everything else are skipped
            // with their data. An old GNU sparse entry may be followed by
            // blocks of its map.
            haveLongName = false;
            for (bool extended = type == 'S' && header[482]; extended; extended = header[504] != 0)
                if (!readExactly(source, header, kBlock)) return Result::ReadFailed;
            if (!source.skip(size + padding(size))) return Result::ReadFailed;
            continue;
        }

        // The name as written: a long name, else the ustar prefix, a '/'
        // and the name field, each read up to its NUL or its end.
        char name[kMaxName + 1];
        size_t length = 0;
        if (haveLongName) {
            length = std::strlen(longName);
            std::memcpy(name, longName, length);
        } else {
            const char* prefix = reinterpret_cast<const char*>(header + 345);
            const size_t prefixLength = ustar ? strnlen(prefix, 155) : 0;
            if (prefixLength) {
                std::memcpy(name, prefix, prefixLength);
                name[prefixLength] = '/';
                length = prefixLength + 1;
            }
            const size_t nameLength = strnlen(reinterpret_cast<const char*>(header), 100);
            std::memcpy(name + length, header, nameLength);
            length += nameLength;
        }
        name[length] = '\0';
        haveLongName = false;
        if (!safeRelativePath(name, length, path, sizeof path)) return Result::UnsafeName;
        // The target itself ("./", or no name at all): nothing to create.
        if (!path[0]) {
            if (!source.skip(size + padding(size))) return Result::ReadFailed;
            continue;
        }

        if (type == '5') {
            if (!sink.makeDirectory(path)) return Result::WriteFailed;
            if (!source.skip(size + padding(size))) return Result::ReadFailed;
            continue;
        }
        sink.fileStarts();
        if (!sink.beginFile(path)) return Result::WriteFailed;
        uint64_t left = size;
        while (left > 0) {
            const uint32_t want = left < kPiece ? static_cast<uint32_t>(left) : kPiece;
            const int32_t got = source.read(piece, want);
            if (got <= 0) {
                sink.endFile();
                return Result::ReadFailed;
            }
            if (!sink.writeFile(piece, static_cast<uint32_t>(got))) {
                sink.endFile();
                return Result::WriteFailed;
            }
            left -= static_cast<uint32_t>(got);
            sink.dataRead();
        }
        if (!sink.endFile()) return Result::WriteFailed;
        if (!source.skip(padding(size))) return Result::ReadFailed;
    }
}

}  // namespace tar
