/*
 * Turns a Java runtime, given as a folder, a zip, or a plain or gzip-compressed tar, into one
 * gzip-compressed tar in a temporary file. makeRuntimeArchive first fills a RuntimeTree, either by
 * walking the folder (readFolder) or by unpacking the archive into a ScratchFolder (unpackZip, or
 * unpackTar through FileTarSource and ScratchSink). findHome then lifts a single top-level folder,
 * and checkProcessor reads the PE headers of java.exe and the VM libraries. ArchiveWriter then
 * streams tar headers and file bytes through deflate into the file, hashing and counting as it
 * goes. Tree paths may point into the scratch folder, so that folder must outlive the writer.
 */
#include "RuntimeArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include <fstream>
#include <memory>

#include "HostPlatform.h"
#include "Sha256.h"
#include "ZipReader.h"
#include "common/PeHeader.h"
#include "common/TarReader.h"

namespace fs = std::filesystem;

namespace {

// One buffer size for reading input, inflating, deflating and copying file pieces, so memory stays
// bounded whatever the runtime's size.
constexpr size_t kPiece = 1 << 20;

// The runtime's files by their path below its top-level folder ('/'
// separated), each with the file on disk that holds its bytes.
struct RuntimeTree {
    // std::map keeps the paths in byte order, which is the order their entries take in the
    // archive. Keys keep their case; hasFile compares them lower-cased.
    std::map<std::string, fs::path> files;
    // Only the keys matter: every value stored is true.
    std::map<std::string, bool> directories;
};

// Lowers ASCII letters only; other bytes, such as UTF-8 sequences, pass through unchanged.
std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Only `text` is lowered, so `tail` must be given in lower case: "JRE.ZIP" ends with ".zip".
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && lowerCase(text.substr(text.size() - tail.size())) == tail;
}

// --- the readers --------------------------------------------------------

// True when `path` lies inside `folder` (both resolved).
bool isInside(const fs::path& path, const fs::path& folder) {
    // A path outside the folder gives a relative path starting with "..", or an empty one when the
    // roots differ. For a folder C:/rt, C:/rt/legal/x gives "legal/x" (inside) and C:/other gives
    // "../other" (outside).
    const fs::path relative = path.lexically_relative(folder);
    return !path.empty() && !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// A runtime folder as it is on disk. A link to a file inside the folder is
// packed as the file it names (runtime images link their notices that
// way); any other link is refused, so that nothing from elsewhere on the
// build machine reaches the users, and no folder is packed empty.
std::string readFolder(const fs::path& folder, RuntimeTree& tree) {
    // One error code serves both the iteration and the type queries, so a failed query also ends
    // the loop and is reported as "cannot list".
    std::error_code ec;
    // The folder is resolved once, so resolved link targets are compared against its real location
    // even when `folder` is itself reached through a link.
    const fs::path root = resolvedPath(folder);
    // The iterator does not descend through linked folders. A link that passes the check below is
    // then seen by is_regular_file, which follows it, so it is packed under its own path with the
    // target's bytes.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_u8string();
        if (isLink(it->path())) {
            const fs::path target = resolvedPath(it->path());
            std::error_code linkError;
            if (!isInside(target, root) || !fs::is_regular_file(target, linkError))
                return "the link " + textOf(it->path()) + " leads out of the runtime folder or to a folder; "
                       "copy what it names into the runtime instead";
        }
        // Entries that are neither folders nor regular files, once links are followed, are
        // skipped.
        if (it->is_directory(ec)) {
            tree.directories[relative] = true;
        } else if (it->is_regular_file(ec)) {
            tree.files[relative] = it->path();
        }
    }
    if (ec) return "cannot list " + textOf(folder) + ": " + ec.message();
    return {};
}

