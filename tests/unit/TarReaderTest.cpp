// The runtime archive reader over archives built here entry by entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/TarReader.h"
#include "common/TarMemorySource.h"

namespace {

// One archive entry to write. sizeField replaces the computed octal size, ustar=false leaves magic
// and prefix zero as in an older header, and magic allows the GNU form.
struct Entry {
    std::string name;
    char type;
    std::string data;
    std::string prefix = "";
    std::string sizeField = "";  // raw 12 bytes, when given
    bool ustar = true;
    // The default magic is "ustar", a NUL and version "00": the POSIX form.
    std::string magic = std::string("ustar\0" "00", 8);
};

// Writes `text` over the bytes of `block` from `offset` on.
void put(std::string& block, size_t offset, const std::string& text) { block.replace(offset, text.size(), text); }

// Builds a 512-byte header with name at 0 (cut to 100 bytes), mode at 100, size at 124, mtime at
// 136, type at 156, magic at 257 and prefix at 345. The checksum at 148 is the sum of all bytes,
// taken while that field holds eight spaces.
std::string header(const Entry& e, size_t size) {
    std::string h(512, '\0');
    put(h, 0, e.name.substr(0, 100));
    put(h, 100, "0000644");
    char octal[16];
    // Eleven octal digits and a space fill the 12-byte size field; for example, 1000 bytes give
    // "00000001750 ".
    std::snprintf(octal, sizeof octal, "%011o", static_cast<unsigned>(size));
    put(h, 124, e.sizeField.empty() ? std::string(octal) + " " : e.sizeField);
    put(h, 136, "14500000000 ");
    h[156] = e.type;
    if (e.ustar) {
        put(h, 257, e.magic);
        put(h, 345, e.prefix);
    }
    // The checksum field must read as eight spaces while the sum is taken. Afterwards six octal
    // digits, a NUL and a space replace them.
    put(h, 148, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(octal, sizeof octal, "%06o", sum);
    put(h, 148, std::string(octal) + std::string("\0 ", 2));
    return h;
}

// Pads each entry's data with zeros to a whole 512-byte block; for example, 1000 bytes take 24
// bytes of padding. end appends the two zero blocks that close an archive.
std::string archive(const std::vector<Entry>& entries, bool end = true) {
    std::string out;
    for (const Entry& e : entries) {
        out += header(e, e.data.size()) + e.data;
        out += std::string((512 - e.data.size() % 512) % 512, '\0');
    }
    if (end) out += std::string(1024, '\0');
    return out;
}

// A sink that records what the reader asks of it: directories made, in order, each file's bytes by
// path, and a count of fileStarts calls. Every call succeeds, so only the reader decides what gets
// through.
struct Recorder {
    std::vector<std::string> directories;
    std::map<std::string, std::string> files;
    std::string current;
    int starts = 0;
    bool makeDirectory(const char* path) {
        directories.push_back(path);
        return true;
    }
    bool beginFile(const char* path) {
        current = path;
        // A path written a second time starts again empty instead of appending to its earlier
        // data.
        files[current].clear();
        return true;
    }
    bool writeFile(const void* bytes, uint32_t count) {
        files[current].append(static_cast<const char*>(bytes), count);
        return true;
    }
    bool endFile() { return true; }
    void fileStarts() { ++starts; }
    void dataRead() {}
};

// Wraps the bytes in a MemorySource and runs tar::extract into the recorder.
tar::Result extract(const std::string& bytes, Recorder& sink) {
    MemorySource source{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    return tar::extract(source, sink);
}

// parseSize reads an octal field with optional leading spaces and stops at the first space or NUL
// after the digits. It refuses a letter, a first byte with its high bit set, or 77777777777 (about
// 8 GiB), while 17777777777 (2^31-1) is accepted.
TEST(TarReader, SizeFields) {
    const struct {
        const char* field;
        bool ok;
        uint64_t size;
    } cases[] = {
        {"00000001750 ", true, 1000}, {"            ", true, 0}, {"   17       ", true, 15},
        {"00000000017\0", true, 15},  {"0000000001 7", true, 1},
        {"\0\0\0\0\0\0\x30\x30\x31\x36\0 ", true, 0},  // a NUL ends the field {"0000000008  ", false, 0},
        {"00000001x50 ", false, 0},   {"\x80\0\0\0\0\0\0\0\0\0\0\x01", false, 0},
        {"77777777777 ", false, 0},  // 8 GiB: no runtime file is that large
        {"17777777777 ", true, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        // Seeded with 99, so a case that passes without writing the size shows up as a mismatch.
        uint64_t size = 99;
        EXPECT_EQ(tar::parseSize(reinterpret_cast<const unsigned char*>(c.field), 12, size), c.ok) << c.field;
        if (c.ok) EXPECT_EQ(size, c.size) << c.field;
    }
}

// The expected results show names turned into backslash paths, with "./" parts, empty parts and
// the trailing slash removed. File data carries no padding bytes, and a file of exactly one block
// is read whole.
TEST(TarReader, DirectoriesFilesAndPadding) {
    const std::string thousand(1000, 'a'), block(512, 'b');
    Recorder sink;
    EXPECT_EQ(extract(archive({{"bin/", '5', ""},
                               {"bin/java.exe", '0', thousand},
                               {"lib/exact", '0', block},  // no directory entry of its own
                               {"empty", '0', ""},
                               {"./bin/./client//jvm.dll", '0', "x"}}),
                      sink),
              tar::Result::Done);
    EXPECT_EQ(sink.directories, std::vector<std::string>{"bin"});
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"bin\\java.exe", thousand},
                                                               {"lib\\exact", block},
                                                               {"empty", ""},
                                                               {"bin\\client\\jvm.dll", "x"}}));
    // Four regular files give four starts; the directory entry adds none.
    EXPECT_EQ(sink.starts, 4);
}

