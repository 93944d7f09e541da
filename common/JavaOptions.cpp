/*
 * Turns what the java launcher reads outside its command line into VM options. The
 * JDK_JAVA_OPTIONS tokens are sorted into passed options and ignored items using the tables below.
 * A manifest's package list becomes --add-opens or --add-exports options. Heap sizes come from the
 * machine's memory unless the options already set them, and chooseHeap reads an explicit -Xmx
 * through parseMemorySize so the initial size stays under it.
 */
#include "JavaOptions.h"

#include <cstring>

namespace {

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Names in one text, each ended by '\0', the list by an empty name.
bool isAny(const char* text, const char* names) {
    // The literal's own terminating '\0' after the last explicit '\0' is the empty name that stops
    // this loop.
    for (; *names; names += std::strlen(names) + 1)
        if (std::strcmp(text, names) == 0) return true;
    return false;
}

// Any prefix that matches is enough, so "--module=app" matches the "--module=" entry.
bool startsWithAny(const char* text, const char* prefixes) {
    for (; *prefixes; prefixes += std::strlen(prefixes) + 1)
        if (startsWith(text, prefixes)) return true;
    return false;
}

// Launcher options whose value may follow as the next argument, and the
// VM option each becomes.
struct JoinedOption {
    const char* launcherName;
    const char* vmName;
};
const JoinedOption kJoinedOptions[] = {
    {"--add-opens", "--add-opens"},         {"--add-exports", "--add-exports"},
    {"--add-reads", "--add-reads"},         {"--add-modules", "--add-modules"},
    {"--limit-modules", "--limit-modules"}, {"--module-path", "--module-path"},
    {"-p", "--module-path"},                {"--upgrade-module-path", "--upgrade-module-path"},
    {"--patch-module", "--patch-module"},   {"--enable-native-access", "--enable-native-access"},
};

// Not allowed in JDK_JAVA_OPTIONS, or the launcher's business: the option
// and the value after it.
const char kIgnoredWithValue[] = "-jar\0-m\0--module\0-cp\0-classpath\0--class-path\0-d\0--describe-module\0"
                                 "--source\0";
const char kIgnoredWithValueJoined[] = "--module=\0--class-path=\0--describe-module=\0--source=\0-splash:\0";
// Options that make java print something and end, or that choose what the
// launcher does rather than what the VM does.
const char kIgnoredAlone[] = "-version\0--version\0-showversion\0--show-version\0-help\0-h\0-?\0--help\0"
                             "--help-extra\0-X\0--list-modules\0--dry-run\0--validate-modules\0-client\0-server\0";

// The option and its value become one entry joined by a space, e.g. "-cp" and "a.jar" give "-cp
// a.jar". The value is null when the option was the last token.
void ignore(TextList& ignored, const NarrowText& option, const NarrowText* value = nullptr) {
    NarrowText text(option.c_str(), option.size());
    if (value) {
        appendTo(text, " ");
        appendTo(text, value->c_str(), value->size());
    }
    ignored.push_back(static_cast<NarrowText&&>(text));
}

// Both halves of a module/package item must pass this check, so "a/b/c" fails: its second half
// still holds a slash.
bool isName(const char* begin, const char* end) {
    if (begin == end) return false;
    for (const char* at = begin; at != end; ++at)
        if (*at == '/' || *at == '=' || *at == ',') return false;
    return true;
}

// Multiplying before dividing keeps the fraction, e.g. 8192 MB at 25 percent gives 2048.
uint64_t percentOf(uint64_t total, int percent) { return total * static_cast<uint64_t>(percent) / 100; }

}  // namespace

void vmOptionsOfEnvironment(const TextList& tokens, TextList& vmOptions, TextList& ignored) {
    for (size_t i = 0; i < tokens.size(); ++i) {
        const NarrowText& token = tokens[i];
        const char* text = token.c_str();
        const NarrowText* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        // An empty token also fails here, since its first byte is '\0'. A lone "-" fails too.
        if (text[0] != '-' || text[1] == '\0') {
            // A main class, its arguments, an argument file, or nothing.
            ignore(ignored, token);
            continue;
        }
        // The next token is taken as the value even if it starts with '-'. When there is no next
        // token, the option is recorded alone.
        if (isAny(text, kIgnoredWithValue)) {
            ignore(ignored, token, next);
            if (next) ++i;
            continue;
        }
        // The joined forms carry their value inside the same token, so only that one token is
        // dropped.
        if (isAny(text, kIgnoredAlone) || startsWithAny(text, kIgnoredWithValueJoined)) {
            ignore(ignored, token);
            continue;
        }
        bool handled = false;
        for (const JoinedOption& joined : kJoinedOptions) {
            // Only the first matching entry is used. For example, "-p" followed by "dir" becomes
            // "--module-path=dir" and the value token is skipped.
            if (handled || std::strcmp(text, joined.launcherName) != 0) continue;
            handled = true;
            if (!next) {
                ignore(ignored, token);
                break;
            }
            NarrowText option(joined.vmName);
            appendTo(option, "=");
            appendTo(option, next->c_str(), next->size());
            vmOptions.push_back(static_cast<NarrowText&&>(option));
            ++i;
        }
        // Every other dash option passes unchanged, including the one-token form
        // "--add-opens=m/p=ALL-UNNAMED".
        if (!handled) vmOptions.emplace_back(text, token.size());
    }
}

