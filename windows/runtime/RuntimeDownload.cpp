#include "windows/runtime/RuntimeDownload.h"

#include <commctrl.h>
#include <wincrypt.h>
#include <wininet.h>

#include <cstdio>

#include "common/ConfigFormat.h"
#include "common/DownloadStatistics.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/config/Messages.h"
#include "windows/runtime/ArchiveExtraction.h"
#include "windows/safety/LibraryLoading.h"
#include "windows/system/WindowText.h"

namespace {

using InternetOpenUrlFunction = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, DWORD_PTR);
using InternetOpenFunction = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using HttpQueryInfoFunction = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD, LPDWORD);
using InternetAttemptConnectFunction = DWORD(WINAPI*)(DWORD);
using InternetCloseHandleFunction = BOOL(WINAPI*)(HINTERNET);
using InternetReadFileFunction = BOOL(WINAPI*)(HINTERNET, LPVOID, DWORD, LPDWORD);

// Bound once by name; the library stays loaded for the rest of the run.
InternetOpenUrlFunction internetOpenUrl = nullptr;
InternetOpenFunction internetOpen = nullptr;
HttpQueryInfoFunction httpQueryInfo = nullptr;
InternetAttemptConnectFunction internetAttemptConnect = nullptr;
InternetCloseHandleFunction internetCloseHandle = nullptr;
InternetReadFileFunction internetReadFile = nullptr;

constexpr const char* kUserAgent = "ostraline download agent";
// Each read costs about the same whatever its size (a fifth of a
// millisecond under Wine): large reads keep a fast link busy, and a slow
// link gets small ones (nextReadSize).
constexpr DWORD kReadPiece = 512 * 1024;
constexpr DWORD kDialogPacingMs = 500;

template <typename Function>
bool bind(HMODULE library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return function != nullptr;
}

bool loadWininet() {
    HMODULE library = loadSystemLibrary("wininet.dll");
    if (!library) return false;
    bool all = bind(library, "InternetOpenUrlA", internetOpenUrl);
    all = bind(library, "InternetOpenA", internetOpen) && all;
    all = bind(library, "HttpQueryInfoA", httpQueryInfo) && all;
    all = bind(library, "InternetAttemptConnect", internetAttemptConnect) && all;
    all = bind(library, "InternetCloseHandle", internetCloseHandle) && all;
    all = bind(library, "InternetReadFile", internetReadFile) && all;
    return all;
}

// An Internet handle closed when it goes.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) internetCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }

private:
    HINTERNET handle_;
};

