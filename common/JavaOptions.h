// What the java launcher takes from outside its command line, taken the
// same way here: the options of JDK_JAVA_OPTIONS, the VM options a main
// jar's manifest asks for, and a heap sized to the machine's memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ArgumentText.h"

// JDK_JAVA_OPTIONS, already split: the VM options it gives, in order.
// As for java, it may hold options only: a main class, -jar, -m, a class
// path (the launcher sets it), argument files and the options that print
// and end (-version, --help, ...) are left out, each listed in `ignored`
// with its value. Launcher options written with their value apart
// (--add-opens m/p=ALL-UNNAMED, -p dir) become the VM's one-option form
// (--add-opens=m/p=ALL-UNNAMED, --module-path=dir).
void vmOptionsOfEnvironment(const TextList& tokens, TextList& vmOptions, TextList& ignored);

// A manifest attribute listing packages ("java.base/java.lang
// java.desktop/sun.awt"): `option` (--add-opens or --add-exports) for each
// module/package item, to every unnamed module. Items without exactly one
// slash between two names are passed over.
void addPackageOptions(const char* attribute, const char* option, TextList& vmOptions);

// A memory size as the VM reads -Xmx: digits and an optional k, m, g or t
// (either case). False for anything else or a value past 2^63.
bool parseMemorySize(const char* text, uint64_t& bytes);

// The heap settings of the configuration: percentages of the physical
// memory (0: not set) and bounds of the maximum in MB (0: none).
struct HeapRules {
    int maxPercent = 0;
    int initialPercent = 0;
    uint64_t maxMinimumMb = 0;
    uint64_t maxMaximumMb = 0;
};

// A 32-bit VM reserves its heap in one piece of a 2 GB address space that
// already holds the launcher, the VM and the system's libraries; 1 GB is
// what it can count on.
constexpr uint64_t kHeapCap32BitMb = 1024;

struct HeapChoice {
    uint64_t maxMb = 0;      // the -Xmx to add in MB; 0: none
    uint64_t initialMb = 0;  // the -Xms to add in MB; 0: none
    bool explicitMax = false;      // the options already size the maximum
    bool explicitInitial = false;  // ... or the initial heap
    bool cappedFor32Bit = false;   // a size was cut to kHeapCap32BitMb
};

// The heap for a machine of `machineMb` MB, given the options the VM gets
// (an explicit -Xmx, -XX:MaxHeapSize or -XX:MaxRAMPercentage wins over
// maxPercent; -Xms, -XX:InitialHeapSize or -XX:InitialRAMPercentage over
// initialPercent). The maximum is kept within its bounds, then within the
// 32-bit cap; the initial size never exceeds the maximum (the computed
// one, an explicit -Xmx, or else the VM's own default of a quarter of the
// memory). machineMb 0 (not known) adds nothing.
HeapChoice chooseHeap(uint64_t machineMb, const HeapRules& rules, bool vm32Bit, const char* const* options,
                      size_t count);
