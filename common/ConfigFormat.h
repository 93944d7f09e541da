// Layout of the configuration block appended to the stub, and its decoder.
//
// The block starts at the sum of the two 32-bit words at file offsets 552
// and 556: magic, the narrow table (count, then id, byte length, bytes),
// the wide table (count, then id, byte length, UTF-16LE bytes). The payload
// follows directly. All integers are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ConfigStore.h"

namespace config {

constexpr uint32_t kMagic = 0xE8E413D5u;
constexpr int32_t kLocatorOffset1 = 552;
constexpr int32_t kLocatorOffset2 = 556;
constexpr uint8_t kPayloadScramble = 0x88;

// Texts are read in pieces, so that a damaged length costs at most as much
// memory as the file really holds.
constexpr uint32_t kReadPiece = 65536;

// Ids that the launcher reads.
enum : MessageId {
    kExecutableType = 107,
    kClassPath = 121,
    kMainClass = 122,
    kVmParameters = 123,
    kMainArguments = 124,
    kPassJOptions = 125,
    kMinimumVersion = 126,
    kMaximumVersion = 127,
    kSearchList = 128,
    kJreDownloadUrl = 150,
    kJreArchiveSize = 151,
    kVmLibraryType = 152,
    kJreArchiveSha256 = 153,
    kUserOptionsOverride = 154,
    kRuntimeStoreKey = 155,
    kSingleInstanceId = 156,
    // "windows": the command line is split by the rules of the Windows C
    // runtime; absent or anything else: the launcher's own rules.
    kCommandLineRules = 157,
    // What the generator read from the main jar's manifest: the jar's
    // payload name, then the attributes Add-Opens, Add-Exports,
    // Enable-Native-Access and Launcher-Agent-Class as they stand.
    kMainJar = 158,
    kManifestAddOpens = 159,
    kManifestAddExports = 160,
    kManifestEnableNativeAccess = 161,
    kManifestLauncherAgent = 162,
    // The heap as percentages of the physical memory, and bounds of the
    // maximum in MB.
    kMaxHeapPercent = 163,
    kInitialHeapPercent = 164,
    kMaxHeapMinimum = 165,
    kMaxHeapMaximum = 166,
    kErrorTitle = 1000,
    kMsgNoJvm = 1001,
    kMsgPathJvmDamaged = 1002,
    kMsgEnvJvmDamaged = 1003,
    kMsgDefinedJvmDamaged = 1004,
    kMsgJvmNotStarted = 1005,
    kMsgFileNotFound = 1006,
    kMsgWrongParameterUsage = 1007,
    kMsgEnvVarUndefined = 1008,
    kMsgInternalError = 1009,
    kMsgMainClassNotFound = 1010,
    kMsgMainMethodNotFound = 1011,
    kProductKind = 2001,
    kPayloadFileCount = 2002,
    kPayloadFileNames = 2003,
    kInstallationDirectory = 10003,
    kWideDownloadText = 20001,
    kWideMsgWininet = 20002,
    kWideMsgDownloadFailed = 20003,
    kWideLocateTitle = 20004,
    kWideChoiceTextDownload = 20005,
    kWideChoiceTextLocate = 20006,
    kWideProgressText = 20007,
    kWideDownloadProgressFormat = 20008,
    kWideConnectingText = 20009,
    kWideDownloadButton = 20010,
    kWideLocateButton = 20011,
    kWideCancelButton = 20012,
    kWideTitle = 20013,
    kWideMsgNoWindow = 20014,
    kWideJavaRefused = 20015,
    kWideRefusedOtherProcessor = 20016,
    kWideRefusedVersion = 20017,
    kWideRefusedNoJavaw = 20018,
    kWideRefusedNotAProgram = 20019,
    kWideTempFolderUnusable = 20020,
    kWideLauncherFolderUnusable = 20021,
    kWideMainException = 20022,
    kWideVmCrashed = 20023,
};

enum class DecodeError {
    None,
    Magic,        // the word at the block start is not kMagic
    ReadInt,      // an integer could not be read whole
    ReadString,   // a narrow text could not be read whole
    ReadWString,  // a wide text could not be read whole
};

// Where the decoder was when it stopped, for precise reports.
struct DecodeProgress {
    enum Table { Header, Narrow, Wide, Done } table = Header;
    int32_t entryIndex = -1;  // index within the table, -1 for its count
    MessageId id = 0;
};

// A little-endian int32 from four bytes.
inline int32_t littleEndian32(const unsigned char* bytes) {
    return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                (static_cast<uint32_t>(bytes[3]) << 24));
}

