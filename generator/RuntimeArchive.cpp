#include "RuntimeArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "HostPlatform.h"
#include "LauncherFile.h"
#include "Sha256.h"
#include "common/PeHeader.h"
#include "common/TarMemorySource.h"

namespace fs = std::filesystem;

namespace {

// The runtime's files by their path below its top-level folder ('/'
// separated); a directory has no bytes.
struct RuntimeTree {
    std::map<std::string, std::string> files;
    std::map<std::string, bool> directories;
};

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && lowerCase(text.substr(text.size() - tail.size())) == tail;
}

// --- the readers --------------------------------------------------------

// True when `path` lies inside `folder` (both resolved).
bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !path.empty() && !relative.empty() && *relative.begin() != ".." && !relative.is_absolute();
}

// A runtime folder as it is on disk. A link to a file inside the folder is
// packed as the file it names (runtime images link their notices that
// way); any other link is refused, so that nothing from elsewhere on the
// build machine reaches the users, and no folder is packed empty.
std::string readFolder(const fs::path& folder, RuntimeTree& tree) {
    std::error_code ec;
    const fs::path root = resolvedPath(folder);
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(folder).generic_u8string();
        if (isLink(it->path())) {
            const fs::path target = resolvedPath(it->path());
            std::error_code linkError;
            if (!isInside(target, root) || !fs::is_regular_file(target, linkError))
                return "the link " + textOf(it->path()) + " leads out of the runtime folder or to a folder; "
                       "copy what it names into the runtime instead";
        }
        if (it->is_directory(ec)) {
            tree.directories[relative] = true;
        } else if (it->is_regular_file(ec)) {
            std::string error;
            auto bytes = readWholeFile(textOf(it->path()), error);
            if (!bytes) return error;
            tree.files[relative] = std::move(*bytes);
        }
    }
    if (ec) return "cannot list " + textOf(folder) + ": " + ec.message();
    return {};
}

// An archive member's name that would leave the runtime's folder when
// unpacked: absolute, with a drive, or with a ".." component.
bool leavesFolder(const std::string& name) {
    if (name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

uint32_t little16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t little32(const std::string& b, size_t at) {
    return little16(b, at) | (little16(b, at + 2) << 16);
}

// Inflates `in` as raw deflate data (zip), or as gzip members one after
// another (`gzip`), into exactly `expected` bytes when that is given.
bool inflateAll(const char* in, size_t size, bool gzip, std::string& out) {
    z_stream stream = {};
    if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : -MAX_WBITS) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    stream.avail_in = static_cast<uInt>(size);
    char piece[1 << 16];
    int status = Z_OK;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(piece, sizeof piece - stream.avail_out);
        if (status == Z_STREAM_END) {
            if (!gzip || stream.avail_in == 0 || stream.next_in[0] != 0x1F) break;
            inflateReset(&stream);
        } else if (status != Z_OK) {
            break;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

std::string readZip(const std::string& zip, RuntimeTree& tree) {
    // The end-of-central-directory record: within the last 64 KiB and 22 bytes.
    size_t end = std::string::npos;
    for (size_t at = zip.size() >= 22 ? zip.size() - 22 : std::string::npos;
         at != std::string::npos && zip.size() - at <= 65535 + 22; --at) {
        if (little32(zip, at) == 0x06054b50) {
            end = at;
            break;
        }
        if (at == 0) break;
    }
    if (end == std::string::npos) return "not a zip archive (no end of central directory)";
    const uint32_t count = little16(zip, end + 10);
    size_t at = little32(zip, end + 16);
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 46 > zip.size() || little32(zip, at) != 0x02014b50) return "damaged zip central directory";
        const uint32_t method = little16(zip, at + 10), crc = little32(zip, at + 16);
        const uint32_t packed = little32(zip, at + 20), size = little32(zip, at + 24);
        const uint32_t nameLength = little16(zip, at + 28), extraLength = little16(zip, at + 30),
                       commentLength = little16(zip, at + 32);
        const uint32_t local = little32(zip, at + 42);
        if (at + 46 + nameLength > zip.size()) return "damaged zip central directory";
        std::string name = zip.substr(at + 46, nameLength);
        std::replace(name.begin(), name.end(), '\\', '/');
        at += 46 + nameLength + extraLength + commentLength;
        if (leavesFolder(name)) return "zip entry " + name + " leaves the runtime's folder";
        if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu || local == 0xFFFFFFFFu)
            return "zip64 entries are not supported (" + name + ")";
        if (!name.empty() && name.back() == '/') {
            name.pop_back();
            tree.directories[name] = true;
            continue;
        }
        if (local + 30 > zip.size() || little32(zip, local) != 0x04034b50) return "damaged zip entry " + name;
        const size_t data = local + 30 + little16(zip, local + 26) + little16(zip, local + 28);
        if (data + packed > zip.size()) return "zip entry " + name + " runs past the end of the file";
        std::string bytes;
        if (method == 0) {
            bytes = zip.substr(data, packed);
        } else if (method == 8) {
            if (!inflateAll(zip.data() + data, packed, false, bytes)) return "damaged compressed zip entry " + name;
        } else {
            return "zip entry " + name + " uses compression method " + std::to_string(method) +
                   " (only stored and deflated entries are read)";
        }
        const uLong actual = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                   static_cast<uInt>(bytes.size()));
        if (bytes.size() != size || actual != crc) return "zip entry " + name + " fails its checksum";
        tree.files[name] = std::move(bytes);
    }
    return {};
}