// An archive member's name that would leave the runtime's folder when
// unpacked: absolute, with a drive, or with a ".." component.
bool leavesFolder(const std::string& name) {
    // Refuses an empty name, a leading '/', and a drive such as "C:x". A component must equal ".."
    // exactly: "a/../b" is refused, "..foo/b" is not.
    if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        // At the last component `end` is npos, and the length npos compares the rest of the name.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// A vendor's archive is unpacked into a folder of the system's temporary
// folder, file by file, and then packed as a runtime folder is: memory does
// not grow with the runtime.
class ScratchFolder {
public:
    // The TemporaryFile gives a unique name; the folder is made beside it with ".unpacked" in
    // place of its extension. When no name is given, or create_directory fails or finds the folder
    // already there, path_ stays empty and the caller reports no room.
    ScratchFolder() : marker_(".dir") {
        if (marker_.path().empty()) return;
        path_ = pathOf(marker_.path());
        path_.replace_extension(".unpacked");
        std::error_code ec;
        if (!fs::create_directory(path_, ec)) path_.clear();
    }
    ~ScratchFolder() {
        std::error_code ec;
        // Only files and folders made here: remove_all takes a link away as
        // a link.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    // Declared before path_, so it is built first; it keeps the name reserved for as long as the
    // folder exists.
    TemporaryFile marker_;  // reserves the name
    fs::path path_;
};

// Writes a file of the scratch folder; "" or why not.
class ScratchFile {
public:
    explicit ScratchFile(const fs::path& path) : out_(path, std::ios::binary) {}
    bool valid() const { return static_cast<bool>(out_); }
    std::string write(const char* bytes, size_t size) {
        out_.write(bytes, static_cast<std::streamsize>(size));
        // An empty text means every byte was accepted.
        return out_ ? std::string() : "cannot write the unpacked runtime (is the temporary folder full?)";
    }
    // Closing flushes the stream's buffer, so a write that fails only at the flush is still caught
    // here.
    bool close() {
        out_.close();
        return static_cast<bool>(out_);
    }

private:
    std::ofstream out_;
};

// Lists the archive's entries, then writes each file entry's bytes into a numbered scratch file
// and maps the entry's name to it. Entries ending in '/' only record a folder.
std::string unpackZip(const std::string& source, const fs::path& into, RuntimeTree& tree) {
    uint64_t size = 0;
    const ReadAt read = readAtFile(source, size);
    if (!read) return "cannot be opened";
    // The reader's words are said of the file: "is not a zip file (...)".
    auto named = [](const std::string& why) {
        const std::string notZip = "is not a zip file";
        return why.compare(0, notZip.size(), notZip) == 0 ? "not a zip archive" + why.substr(notZip.size())
               : why.compare(0, 3, "is ") == 0 || why.compare(0, 4, "has ") == 0 ? "the zip archive " + why
                                                                                 : why;
    };
    std::vector<ZipEntry> entries;
    if (std::string why = listZip(read, size, entries); !why.empty()) return named(why);
    // Counts file entries only, so the scratch files are named 0, 1, 2, ... in the archive's
    // order.
    size_t index = 0;
    for (ZipEntry& entry : entries) {
        std::string name = entry.name;
        // Backslashes become slashes before the check, so "..\x" is refused too.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (leavesFolder(name)) return "zip entry " + name + " leaves the runtime's folder";
        // "lib/" is recorded as the folder "lib". A bare "/" never gets here, because leavesFolder
        // refuses it.
        if (!name.empty() && name.back() == '/') {
            name.pop_back();
            tree.directories[name] = true;
            continue;
        }
        // Numbered names: an archive's names need not be ones this file
        // system can hold.
        const fs::path file = into / std::to_string(index++);
        ScratchFile out(file);
        if (!out.valid()) return "cannot unpack " + name + " into " + textOf(into);
        // The callback returns the scratch file's write result, so a full disk ends the entry's
        // extraction with that text.
        std::string why = readZipEntry(read, entry, [&out](const char* bytes, size_t count) {
            return out.write(bytes, count);
        });
        // The close is checked only when reading succeeded, so a read error is not replaced.
        if (why.empty() && !out.close()) why = "cannot write the unpacked runtime";
        if (!why.empty()) return named(why);
        // The name is recorded only after its bytes are all on disk.
        tree.files[name] = file;
    }
    return {};
}

// A tar stream from a file, inflated when it is gzip-compressed (one member
// after another).
class FileTarSource {
public:
    explicit FileTarSource(const std::string& path) : in_(pathOf(path), std::ios::binary), input_(kPiece, '\0') {}
    ~FileTarSource() {
        if (inflating_) inflateEnd(&stream_);
    }
    bool opened() const { return static_cast<bool>(in_); }

    // Returns the bytes given, 0 at the end of the data, or -1 on a read or inflate failure. Plain
    // data is copied from the buffered piece.
    int32_t read(void* into, uint32_t count) {
        if (!started_ && !start()) return -1;
        if (!gzip_) {
            if (stream_.avail_in == 0 && !fill()) return failed_ ? -1 : 0;
            const uint32_t taken = std::min<uint32_t>(count, stream_.avail_in);
            std::memcpy(into, stream_.next_in, taken);
            stream_.next_in += taken;
            stream_.avail_in -= taken;
            return static_cast<int32_t>(taken);
        }
        stream_.next_out = static_cast<Bytef*>(into);
        stream_.avail_out = count;
        // The loop runs while nothing has been produced. When inflate has used up its input
        // without output, more is read and inflate runs again.
        while (stream_.avail_out == count) {
            if (stream_.avail_in == 0 && !fill()) return failed_ ? -1 : 0;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // Gzip members follow one another. At a member's end, a following 0x1F byte resets
            // inflate for the next member. Anything else ends the data, and later calls return 0.
            if (status == Z_STREAM_END) {
                if (stream_.avail_in == 0 && !fill()) break;
                if (stream_.next_in[0] != 0x1F) break;
                inflateReset(&stream_);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                failed_ = true;
                return -1;
            }
        }
        return static_cast<int32_t>(count - stream_.avail_out);
    }
    // Discards through a 64 KiB buffer; false when the data ends or fails before `count` bytes.
    bool skip(uint64_t count) {
        std::string discard(65536, '\0');
        while (count > 0) {
            const int32_t got = read(discard.data(), static_cast<uint32_t>(std::min<uint64_t>(count, discard.size())));
            if (got <= 0) return false;
            count -= static_cast<uint32_t>(got);
        }
        return true;
    }
    bool damaged() const { return failed_; }

private:
    bool start() {
        started_ = true;
        if (!fill()) return false;
        // Gzip is recognised by its two magic bytes in the first piece; a file of under two bytes
        // is read as a plain tar.
        gzip_ = stream_.avail_in >= 2 && stream_.next_in[0] == 0x1F && stream_.next_in[1] == 0x8B;
        if (gzip_) {
            const Bytef* next = stream_.next_in;
            const uInt available = stream_.avail_in;
            // 16 + MAX_WBITS makes inflate expect a gzip wrapper. The zero-initialised stream
            // selects zlib's default allocators. The first piece's position is kept across the
            // call so inflating starts at its first byte.
            if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) return false;
            inflating_ = true;
            stream_.next_in = const_cast<Bytef*>(next);
            stream_.avail_in = available;
        }
        return true;
    }
    // Replaces the buffer's contents, so it is only called once avail_in is 0. It returns false at
    // the end of the file, setting failed_ only on a stream error.
    bool fill() {
        in_.read(input_.data(), static_cast<std::streamsize>(input_.size()));
        const auto got = static_cast<uInt>(in_.gcount());
        if (got == 0 && in_.bad()) failed_ = true;
        stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
        stream_.avail_in = got;
        return got > 0;
    }

    std::ifstream in_;
    std::string input_;
    z_stream stream_ = {};
    bool started_ = false;
    bool gzip_ = false;
    bool inflating_ = false;
    bool failed_ = false;
};

// The tar reader's sink: each file into the scratch folder.
class ScratchSink {
public:
    ScratchSink(const fs::path& into, RuntimeTree& tree) : into_(into), tree_(tree) {}
    bool makeDirectory(const char* path) {
        // An empty path, the archive's root, is not recorded as a folder.
        if (*path) tree_.directories[slashed(path)] = true;
        return true;
    }
    bool beginFile(const char* path) {
        // Like the zip path, each file gets the next number as its scratch name; its tar path is
        // recorded as it begins.
        const fs::path file = into_ / std::to_string(count_++);
        tree_.files[slashed(path)] = file;
        out_ = std::make_unique<ScratchFile>(file);
        return out_->valid();
    }
    bool writeFile(const void* bytes, uint32_t count) {
        // Relies on beginFile having made out_ for the current file.
        return out_->write(static_cast<const char*>(bytes), count).empty();
    }
    bool endFile() { return out_->close(); }
    void fileStarts() {}
    void dataRead() {}

private:
    static std::string slashed(std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    fs::path into_;
    RuntimeTree& tree_;
    std::unique_ptr<ScratchFile> out_;
    size_t count_ = 0;
};

std::string unpackTar(const std::string& source, const fs::path& into, RuntimeTree& tree) {
    FileTarSource archive(source);
    if (!archive.opened()) return "cannot be opened";
    ScratchSink sink(into, tree);
    switch (tar::extract(archive, sink)) {
    case tar::Result::Done: return {};
    case tar::Result::ReadFailed:
        // A short read is either a gzip or stream failure, which sets damaged(), or data that
        // simply ran out.
        return archive.damaged() ? "damaged gzip data" : "the tar archive ends inside an entry";
    case tar::Result::BadSize: return "the tar archive has a damaged size field";
    case tar::Result::UnsafeName: return "the tar archive has a name that leaves its folder";
    case tar::Result::WriteFailed: return "cannot write the unpacked runtime into " + textOf(into);
    default: return "the tar archive cannot be read";
    }
}

// --- the runtime's layout and processor ---------------------------------

bool hasFile(const RuntimeTree& tree, const std::string& path) {
    // A linear scan, ASCII case-insensitive: "BIN/Java.EXE" matches "bin/java.exe".
    for (const auto& [name, bytes] : tree.files)
        if (lowerCase(name) == lowerCase(path)) return true;
    return false;
}

// Moves the files of a single top-level folder that holds bin/java.exe up
// to the runtime's top, and gives that folder's name.
bool findHome(RuntimeTree& tree, std::string& home) {
    // When java.exe is already at the top, `home` is left as the caller set it.
    if (hasFile(tree, "bin/java.exe")) return true;
    std::string top;
    for (const auto& [name, bytes] : tree.files) {
        const std::string first = name.substr(0, name.find('/'));
        // Each file must sit in the same first folder; a file at the top level ("README") rules
        // this out.
        if (first == name || (!top.empty() && first != top)) return false;
        top = first;
    }
    if (top.empty()) return false;
    RuntimeTree inner;
    // Example: "jdk-17/bin/java.exe" and "jdk-17/lib/x" become "bin/java.exe" and "lib/x", and
    // `home` becomes "jdk-17". The folder "jdk-17" itself and folders outside it are dropped.
    for (auto& [name, bytes] : tree.files) inner.files[name.substr(top.size() + 1)] = std::move(bytes);
    for (const auto& [name, flag] : tree.directories)
        if (name.size() > top.size() + 1 && name.compare(0, top.size() + 1, top + "/") == 0)
            inner.directories[name.substr(top.size() + 1)] = flag;
    if (!hasFile(inner, "bin/java.exe")) return false;
    tree = std::move(inner);
    home = top;
    return true;
}

// The processor a program's headers name (they lie in its first pages).
std::string processorOf(const fs::path& file) {
    // Reads at most the first 64 KiB. An unreadable file reads as empty and gives "", as do an
    // offset of 0, an offset past what was read, and a machine value of 0.
    std::ifstream in(file, std::ios::binary);
    std::string program(64 * 1024, '\0');
    in.read(program.data(), static_cast<std::streamsize>(program.size()));
    program.resize(static_cast<size_t>(in.gcount()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
    const uint32_t offset = pe::signatureOffset(bytes, program.size());
    if (offset == 0 || offset > program.size()) return {};
    switch (pe::machineOf(bytes + offset, program.size() - offset)) {
    case pe::kMachineI386: return "x86";
    case pe::kMachineAmd64: return "x64";
    case 0: return {};
    default: return "another processor";
    }
}

std::string windowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// java.exe and every VM library (bin\<type>\jvm.dll) are for one processor,
// and it is the launcher's.
std::string checkProcessor(const RuntimeTree& tree, const std::string& architecture, std::string& processor) {
    // The pointers refer into tree.files, which stays unchanged while they are used.
    std::vector<const std::pair<const std::string, fs::path>*> programs;
    for (const auto& file : tree.files) {
        const std::string lower = lowerCase(file.first);
        // Matches exactly one folder level below bin: "bin/server/jvm.dll" has two slashes;
        // "bin/jvm.dll" and "bin/a/b/jvm.dll" do not qualify.
        const bool library = lower.compare(0, 4, "bin/") == 0 && endsWith(lower, "/jvm.dll") &&
                             std::count(lower.begin(), lower.end(), '/') == 2;
        // java.exe first: a mixed runtime is then named by its library.
        if (lower == "bin/java.exe")
            programs.insert(programs.begin(), &file);
        else if (library)
            programs.push_back(&file);
    }
    for (const auto* program : programs) {
        const std::string name = windowsPath(program->first);
        const std::string found = processorOf(program->second);
        if (found.empty()) return name + " is not a Windows program";
        // The launcher's processor is checked before the mixing check. Example: with architecture
        // "x64" and an x86 java.exe, the first message names java.exe.
        if (!architecture.empty() && found != architecture)
            return "the runtime is for " + found + " (" + name + ") but the launcher is " + architecture +
                   ": use an " + architecture + " runtime or set architecture = \"" + found + "\"";
        // Example: x64 java.exe with an x86 bin/client/jvm.dll gives "mixes x64 and x86 programs
        // (bin\client\jvm.dll)".
        if (!processor.empty() && found != processor)
            return "the runtime mixes " + processor + " and " + found + " programs (" + name + ")";
        processor = found;
    }
    return {};
}

// --- the writer ---------------------------------------------------------

// A fixed time for every entry: the same runtime gives the same archive,
// and so the same store entry, build after build.
constexpr uint64_t kEntryTime = 946684800;  // 2000-01-01

// Writes `value` as octal digits, zero-padded to width - 1 characters, then a NUL: octal(f, 8,
// 0755) gives "0000755" and NUL.
void octal(char* field, size_t width, uint64_t value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + (value & 7)));
        value >>= 3;
    } while (value);
    digits.insert(digits.begin(), width - 1 - digits.size(), '0');
    std::memcpy(field, digits.data(), width - 1);
    field[width - 1] = '\0';
}

// The archive as it is made: tar entries deflated into a gzip member as
// they come, written to a file, with the digest and sizes kept on the way.
class ArchiveWriter {
public:
    // 16 + MAX_WBITS makes deflate write a gzip wrapper, at level 6 with memLevel 8. If setup
    // fails, failed_ makes every later entry and finish report an error.
    explicit ArchiveWriter(const std::string& path) : out_(pathOf(path), std::ios::binary), output_(kPiece, '\0') {
        if (deflateInit2(&stream_, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            failed_ = true;
            return;
        }
        deflating_ = true;
        // A fixed header: zlib's default names the build machine's
        // operating system, which would give the same runtime two digests.
        header_.os = 255;  // unknown
        deflateSetHeader(&stream_, &header_);
    }
    ~ArchiveWriter() {
        if (deflating_) deflateEnd(&stream_);
    }

    // One entry; a name longer than the header holds goes first in a GNU
    // long-name entry. The bytes come from `file` (none for a directory).
    std::string entry(const std::string& name, char type, const fs::path* file, unsigned mode) {
        // The long name's data is the name plus its NUL, padded to a block. A 150-character name
        // takes 151 bytes plus 361 zeros, and the real header keeps its first 100 characters.
        if (name.size() > 100) {
            header("././@LongLink", 'L', name.size() + 1, 0644);
            tar(name.data(), name.size() + 1);
            pad(name.size() + 1);
        }
        std::error_code ec;
        // A folder has no file and so size 0. The size is taken once; a file that shrinks
        // afterwards fails the read, and one that grows is cut at that size.
        const uint64_t size = file ? fs::file_size(*file, ec) : 0;
        if (ec) return "cannot read " + textOf(*file);
        header(name, type, size, mode);
        if (file) {
            std::ifstream in(*file, std::ios::binary);
            std::string piece(static_cast<size_t>(std::min<uint64_t>(size, kPiece)), '\0');
            for (uint64_t done = 0; done < size;) {
                const size_t count = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - done));
                if (!in.read(piece.data(), static_cast<std::streamsize>(count)))
                    return "cannot read " + textOf(*file) + " (it changed while it was read)";
                tar(piece.data(), count);
                done += count;
            }
            pad(size);
        }
        // failed_ may date from this entry or an earlier one; once set, every call reports it.
        return failed_ ? "cannot write the archive" : "";
    }

    // The two zero blocks that end a tar, and the end of the gzip member.
    std::string finish(RuntimeArchive& out) {
        // The two zero blocks count in tarSize_. Z_FINISH writes the gzip trailer, and close
        // flushes the file before its state is checked.
        const std::string end(1024, '\0');
        tar(end.data(), end.size());
        deflateAll(Z_FINISH);
        out_.close();
        if (failed_ || !out_) return "cannot write the archive";
        out.tarSize = tarSize_;
        out.size = size_;
        out.sha256 = digest_.hex();
        return "";
    }

private:
    // Header fields at their ustar offsets: name 0, mode 100, uid 108, gid 116, size 124, time
    // 136, checksum 148, type 156 and magic 257. uid and gid are 0 and the owner names stay empty.
    void header(const std::string& name, char type, uint64_t size, unsigned mode) {
        char block[512] = {};
        std::memcpy(block, name.data(), std::min<size_t>(name.size(), 100));
        octal(block + 100, 8, mode);
        octal(block + 108, 8, 0);
        octal(block + 116, 8, 0);
        octal(block + 124, 12, size);
        octal(block + 136, 12, kEntryTime);
        block[156] = type;
        std::memcpy(block + 257, "ustar\0" "00", 8);
        // The checksum is summed with its own field as eight spaces. It is then stored as six
        // octal digits, a NUL and a space; the largest sum, 512 × 255 = 130560, is octal 377000.
        std::memset(block + 148, ' ', 8);
        unsigned sum = 0;
        for (unsigned char c : block) sum += c;
        octal(block + 148, 7, sum);
        block[155] = ' ';
        tar(block, sizeof block);
    }
    void pad(uint64_t size) {
        static const char zeros[512] = {};
        // Pads to the next 512-byte boundary: a size of 1000 gets 24 zeros, a size of 1024 none.
        tar(zeros, static_cast<size_t>((512 - size % 512) % 512));
    }
    // deflateAll consumes all of the input before returning, so the caller may reuse its buffer at
    // once.
    void tar(const char* bytes, size_t size) {
        tarSize_ += size;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        stream_.avail_in = static_cast<uInt>(size);
        deflateAll(Z_NO_FLUSH);
    }
    void deflateAll(int flush) {
        if (failed_) return;
        int status = Z_OK;
        // Each round offers the whole output buffer. The output is hashed, counted and written in
        // that order, so the digest and size describe exactly the file's bytes. A full buffer may
        // mean more output is pending, and finishing loops until Z_STREAM_END.
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(output_.data());
            stream_.avail_out = static_cast<uInt>(output_.size());
            status = deflate(&stream_, flush);
            if (status == Z_STREAM_ERROR) {
                failed_ = true;
                return;
            }
            const size_t produced = output_.size() - stream_.avail_out;
            digest_.add(std::string_view(output_.data(), produced));
            size_ += produced;
            out_.write(output_.data(), static_cast<std::streamsize>(produced));
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (!out_) failed_ = true;
    }

    std::ofstream out_;
    std::string output_;
    z_stream stream_ = {};
    gz_header header_ = {};
    bool deflating_ = false;
    bool failed_ = false;
    // Uncompressed bytes: headers, data, padding and the end blocks.
    uint64_t tarSize_ = 0;
    uint64_t size_ = 0;
    Sha256 digest_;
};

