// Texts of the per-user runtime store: the digest that keys an entry, the
// entry's folder name, and the list of files an entry was made with.
#pragma once

#include <cstddef>
#include <cstdint>

// 64 hexadecimal digits, in either case, and nothing else.
bool isDigestText(const char* text);

// Two digests that name the same bytes; false unless both are digests.
bool sameDigest(const char* a, const char* b);

// The folder of a digest's entry: its first 16 hexadecimal digits in lower
// case. False (and an empty name) unless `digest` is a digest.
constexpr size_t kEntryNameLength = 16;
bool storeEntryName(const char* digest, char (&name)[kEntryNameLength + 1]);

// A folder name that storeEntryName can give: 16 lower-case hexadecimal
// digits.
bool isEntryName(const char* name);

// The list an entry carries, written last into it: this header, then one
// line "<size> <relative path>" for each file the archive held.
constexpr const char* kFileListHeader = "quarn runtime store 1\n";

// The quick check an entry carries beside its list: this header, then for
// each file that any damage or removal of a runtime reaches first (see
// isCheckedFile) a line "<size> <last write time> <relative path>", the
// time in 100 ns ticks as Windows keeps it. Read with nextListedFile, then
// splitNumber on the line's path.
constexpr const char* kQuickCheckHeader = "quarn runtime check 1\n";

// A runtime's java.exe, a VM library (jvm.dll) below a bin folder, or the
// module image lib\modules, at any depth of a listed path (the home may be
// the entry's only folder); letters in either case.
bool isCheckedFile(const char* path);

enum class ListedFile { End, File, Malformed };

// The next line of a list held in a writable buffer, read from `cursor`
// on; the line's end is cut out so that `path` points at its path.
ListedFile nextListedFile(char*& cursor, uint64_t& size, const char*& path);

// "<number> <rest>": the number and where the rest starts. False for
// anything else (no digits, an overflow, no blank, an empty rest).
bool splitNumber(const char* text, uint64_t& number, const char*& rest);
