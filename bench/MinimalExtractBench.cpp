// The baseline of payload extraction: a program that does only what the
// launcher's extraction must do, with no launcher around it. It reads the
// last BYTES bytes of FILE (where a launcher keeps its one payload file) in
// 1 MiB pieces, restores them with a XOR over whole words, and writes them
// to a new file in a new folder of the temporary directory, which it then
// deletes.
//   bench-minimal-extract FILE BYTES
#include <windows.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr DWORD kPiece = 1 << 20;
uint64_t buffer[kPiece / sizeof(uint64_t)];

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const long long length = std::atoll(argv[2]);
    HANDLE in = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return 3;
    LARGE_INTEGER size, at;
    GetFileSizeEx(in, &size);
    at.QuadPart = size.QuadPart - length;
    SetFilePointerEx(in, at, nullptr, FILE_BEGIN);

    char folder[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    lstrcatA(folder, "qrnbench_minimal");
    CreateDirectoryA(folder, nullptr);
    lstrcpyA(path, folder);
    lstrcatA(path, "\\payload.bin");
    HANDLE out = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 4;
    long long done = 0;
    while (done < length) {
        const DWORD request = length - done < kPiece ? static_cast<DWORD>(length - done) : kPiece;
        DWORD got = 0, wrote = 0;
        if (!ReadFile(in, buffer, request, &got, nullptr) || got == 0) return 5;
        for (DWORD i = 0; i < (got + 7) / 8; ++i) buffer[i] ^= 0x8888888888888888ull;
        if (!WriteFile(out, buffer, got, &wrote, nullptr) || wrote != got) return 6;
        done += got;
    }
    CloseHandle(out);
    CloseHandle(in);
    DeleteFileA(path);
    RemoveDirectoryA(folder);
    return 0;
}