// A decoder source over bytes in memory; remembers where it stopped.
class MemoryBlockSource {
public:
    MemoryBlockSource(const char* data, size_t size, size_t offset = 0)
        : data_(reinterpret_cast<const unsigned char*>(data)), size_(size), offset_(offset) {}
    bool readInt(int32_t& value) {
        if (offset_ > size_ || size_ - offset_ < 4) return false;
        value = littleEndian32(data_ + offset_);
        offset_ += 4;
        return true;
    }
    bool readBytes(void* dest, uint32_t count) {
        if (offset_ > size_ || size_ - offset_ < count) return false;
        std::memcpy(dest, data_ + offset_, count);
        offset_ += count;
        return true;
    }
    size_t offset() const { return offset_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t offset_;
};

// The fixed texts shown when the stub cannot read its own file.
const char* internalErrorText(DecodeError error);
constexpr const char* kOpenExeFileError = "Internal Error: openExeFile";

// Source must offer:
//   bool readInt(int32_t& value);              // false unless 4 bytes read
//   bool readBytes(void* dest, uint32_t count); // false unless all read
// Store must offer setNarrow(id, NarrowText&&) and setWide(id, WideText&&),
// called in file order. It is filled entry by entry, so after a failure it
// holds what was read before it (the stub takes its error caption there).
template <typename Source, typename Store>
DecodeError decodeBlock(Source& source, Store& store, DecodeProgress* progress = nullptr) {
    DecodeProgress local;
    DecodeProgress& at = progress ? *progress : local;
    int32_t word = 0;
    at = DecodeProgress();
    if (!source.readInt(word)) return DecodeError::ReadInt;
    if (static_cast<uint32_t>(word) != kMagic) return DecodeError::Magic;

    for (int table = 0; table < 2; ++table) {
        const bool wide = table == 1;
        at.table = wide ? DecodeProgress::Wide : DecodeProgress::Narrow;
        at.entryIndex = -1;
        at.id = 0;
        int32_t count = 0;
        if (!source.readInt(count)) return DecodeError::ReadInt;
        for (int32_t i = 0; i < count; ++i) {
            at.entryIndex = i;
            at.id = 0;
            int32_t id = 0;
            int32_t length = 0;
            if (!source.readInt(id)) return DecodeError::ReadInt;
            at.id = id;
            if (!source.readInt(length)) return DecodeError::ReadInt;
            const DecodeError textError = wide ? DecodeError::ReadWString : DecodeError::ReadString;
            // A negative length cannot be read; an odd wide length keeps
            // its whole code units and skips the stray byte.
            if (length < 0) return textError;
            NarrowText bytes;
            uint32_t done = 0;
            const uint32_t total = static_cast<uint32_t>(length);
            while (done < total) {
                uint32_t piece = total - done < kReadPiece ? total - done : kReadPiece;
                if (!bytes.resize(done + piece)) return textError;
                if (!source.readBytes(bytes.data() + done, piece)) return textError;
                done += piece;
            }
            if (!wide) {
                store.setNarrow(id, std::move(bytes));
                continue;
            }
            WideText text;
            const uint32_t units = total / 2;
            if (!text.resize(units)) return textError;
            const unsigned char* raw = reinterpret_cast<const unsigned char*>(bytes.c_str());
            for (uint32_t u = 0; u < units; ++u)
                text.data()[u] = static_cast<char16_t>(raw[2 * u] | (raw[2 * u + 1] << 8));
            store.setWide(id, std::move(text));
        }
    }
    at.table = DecodeProgress::Done;
    at.entryIndex = -1;
    return DecodeError::None;
}

}  // namespace config
