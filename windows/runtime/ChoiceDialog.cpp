#include "windows/runtime/ChoiceDialog.h"

#include <commdlg.h>

#include <cstddef>

#include "common/ConfigFormat.h"
#include "resources/ResourceIds.h"
#include "windows/config/Configuration.h"
#include "windows/javavm/JvmRegistry.h"
#include "windows/javavm/WinLoader.h"
#include "windows/config/Messages.h"
#include "windows/system/Paths.h"
#include "windows/system/Trace.h"
#include "windows/system/WindowText.h"

bool downloadOffered = false;

namespace {

// The structure as the first NT versions know it, without the fields that
// later ones added: up to the template name (76 bytes in 32-bit code).
constexpr DWORD kOpenFileNameSize = offsetof(OPENFILENAMEW, lpTemplateName) + sizeof(OPENFILENAMEW::lpTemplateName);
static_assert(sizeof(void*) != 4 || kOpenFileNameSize == 76, "the 32-bit structure has 76 bytes");

}  // namespace

bool locateJava(HWND choiceDialog) {
    // The wide dialog keeps every character of the configured title.
    static wchar_t file[kPathCapacity];
    file[0] = L'\0';
    OPENFILENAMEW request = {};
    request.lStructSize = kOpenFileNameSize;
    request.hwndOwner = choiceDialog;
    request.lpstrFilter = L"Java EXE\0java.exe\0";
    request.lpstrFile = file;
    request.nMaxFile = kPathCapacity;
    request.lpstrTitle = configWideString(config::kWideLocateTitle);
    request.Flags = OFN_FILEMUSTEXIST;
    // The dialog makes every folder the user browses to the working
    // directory; the launch goes on where it was.
    wchar_t workingDirectory[kPathCapacity];
    const DWORD kept = GetCurrentDirectoryW(kPathCapacity, workingDirectory);
    const BOOL picked = GetOpenFileNameW(&request);
    if (kept > 0 && kept < kPathCapacity) SetCurrentDirectoryW(workingDirectory);
    if (!picked) return false;

    char chosen[kPathCapacity];
    if (!narrowPathFromWide(file, chosen)) return false;
    if (!selectJavaVm(true, chosen, true)) return false;
    recordLocatedJvm(chosen);
    return true;
}

INT_PTR CALLBACK choiceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        centerWindow(dialog);
        setWindowTextWide(dialog, configWideString(config::kWideTitle));
        setDlgItemTextWide(dialog, IDCANCEL, configWideString(config::kWideCancelButton));
        setDlgItemTextWide(dialog, IDC_LOCATE, configWideString(config::kWideLocateButton));
        setDlgItemTextWide(dialog, IDC_DOWNLOAD, configWideString(config::kWideDownloadButton));
        if (downloadOffered) {
            setDlgItemTextWide(dialog, IDC_MESSAGE_TEXT, configWideString(config::kWideChoiceTextDownload));
        } else {
            setDlgItemTextWide(dialog, IDC_MESSAGE_TEXT, configWideString(config::kWideChoiceTextLocate));
            // Hidden and disabled: Enter must not reach a download that is
            // not offered through the default button.
            HWND download = GetDlgItem(dialog, IDC_DOWNLOAD);
            ShowWindow(download, SW_HIDE);
            EnableWindow(download, FALSE);
            SendMessageW(dialog, DM_SETDEFID, IDC_LOCATE, 0);
        }
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_LOCATE:
            // A cancelled or refused choice leaves the dialog open.
            if (locateJava(dialog)) EndDialog(dialog, IDC_LOCATE);
            return FALSE;
        case IDCANCEL:
            trace({"choice: Cancel"});
            endProcess(1);
        case IDC_DOWNLOAD:
            if (!downloadOffered) return FALSE;
            EndDialog(dialog, IDC_DOWNLOAD);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
