#include "Configuration.h"

#include <windows.h>

#include "../common/BuiltinTexts.h"
#include "../common/Immortal.h"
#include "../common/PeHeader.h"
#include "ExeFile.h"
#include "Handles.h"
#include "LaunchState.h"
#include "Messages.h"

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
void locatorOffsets(HANDLE exe, uint32_t& first, uint32_t& second) {
#ifdef _WIN64
    unsigned char headers[4096];
    DWORD got = 0;
    if (SetFilePointer(exe, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(exe, headers, sizeof headers, &got, nullptr) || !pe::lastSectionFields(headers, got, first, second))
        failWithText(config::internalErrorText(config::DecodeError::Magic));
#else
    (void)exe;
    first = config::kLocatorOffset1;
    second = config::kLocatorOffset2;
#endif
}

}  // namespace

void loadConfiguration() {
    FileHandle exe(openExeFile());
    uint32_t firstAt = 0, secondAt = 0;
    locatorOffsets(exe.get(), firstAt, secondAt);
    const int32_t first = (SetFilePointer(exe.get(), static_cast<LONG>(firstAt), nullptr, FILE_BEGIN),
                           readInt(exe.get()));
    const int32_t second = (SetFilePointer(exe.get(), static_cast<LONG>(secondAt), nullptr, FILE_BEGIN),
                            readInt(exe.get()));
    // A sum outside the file's address range cannot locate a block.
    const int64_t start = static_cast<int64_t>(first) + second;
    if (start < 0 || start > INT32_MAX ||
        SetFilePointer(exe.get(), static_cast<LONG>(start), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER)
        failWithText(config::internalErrorText(config::DecodeError::Magic));

    ExeFileSource source(exe.get());
    config::DecodeError error = config::decodeBlock(source, *store);
    if (error != config::DecodeError::None) failWithText(config::internalErrorText(error));

    payloadPosition = static_cast<int32_t>(SetFilePointer(exe.get(), 0, nullptr, FILE_CURRENT));
    exe.reset();
    applyConfiguration();
}

void installConfiguration(ConfigStore&& loaded) {
    *store = std::move(loaded);
    applyConfiguration();
}