// A symlink, hard links, a FIFO, the archive root "./" and an empty name leave no trace in the
// sink. The FIFO's 700 bytes (two blocks) are stepped over, so the next header is still found.
TEST(TarReader, OtherKindsAreSkippedWithTheirData) {
    Recorder sink;
    // A hard link whose size field is not 0 has no data all the same.
    Entry hard{"hard-with-size", '1', ""};
    // 765 octal is 501 bytes, yet "kept" is still read as the next entry, so no data is skipped
    // after a hard link.
    hard.sizeField = "00000000765 ";
    EXPECT_EQ(extract(archive({{"./", '5', ""},  // the target itself, as "tar -C dir ." writes it
                               {"", '0', ""},
                               {"link", '2', ""},
                               {"hard", '1', ""},
                               hard,
                               {"fifo", '6', std::string(700, 'z')},
                               {"kept", '0', "k"}}),
                      sink),
              tar::Result::Done);
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"kept", "k"}}));
    EXPECT_TRUE(sink.directories.empty());
}

TEST(TarReader, EndsAtZerosGarbageOrTheEndOfTheStream) {
    Recorder sink;
    // Two zero blocks at the start end the archive, so the entry after them is never read.
    EXPECT_EQ(extract(std::string(1024, '\0') + archive({{"after", '0', "x"}}), sink), tar::Result::Done);
    EXPECT_TRUE(sink.files.empty()) << "an archive whose first block is zero holds nothing";
    // A block of 'G' bytes after the last entry, or the stream simply ending there, both count as
    // a normal end.
    EXPECT_EQ(extract(archive({{"a", '0', "1"}}, false) + std::string(512, 'G'), sink), tar::Result::Done);
    EXPECT_EQ(extract(archive({{"b", '0', "2"}}, false), sink), tar::Result::Done);
    // The same recorder collects "a" and "b", so it holds two files.
    EXPECT_EQ(sink.files.size(), 2u);
    // Cut inside an entry's data, or inside a header.
    EXPECT_EQ(extract(archive({{"c", '0', std::string(2000, 'c')}}, false).substr(0, 1500), sink),
              tar::Result::ReadFailed);
    // 300 bytes cut the first header short, and the read fails.
    EXPECT_EQ(extract(archive({{"d", '0', "4"}}).substr(0, 300), sink), tar::Result::ReadFailed);
    // An older header without the ustar magic is read by its checksum.
    Entry old{"old.txt", '0', "v7"};
    // Without ustar, magic and prefix stay zero; the valid checksum alone lets the header be read.
    old.ustar = false;
    Recorder v7;
    EXPECT_EQ(extract(archive({old}), v7), tar::Result::Done);
    EXPECT_EQ(v7.files, (std::map<std::string, std::string>{{"old.txt", "v7"}}));
}

