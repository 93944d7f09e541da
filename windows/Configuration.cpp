#include "Configuration.h"

#include <windows.h>

#include "../common/Immortal.h"
#include "ExeFile.h"
#include "Handles.h"
#include "Messages.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

int32_t payloadPosition = 0;
bool useMessageBoxes = true;
char productKind = 0;

namespace {

Immortal<ConfigStore> store;

void applyConfiguration() {
    const int32_t type = configInt(config::kExecutableType);
    useMessageBoxes = type == 1 || type == 5;
    productKind = configString(config::kProductKind)[0];
}

}  // namespace

const char* configString(MessageId id) { return store->narrow(id); }

const wchar_t* configWideString(MessageId id) {
    return reinterpret_cast<const wchar_t*>(store->wide(id));
}

int32_t configInt(MessageId id) { return parseDecimalInt(configString(id)); }

uint32_t configColor(MessageId id) { return parseColor(configString(id)); }

void loadConfiguration() {
    FileHandle exe(openExeFile());
    const int32_t first = (SetFilePointer(exe.get(), config::kLocatorOffset1, nullptr, FILE_BEGIN),
                           readInt(exe.get()));
    const int32_t second = (SetFilePointer(exe.get(), config::kLocatorOffset2, nullptr, FILE_BEGIN),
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
