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

// What a pax extended header says of the next entry; the last record of a
// key wins.
struct PaxValues {
    bool havePath = false;
    bool pathTooLong = false;  // a path longer than kMaxName: never cut
    char path[kMaxName + 1];
    size_t pathLength = 0;
    bool haveSize = false;
    uint64_t size = 0;
    bool sparse = false;  // GNU's sparse files in pax form
};

// Decimal digits only, at most kMaxEntrySize; false otherwise.
bool parsePaxSize(const char* text, size_t length, uint64_t& size);

// Reads a pax header's data of `size` bytes and its padding record by
// record ("LENGTH KEY=VALUE\n", LENGTH counting the whole record), keeping
// only what PaxValues holds. A malformed record ends the reading of the
// records; what came before it stands.
template <typename Source>
Result readPaxHeader(Source& source, uint64_t size, PaxValues& values) {
    uint64_t left = size;
    auto take = [&](void* into, uint32_t count) {
        left -= count;
        return readExactly(source, into, count);
    };
    auto drop = [&](uint64_t count) {
        left -= count;
        return source.skip(count);
    };
    while (left > 0) {
        uint64_t recordLength = 0;
        uint32_t digits = 0;
        char c = 0;
        for (;;) {
            if (left == 0) break;
            if (!take(&c, 1)) return Result::ReadFailed;
            if (c < '0' || c > '9' || digits == 18) break;
            recordLength = recordLength * 10 + static_cast<uint64_t>(c - '0');
            ++digits;
        }
        // The rest of the record: key, '=', value and line feed.
        if (c != ' ' || digits == 0 || recordLength <= digits + 1u || recordLength - digits - 1 > left) break;
        uint64_t rest = recordLength - digits - 1;
        char key[24];
        uint32_t keyLength = 0;
        bool keyEnded = false;
        while (rest > 0 && keyLength < sizeof key) {
            if (!take(&key[keyLength], 1)) return Result::ReadFailed;
            --rest;
            if (key[keyLength] == '=') {
                keyEnded = true;
                break;
            }
            ++keyLength;
        }
        if (!keyEnded || rest == 0) {
            // A key longer than any wanted one, or no value: not wanted.
            if (!drop(rest)) return Result::ReadFailed;
            continue;
        }
        const uint64_t valueLength = rest - 1;
        auto is = [&](const char* wanted) {
            return std::strlen(wanted) == keyLength && std::memcmp(key, wanted, keyLength) == 0;
        };
        // A value counts only once its record has ended with a line feed.
        static char value[kMaxName + 1];
        const bool path = is("path");
        const bool sizeKey = is("size");
        const bool kept = (path && valueLength <= kMaxName) || (sizeKey && valueLength <= 20);
        if (kept ? !take(value, static_cast<uint32_t>(valueLength)) : !drop(valueLength)) return Result::ReadFailed;
        char lineFeed = 0;
        if (!take(&lineFeed, 1)) return Result::ReadFailed;
        if (lineFeed != '\n') break;
        if (path) {
            values.pathTooLong = !kept;
            values.havePath = kept;
            values.pathLength = kept ? static_cast<size_t>(valueLength) : 0;
            std::memcpy(values.path, value, values.pathLength);
            values.path[values.pathLength] = '\0';
        } else if (sizeKey) {
            if (!kept || !parsePaxSize(value, static_cast<size_t>(valueLength), values.size)) return Result::BadSize;
            values.haveSize = true;
        } else if (is("GNU.sparse.major") || is("GNU.sparse.name") || is("GNU.sparse.size")) {
            values.sparse = true;
        }
    }
    if (!source.skip(left + padding(size))) return Result::ReadFailed;
    return Result::Done;
}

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
        // Only a POSIX header has a name prefix: older GNU headers share
        // the magic "ustar" but keep access and change times there.
        const bool posix = std::memcmp(header + 257, "ustar\0" "00", 8) == 0;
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

        if (type == 'x' || type == 'g') {
            // A pax header: its records are read as they stream by, so a
            // header of any size gives up its "path" and "size".
            PaxValues values;
            const Result read = readPaxHeader(source, size, values);
            if (read != Result::Done) return read;
            if (type == 'x') {
                nextIsSparse = values.sparse;
                if (values.haveSize) {
                    nextSize = values.size;
                    haveNextSize = true;
                }
            }
            if (values.pathTooLong) return Result::UnsafeName;
            if (values.havePath) {
                std::memcpy(longName, values.path, values.pathLength);
                longName[values.pathLength] = '\0';
                haveLongName = true;
            }
            continue;
        }
        if (type == 'L') {
            // GNU's long name for the next entry.
            if (size > kMaxName * 4) return Result::UnsafeName;
            static char data[kMaxName * 4 + 1];
            if (!readExactly(source, data, static_cast<uint32_t>(size)) || !source.skip(padding(size)))
                return Result::ReadFailed;
            data[size] = '\0';
            const size_t length = std::strlen(data);
            // A name is never cut: the file would land under another name.
            if (length > kMaxName) return Result::UnsafeName;
            std::memcpy(longName, data, length + 1);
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
            const size_t prefixLength = posix ? strnlen(prefix, 155) : 0;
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