void addPackageOptions(const char* attribute, const char* option, TextList& vmOptions) {
    const char* at = attribute ? attribute : "";
    // Items are separated by runs of spaces only; a tab stays part of an item. Trailing spaces
    // leave an empty item, which finds no slash and adds nothing.
    while (*at) {
        while (*at == ' ') ++at;
        const char* end = at;
        while (*end && *end != ' ') ++end;
        // The first slash splits the item, e.g. "java.base/java.lang" with "--add-opens" gives
        // "--add-opens=java.base/java.lang=ALL-UNNAMED".
        const char* slash = static_cast<const char*>(std::memchr(at, '/', static_cast<size_t>(end - at)));
        if (slash && isName(at, slash) && isName(slash + 1, end)) {
            NarrowText text(option);
            appendTo(text, "=");
            appendTo(text, at, static_cast<size_t>(end - at));
            appendTo(text, "=ALL-UNNAMED");
            vmOptions.push_back(static_cast<NarrowText&&>(text));
        }
        at = end;
    }
}

bool parseMemorySize(const char* text, uint64_t& bytes) {
    if (!text || *text < '0' || *text > '9') return false;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // The check comes before multiplying, so value * 10 + 9 can never wrap.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(*text - '0');
    }
    int shift = 0;
    switch (*text) {
    case '\0': break;
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return false;
    }
    // Exactly one suffix letter may follow the digits, so "512mb" is rejected.
    if (*text && text[1]) return false;
    // The shifted result must fit in 63 bits. For example, "2g" gives 2 << 30 = 2147483648.
    if (value > (UINT64_MAX >> 1) >> shift) return false;
    bytes = value << shift;
    return true;
}

HeapChoice chooseHeap(uint64_t machineMb, const HeapRules& rules, bool vm32Bit, const char* const* options,
                      size_t count) {
    HeapChoice choice;
    uint64_t explicitMaxMb = 0;
    // Later options overwrite earlier ones, so the last maximum given decides explicitMaxMb.
    for (size_t i = 0; i < count; ++i) {
        const char* option = options[i];
        if (!option) continue;
        const char* size = nullptr;
        if (startsWith(option, "-Xmx")) size = option + 4;
        if (startsWith(option, "-XX:MaxHeapSize=")) size = option + 16;
        if (size || startsWith(option, "-XX:MaxRAMPercentage=") || startsWith(option, "-XX:MaxRAMFraction=")) {
            choice.explicitMax = true;
            uint64_t bytes = 0;
            // A percentage or fraction sets explicitMax but leaves the size at 0. So does a size
            // under 1 MB, because of the shift to MB. Either way, the initial ceiling below falls
            // back to a quarter of the memory.
            explicitMaxMb = size && parseMemorySize(size, bytes) ? bytes >> 20 : 0;
        }
        if (startsWith(option, "-Xms") || startsWith(option, "-XX:InitialHeapSize=") ||
            startsWith(option, "-XX:InitialRAMPercentage="))
            choice.explicitInitial = true;
    }
    // The explicit flags are still reported when the memory is unknown.
    if (machineMb == 0) return choice;

    // For example, 16384 MB at 25 percent gives 4096, a 2048 maximum bound cuts it to 2048, and a
    // 32-bit VM cuts it to 1024.
    if (rules.maxPercent > 0 && !choice.explicitMax) {
        uint64_t size = percentOf(machineMb, rules.maxPercent);
        if (rules.maxMinimumMb && size < rules.maxMinimumMb) size = rules.maxMinimumMb;
        if (rules.maxMaximumMb && size > rules.maxMaximumMb) size = rules.maxMaximumMb;
        if (vm32Bit && size > kHeapCap32BitMb) {
            size = kHeapCap32BitMb;
            choice.cappedFor32Bit = true;
        }
        // A result of 0 would mean "add nothing", so a tiny machine still gets 1 MB.
        choice.maxMb = size ? size : 1;
    }
    if (rules.initialPercent > 0 && !choice.explicitInitial) {
        uint64_t ceiling = choice.maxMb ? choice.maxMb : explicitMaxMb ? explicitMaxMb : machineMb / 4;
        if (vm32Bit && ceiling > kHeapCap32BitMb) ceiling = kHeapCap32BitMb;
        uint64_t size = percentOf(machineMb, rules.initialPercent);
        if (size > ceiling) size = ceiling;
        // The uncut percentage is tested here, so 50 percent of 4096 MB (2048) sets the flag even
        // when the ceiling had already lowered the size.
        if (vm32Bit && percentOf(machineMb, rules.initialPercent) > kHeapCap32BitMb) choice.cappedFor32Bit = true;
        choice.initialMb = size ? size : 1;
    }
    return choice;
}