class TreeSink {
public:
    explicit TreeSink(RuntimeTree& tree) : tree_(tree) {}
    bool makeDirectory(const char* path) {
        if (*path) tree_.directories[slashed(path)] = true;
        return true;
    }
    bool beginFile(const char* path) {
        current_ = &tree_.files[slashed(path)];
        current_->clear();
        return true;
    }
    bool writeFile(const void* bytes, uint32_t count) {
        current_->append(static_cast<const char*>(bytes), count);
        return true;
    }
    bool endFile() { return true; }
    void fileStarts() {}
    void dataRead() {}

private:
    static std::string slashed(std::string path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    RuntimeTree& tree_;
    std::string* current_ = nullptr;
};

std::string readTar(const std::string& archive, RuntimeTree& tree) {
    std::string tar;
    const bool gzip = archive.size() >= 2 && archive[0] == '\x1F' && archive[1] == '\x8B';
    if (gzip && !inflateAll(archive.data(), archive.size(), true, tar)) return "damaged gzip data";
    const std::string& stream = gzip ? tar : archive;
    MemorySource source{reinterpret_cast<const unsigned char*>(stream.data()), stream.size()};
    TreeSink sink(tree);
    switch (tar::extract(source, sink)) {
    case tar::Result::Done: return {};
    case tar::Result::ReadFailed: return "the tar archive ends inside an entry";
    case tar::Result::BadSize: return "the tar archive has a damaged size field";
    case tar::Result::UnsafeName: return "the tar archive has a name that leaves its folder";
    default: return "the tar archive cannot be read";
    }
}

// --- the runtime's layout and processor ---------------------------------

bool hasFile(const RuntimeTree& tree, const std::string& path) {
    for (const auto& [name, bytes] : tree.files)
        if (lowerCase(name) == lowerCase(path)) return true;
    return false;
}

// Moves the files of a single top-level folder that holds bin/java.exe up
// to the runtime's top, and gives that folder's name.
bool findHome(RuntimeTree& tree, std::string& home) {
    if (hasFile(tree, "bin/java.exe")) return true;
    std::string top;
    for (const auto& [name, bytes] : tree.files) {
        const std::string first = name.substr(0, name.find('/'));
        if (first == name || (!top.empty() && first != top)) return false;
        top = first;
    }
    if (top.empty()) return false;
    RuntimeTree inner;
    for (auto& [name, bytes] : tree.files) inner.files[name.substr(top.size() + 1)] = std::move(bytes);
    for (const auto& [name, flag] : tree.directories)
        if (name.size() > top.size() + 1 && name.compare(0, top.size() + 1, top + "/") == 0)
            inner.directories[name.substr(top.size() + 1)] = flag;
    if (!hasFile(inner, "bin/java.exe")) return false;
    tree = std::move(inner);
    home = top;
    return true;
}

std::string processorOf(const std::string& program) {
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
    std::vector<const std::pair<const std::string, std::string>*> programs;
    for (const auto& file : tree.files) {
        const std::string lower = lowerCase(file.first);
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
        if (!architecture.empty() && found != architecture)
            return "the runtime is for " + found + " (" + name + ") but the launcher is " + architecture +
                   ": use an " + architecture + " runtime or set architecture = \"" + found + "\"";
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

void appendHeader(std::string& tar, const std::string& name, char type, uint64_t size, unsigned mode) {
    char header[512] = {};
    std::memcpy(header, name.data(), std::min<size_t>(name.size(), 100));
    octal(header + 100, 8, mode);
    octal(header + 108, 8, 0);
    octal(header + 116, 8, 0);
    octal(header + 124, 12, size);
    octal(header + 136, 12, kEntryTime);
    header[156] = type;
    std::memcpy(header + 257, "ustar\0" "00", 8);
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    octal(header + 148, 7, sum);
    header[155] = ' ';
    tar.append(header, sizeof header);
}

void appendData(std::string& tar, const std::string& bytes) {
    tar += bytes;
    tar.append((512 - bytes.size() % 512) % 512, '\0');
}

// One entry; a name longer than the header holds goes first in a GNU
// long-name entry.
void appendEntry(std::string& tar, const std::string& name, char type, const std::string& bytes, unsigned mode) {
    if (name.size() > 100) {
        appendHeader(tar, "././@LongLink", 'L', name.size() + 1, 0644);
        appendData(tar, name + '\0');
    }
    appendHeader(tar, name, type, bytes.size(), mode);
    appendData(tar, bytes);
}

std::string gzipped(const std::string& tar, std::string& out) {
    z_stream stream = {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return "cannot start compression";
    // A fixed header: zlib's default names the build machine's operating
    // system, which would give the same runtime two digests.
    gz_header header = {};
    header.os = 255;  // unknown
    deflateSetHeader(&stream, &header);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(tar.data()));
    stream.avail_in = static_cast<uInt>(tar.size());
    out.resize(deflateBound(&stream, static_cast<uLong>(tar.size())));
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? std::string() : "compression failed";
}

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
    if (fs::is_directory(path, ec)) {
        error = readFolder(path, tree);
        out.home = textOf(path.filename().empty() ? path.parent_path().filename() : path.filename());
    } else if (fs::is_regular_file(path, ec)) {
        const auto bytes = readWholeFile(source, error);
        if (bytes) error = endsWith(source, ".zip") ? readZip(*bytes, tree) : readTar(*bytes, tree);
        out.home = stem(path);
    } else {
        return "runtime '" + source + "' is neither a folder nor a file";
    }
    if (!error.empty()) return "runtime '" + source + "': " + error;
    if (!findHome(tree, out.home))
        return "runtime '" + source + "' has no bin\\java.exe (at its top or in its one top-level folder)";
    if (out.home.empty() || out.home == "." || out.home == "..") out.home = "jre";
    if (std::string why = checkProcessor(tree, architecture, out.processor); !why.empty())
        return "runtime '" + source + "': " + why;

    std::string tar;
    appendEntry(tar, out.home + "/", '5', {}, 0755);
    for (const auto& [name, flag] : tree.directories)
        if (!name.empty()) appendEntry(tar, out.home + "/" + name + "/", '5', {}, 0755);
    for (const auto& [name, bytes] : tree.files) {
        const bool program = endsWith(name, ".exe") || endsWith(name, ".dll");
        appendEntry(tar, out.home + "/" + name, '0', bytes, program ? 0755 : 0644);
    }
    tar.append(1024, '\0');
    out.tarSize = tar.size();
    if (std::string why = gzipped(tar, out.bytes); !why.empty()) return "runtime '" + source + "': " + why;
    out.sha256 = sha256Hex(out.bytes);
    return {};
}