// The second entry's size has a letter, so unpacking stops with BadSize. "first" stays written,
// and neither the bad entry nor "third" is begun.
TEST(TarReader, BadSizeStopsBeforeAnythingOfTheEntry) {
    Entry bad{"bad", '0', "x"};
    bad.sizeField = "0000000000x ";
    Recorder sink;
    EXPECT_EQ(extract(archive({{"first", '0', "1"}, bad, {"third", '0', "3"}}), sink), tar::Result::BadSize);
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"first", "1"}}));
}

// Covers each way of giving a name past 100 bytes: a name that fills all 100 bytes, a ustar prefix
// joined with a slash, a GNU 'L' entry whose data is the name, and a pax 'x' header with a path
// record. Each long name replaces only the name of the entry right after it.
TEST(TarReader, LongNamesByEachMechanism) {
    const std::string hundred(100, 'n');  // exactly 100: no NUL in the field
    const std::string deep = "jdk-17.0.9+9-jre/lib/" + std::string(150, 'p') + "/module.jar";
    Entry prefixed{"module.jar", '0', "p"};
    prefixed.prefix = "jdk-17.0.9+9-jre/lib/" + std::string(120, 'q');
    const std::string pax = "path=" + deep + "\n";
    // A pax length counts its own digits. With three digits the record is pax.size()+4 bytes (here
    // 192); if that guess has a different digit count, one more is added.
    std::string record = std::to_string(pax.size() + 4) + " " + pax;
    if (record.size() != pax.size() + 4) record = std::to_string(pax.size() + 5) + " " + pax;
    Recorder sink;
    EXPECT_EQ(extract(archive({{hundred, '0', "h"},
                               prefixed,
                               {"././@LongLink", 'L', deep + std::string(1, '\0')},
                               {"cut-name-from-gnu", '0', "g"},
                               {"PaxHeaders/x", 'x', record},
                               {"cut-name-from-pax", '0', "x"},
                               {"plain", '0', "plain"}}),
                      sink),
              tar::Result::Done);
    // The reader hands paths to the sink with backslashes, so the expected key is converted the
    // same way.
    std::string windowsDeep = deep;
    for (char& c : windowsDeep)
        if (c == '/') c = '\\';
    EXPECT_EQ(sink.files[hundred], "h");
    EXPECT_EQ(sink.files["jdk-17.0.9+9-jre\\lib\\" + std::string(120, 'q') + "\\module.jar"], "p");
    // Both the GNU and the pax entry write the deep key. beginFile clears it each time, so the
    // later pax entry's "x" is what remains.
    EXPECT_EQ(sink.files[windowsDeep], "x") << "the GNU name went to one entry, the pax name to the next";
    EXPECT_EQ(sink.files["plain"], "plain") << "a long name is for the next entry only";
    EXPECT_EQ(sink.files.count("cut-name-from-gnu"), 0u);
    EXPECT_EQ(sink.files.count("cut-name-from-pax"), 0u);
    // hundred, the prefixed name, deep and plain make four; the two cut names never reach the
    // sink.
    EXPECT_EQ(sink.files.size(), 4u);
}

// A pax record "LENGTH KEY=VALUE\n" whose length counts itself.
std::string paxRecordText(const std::string& key, const std::string& value) {
    // Grows the length until its digit count agrees with the total. For a 16-byte body, the first
    // guess "17" plus its two digits makes 18, so "18" is used.
    const std::string body = " " + key + "=" + value + "\n";
    std::string length = std::to_string(body.size() + 1);
    while (length.size() + body.size() != std::stoul(length)) length = std::to_string(body.size() + length.size());
    return length + body;
}