// SHA-256 of the bytes as they arrive, through the system's provider.
class ArchiveDigest {
public:
    ArchiveDigest() {
        if (CryptAcquireContextA(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_);
    }
    ~ArchiveDigest() {
        if (hash_) CryptDestroyHash(hash_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    ArchiveDigest(const ArchiveDigest&) = delete;
    ArchiveDigest& operator=(const ArchiveDigest&) = delete;

    void add(const unsigned char* bytes, DWORD count) {
        if (hash_ && count && !CryptHashData(hash_, bytes, count, 0)) failed_ = true;
    }
    // True when the digest, as 64 hexadecimal digits in either case, is
    // `expected`. A digest that could not be made matches nothing.
    bool matches(const char* expected) {
        unsigned char digest[32];
        DWORD size = sizeof digest;
        if (!hash_ || failed_ || !CryptGetHashParam(hash_, HP_HASHVAL, digest, &size, 0) || size != 32) return false;
        static const char hex[] = "0123456789abcdef";
        for (DWORD i = 0; i < 64; ++i) {
            char c = expected[i];
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
            if (c != hex[(digest[i / 2] >> (i % 2 ? 0 : 4)) & 0xF]) return false;
        }
        return expected[64] == '\0';
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
    bool failed_ = false;
};

void showStatistics(HWND dialog, uint32_t received, uint32_t length, DWORD elapsed) {
    // The configured format reaches swprintf only when it takes the four
    // values passed and nothing else.
    const auto* configured = reinterpret_cast<const char16_t*>(configWideString(config::kWideDownloadProgressFormat));
    const char16_t* format = isSafeStatisticsFormat(configured) ? configured : kDefaultStatisticsFormat;
    const DownloadFigures figures = downloadFigures(received, length, elapsed);
    const double values[4] = {figures.receivedMegabytes, figures.totalMegabytes, figures.percent,
                              figures.kilobytesPerSecond};
    char16_t line[1000];
    formatStatistics(format, values, line, 1000);
    if (!dialog) {
        // The console flavour: one line, written over at each update.
        showProgressLine(reinterpret_cast<const wchar_t*>(line), false);
        return;
    }
    setDlgItemTextWide(dialog, IDC_STATUS_TEXT, reinterpret_cast<const wchar_t*>(line));
    SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, figures.barPosition, 0);
}

bool downloadToFile(HWND dialog, const char* url, const char* path) {
    if (!dialog) showProgressLine(configWideString(config::kWideConnectingText), false);
    setDlgItemTextWide(dialog, IDC_STATUS_TEXT, configWideString(config::kWideConnectingText));
    internetAttemptConnect(0);
    InternetHandle internet(internetOpen(kUserAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!internet.get()) return false;
    InternetHandle request(internetOpenUrl(internet.get(), url, nullptr, 0,
                                           INTERNET_FLAG_PASSIVE | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request.get()) return false;

    // An error page is no archive: only a 2xx answer (after redirects) is
    // stored. A URL that is not HTTP has no status and is taken as it is.
    DWORD status = 0;
    DWORD size = sizeof status;
    if (httpQueryInfo(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        (status < 200 || status > 299))
        return false;
    DWORD length = 0;
    size = sizeof length;
    if (!httpQueryInfo(request.get(), HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
        return false;

    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    auto discard = [&] {
        std::fclose(file);
        DeleteFileA(path);
        return false;
    };

    const char* expectedDigest = configString(config::kJreArchiveSha256);
    ArchiveDigest digest;
    static unsigned char buffer[kReadPiece];  // not on the worker's stack
    DWORD received = 0;
    const DWORD start = GetTickCount();
    DWORD lastUpdate = 0;
    DWORD readSize = 16 * 1024;
    while (received < length) {
        const DWORD piece = length - received < readSize ? length - received : readSize;
        DWORD got = 0;
        const DWORD readStart = GetTickCount();
        // A failed read, or a body that ends before the announced length,
        // is a failed download: nothing half-received is kept.
        if (!internetReadFile(request.get(), buffer, piece, &got) || got == 0) return discard();
        readSize = nextReadSize(readSize, got, GetTickCount() - readStart, kReadPiece);
        received += got;
        if (std::fwrite(buffer, 1, got, file) != got) return discard();
        if (expectedDigest[0]) digest.add(buffer, got);
        if (GetTickCount() > lastUpdate + kDialogPacingMs) {
            showStatistics(dialog, received, length, GetTickCount() - start);
            lastUpdate = GetTickCount();
        }
    }
    if (!dialog) showStatistics(dialog, received, length, GetTickCount() - start);
    if (std::fclose(file) != 0) {
        DeleteFileA(path);
        return false;
    }
    // Anyone on the way can replace an archive fetched over plain HTTP:
    // with a digest configured, only that archive is kept.
    if (expectedDigest[0] && !digest.matches(expectedDigest)) {
        DeleteFileA(path);
        return false;
    }
    return true;
}

}  // namespace

void downloadRuntime(HWND progressDialog, const char* url) {
    if (!progressDialog) showProgressLine(configWideString(config::kWideDownloadText), true);
    setDlgItemTextWide(progressDialog, IDC_MESSAGE_TEXT, configWideString(config::kWideDownloadText));
    setDlgItemTextWide(progressDialog, IDCANCEL, configWideString(config::kWideCancelButton));
    ShowWindow(GetDlgItem(progressDialog, IDC_STATUS_TEXT), SW_SHOW);
    if (!loadWininet()) failWithWideMessage(config::kWideMsgWininet);
    const bool downloaded = downloadToFile(progressDialog, url, kRuntimeArchiveName);
    if (!progressDialog) showProgressLine(L"", true);
    if (!downloaded) failWithWideMessage(config::kWideMsgDownloadFailed);
    ShowWindow(GetDlgItem(progressDialog, IDC_STATUS_TEXT), SW_HIDE);
}