// Case-insensitive: "OpenJDK17.ZIP" gives "OpenJDK17" and "jdk.tgz" gives "jdk". Other names are
// kept whole.
std::string stem(const fs::path& path) {
    std::string name = textOf(path.filename());
    for (const char* extension : {".tar.gz", ".tgz", ".tar", ".zip"})
        if (endsWith(name, extension)) return name.substr(0, name.size() - std::strlen(extension));
    return name;
}

}  // namespace

std::string makeRuntimeArchive(const std::string& source, const std::string& architecture, RuntimeArchive& out) {
    const fs::path path = pathOf(source);
    std::error_code ec;
    RuntimeTree tree;
    std::string error;
    // Made for every source and kept until return, so unpacked files can still be read while the
    // archive is written.
    ScratchFolder scratch;
    if (fs::is_directory(path, ec)) {
        error = readFolder(path, tree);
        // A path ending in a separator has an empty filename, so "C:/jre/" takes "jre" from its
        // parent.
        out.home = textOf(path.filename().empty() ? path.parent_path().filename() : path.filename());
    } else if (fs::is_regular_file(path, ec)) {
        if (scratch.path().empty()) return "runtime '" + source + "': no room in the temporary folder to unpack it";
        // Any file not ending in ".zip" goes to the tar reader, which tells gzip from plain tar by
        // content.
        error = endsWith(source, ".zip") ? unpackZip(source, scratch.path(), tree)
                                         : unpackTar(source, scratch.path(), tree);
        out.home = stem(path);
    } else {
        return "runtime '" + source + "' is neither a folder nor a file";
    }
    if (!error.empty()) return "runtime '" + source + "': " + error;
    if (!findHome(tree, out.home))
        return "runtime '" + source + "' has no bin\\java.exe (at its top or in its one top-level folder)";
    // A source such as "." would name the top folder "."; "jre" replaces it.
    if (out.home.empty() || out.home == "." || out.home == "..") out.home = "jre";
    if (std::string why = checkProcessor(tree, architecture, out.processor); !why.empty())
        return "runtime '" + source + "': " + why;

    out.file = std::make_shared<TemporaryFile>(".tar.gz");
    if (out.file->path().empty()) return "runtime '" + source + "': no room in the temporary folder for its archive";
    ArchiveWriter writer(out.file->path());
    // The top folder comes first, then every recorded folder, empty ones included, in map order,
    // then the files; the first error stops the rest. .exe and .dll files get 0755, others 0644.
    error = writer.entry(out.home + "/", '5', nullptr, 0755);
    for (const auto& [name, flag] : tree.directories)
        if (error.empty() && !name.empty()) error = writer.entry(out.home + "/" + name + "/", '5', nullptr, 0755);
    for (const auto& [name, file] : tree.files) {
        if (!error.empty()) break;
        const bool program = endsWith(name, ".exe") || endsWith(name, ".dll");
        error = writer.entry(out.home + "/" + name, '0', &file, program ? 0755 : 0644);
    }
    // Only a successful finish fills out's size, tarSize and sha256.
    if (error.empty()) error = writer.finish(out);
    if (!error.empty()) return "runtime '" + source + "': " + error;
    return {};
}