// Under the "ustar  " magic, the bytes at 345 hold times, not a prefix, so they must not be joined
// to the name. The POSIX entry that follows still has its prefix used.
TEST(TarReader, OlderGnuHeadersHaveNoNamePrefix) {
    // The magic "ustar  " with the access and change times where a POSIX
    // header keeps its name prefix.
    Entry gnu{"jre/bin/java.exe", '0', "j"};
    gnu.magic = std::string("ustar  \0", 8);
    gnu.prefix = std::string("14536262140\0" "14536262140", 24);
    Entry posix{"module.jar", '0', "m"};
    posix.prefix = "jre/lib";
    Recorder sink;
    EXPECT_EQ(extract(archive({gnu, posix}), sink), tar::Result::Done);
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"jre\\bin\\java.exe", "j"},
                                                              {"jre\\lib\\module.jar", "m"}}));
}

// The pax header here is large because of a comment and an extended attribute record. Its path
// still names the next entry, and "after" keeps its own name.
TEST(TarReader, PaxHeadersOfAnySizeGiveTheirPathOrStopTheUnpacking) {
    const std::string deep = "jdk-17.0.9+9-jre/legal/" + std::string(200, 'd') + "/LICENSE";
    // Other records (comments, extended attributes) make a header of any
    // size; the path and size may come after them.
    const std::string large = paxRecordText("comment", std::string(40000, 'c')) + paxRecordText("path", deep) +
                              paxRecordText("SCHILY.xattr.user.x", std::string(20000, 'x')) +
                              paxRecordText("size", "3");
    // About 60,000 bytes of records span more than a hundred 512-byte blocks, with the path record
    // between the large ones.
    Recorder sink;
    EXPECT_EQ(extract(archive({{"PaxHeaders/big", 'x', large}, {"cut-name", '0', "abc"}, {"after", '0', "2"}}), sink),
              tar::Result::Done);
    std::string windowsDeep = deep;
    for (char& c : windowsDeep)
        if (c == '/') c = '\\';
    EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{windowsDeep, "abc"}, {"after", "2"}}));

    // A path longer than any the launcher takes is never cut to fit.
    const std::string tooLong = paxRecordText("path", std::string(tar::kMaxName + 1, 'p'));
    // A pax path one byte longer than tar::kMaxName ends the unpacking with UnsafeName, and
    // nothing is written.
    Recorder refused;
    EXPECT_EQ(extract(archive({{"PaxHeaders/long", 'x', tooLong}, {"cut-name", '0', "abc"}}), refused),
              tar::Result::UnsafeName);
    EXPECT_TRUE(refused.files.empty());

    // A malformed record ends the records; the ones before it stand.
    const std::string broken = paxRecordText("path", "good/name") + "99 path=bad\n";
    // "99 path=bad\n" claims 99 bytes but holds 12, so record reading stops there. The good/name
    // path before it still names the next entry.
    Recorder partial;
    EXPECT_EQ(extract(archive({{"PaxHeaders/broken", 'x', broken}, {"cut-name", '0', "z"}}), partial),
              tar::Result::Done);
    EXPECT_EQ(partial.files, (std::map<std::string, std::string>{{"good\\name", "z"}}));
}

// Each of these names stops the unpacking with UnsafeName: absolute, drive-relative and UNC forms,
// parent-climbing parts, ".. " and "..." parts, reserved device names with or without an
// extension, a colon and a trailing dot. The entry before it is kept, and the one after is never
// reached.
TEST(TarReader, NamesThatWouldLeaveTheTargetStopTheUnpacking) {
    const char* names[] = {"/etc/passwd", "\\windows\\x", "C:\\x", "c:x", "\\\\server\\share\\x", "../x",
                           "a/../../x", "a\\..\\x", "a/.. /x", "a/.../x", "bin/NUL", "com1.dll", "lpt1/x",
                           "a:stream", "trailing."};
    for (const char* name : names) {
        Recorder sink;
        EXPECT_EQ(extract(archive({{"before", '0', "1"}, {name, '0', "evil"}, {"after", '0', "2"}}), sink),
                  tar::Result::UnsafeName)
            << name;
        EXPECT_EQ(sink.files, (std::map<std::string, std::string>{{"before", "1"}})) << name;
    }
    Recorder directory;
    // A directory entry that climbs out is refused too, and makeDirectory is never called.
    EXPECT_EQ(extract(archive({{"../up/", '5', ""}}), directory), tar::Result::UnsafeName);
    EXPECT_TRUE(directory.directories.empty());
}

}  // namespace
