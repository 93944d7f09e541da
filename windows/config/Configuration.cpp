#include "windows/config/Configuration.h"

#include <windows.h>

#include "common/BuiltinTexts.h"
#include "common/Immortal.h"
#include "common/PeHeader.h"
#include "windows/config/ExeFile.h"
#include "windows/config/LaunchState.h"
#include "windows/system/Handles.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

int32_t payloadPosition = 0;
bool useMessageBoxes = true;
char productKind = 0;

namespace {

Immortal<ConfigStore> store;

void applyConfiguration() {
    fillMissingTexts(*store);
    const int32_t type = configInt(config::kExecutableType);
    // A console program reports on its console, whatever the type.
    useMessageBoxes = (type == 1 || type == 5) && !consoleFlavour;
    productKind = configString(config::kProductKind)[0];
}

}  // namespace

const char* configString(MessageId id) { return store->narrow(id); }

const wchar_t* configWideString(MessageId id) {
    return reinterpret_cast<const wchar_t*>(store->wide(id));
}

int32_t configInt(MessageId id) { return parseDecimalInt(configString(id)); }

uint32_t configColor(MessageId id) { return parseColor(configString(id)); }

namespace {

// The file offsets of the two words whose sum is the block's start: the
// last section header's raw size and raw offset. In the 32-bit stub they
// sit at fixed offsets; a 64-bit optional header is longer, so the 64-bit
// stub finds the same two fields through its own headers.
bool locatorOffsets(HANDLE exe, uint32_t& first, uint32_t& second) {
#ifdef _WIN64
    unsigned char headers[4096];
    DWORD got = 0;
    return SetFilePointer(exe, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           ReadFile(exe, headers, sizeof headers, &got, nullptr) && pe::lastSectionFields(headers, got, first, second);
#else
    (void)exe;
    first = config::kLocatorOffset1;
    second = config::kLocatorOffset2;
    return true;
#endif
}

// A little-endian word at `offset` of the file.
bool readWordAt(HANDLE exe, uint32_t offset, int32_t& value) {
    ExeFileSource source(exe);
    return SetFilePointer(exe, static_cast<LONG>(offset), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
           source.readInt(value);
}

}  // namespace

const char* loadConfiguration() {
    FileHandle exe(openExeFile());
    if (!exe.valid()) return config::kOpenExeFileError;
    uint32_t firstAt = 0, secondAt = 0;
    if (!locatorOffsets(exe.get(), firstAt, secondAt)) return config::internalErrorText(config::DecodeError::Magic);
    int32_t first = 0, second = 0;
    if (!readWordAt(exe.get(), firstAt, first) || !readWordAt(exe.get(), secondAt, second))
        return config::internalErrorText(config::DecodeError::ReadInt);
    // A sum outside the file's address range cannot locate a block.
    const int64_t start = static_cast<int64_t>(first) + second;
    if (start < 0 || start > INT32_MAX ||
        SetFilePointer(exe.get(), static_cast<LONG>(start), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return config::internalErrorText(config::DecodeError::Magic);

    ExeFileSource source(exe.get());
    const config::DecodeError error = config::decodeBlock(source, *store);
    if (error != config::DecodeError::None) return config::internalErrorText(error);

    payloadPosition = static_cast<int32_t>(SetFilePointer(exe.get(), 0, nullptr, FILE_CURRENT));
    exe.reset();
    applyConfiguration();
    return nullptr;
}

void installConfiguration(ConfigStore&& loaded) {
    *store = std::move(loaded);
    applyConfiguration();
}
