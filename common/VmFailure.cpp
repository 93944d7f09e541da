/*
 * Builds the user-facing texts for a failed VM start: the JNI result name, the detail line with a
 * tail of the VM's output, and a shortened exception account. The two line helpers serve
 * vmStartFailureDetail: startOfLastLines picks where the shown tail begins, and appendLines copies
 * that tail with Windows line ends.
 */
#include "VmFailure.h"

#include <cstring>

#include "ArgumentText.h"
#include "MessageText.h"

namespace {

struct NamedResult {
    int code;
    const char* text;
};

// The names and descriptions of jni.h.
constexpr NamedResult kJniResults[] = {
    {-1, "JNI_ERR (-1): unknown error"},
    {-2, "JNI_EDETACHED (-2): thread detached from the VM"},
    {-3, "JNI_EVERSION (-3): JNI version error"},
    {-4, "JNI_ENOMEM (-4): not enough memory"},
    {-5, "JNI_EEXIST (-5): VM already created"},
    {-6, "JNI_EINVAL (-6): invalid arguments"},
};

// Where the last `lines` lines of `text` begin (trailing line ends are not
// a line of their own).
size_t startOfLastLines(const char* text, size_t length, size_t lines) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    // Walks back counting line feeds and stops just after the lines-th one. For example,
    // "a\nb\nc\n" with 2 lines gives offset 2, the start of "b". When the text has fewer lines,
    // the result is 0, the whole text.
    size_t at = length;
    while (at > 0) {
        if (text[at - 1] == '\n' && --lines == 0) break;
        --at;
    }
    return at;
}

// Appends `text` with every line end as CR LF and no trailing line end.
void appendLines(NarrowText& out, const char* text, size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    for (size_t i = 0; i < length; ++i) {
        // CRs are dropped and each LF becomes CR LF, so LF and CR LF input come out the same.
        if (text[i] == '\r') continue;
        if (text[i] == '\n')
            appendTo(out, "\r\n");
        else
            appendTo(out, text + i, 1);
    }
}

}  // namespace

NarrowText jniResultText(int result) {
    for (const NamedResult& named : kJniResults)
        if (named.code == result) return NarrowText(named.text);
    // A code the table does not name, such as -9, gives "JNI error -9".
    char text[32] = "JNI error ";
    appendDecimal(text, sizeof text, result);
    return NarrowText(text);
}

const char* maximumHeapOption(const char* const* options, size_t count) {
    const char* found = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (options[i] && std::strncmp(options[i], "-Xmx", 4) == 0) found = options[i];
    return found;
}

NarrowText vmStartFailureDetail(int result, bool exited, const char* heapOption, const char* vmOutput) {
    NarrowText detail;
    if (exited) {
        char text[64] = "The VM ended during its start: exit code ";
        appendDecimal(text, sizeof text, result);
        appendTo(detail, text);
    } else {
        appendTo(detail, "JNI_CreateJavaVM: ");
        appendTo(detail, jniResultText(result).c_str());
        // -4 is JNI_ENOMEM, the only result to which the heap option is added.
        if (result == -4 && heapOption) {
            appendTo(detail, " for ");
            appendTo(detail, heapOption);
        }
    }
    const size_t length = vmOutput ? std::strlen(vmOutput) : 0;
    const size_t start = startOfLastLines(vmOutput ? vmOutput : "", length, kShownVmOutputLines);
    if (start < length) {
        appendTo(detail, "\r\n");
        // The ellipsis marks that earlier lines of output were left out.
        if (start > 0) appendTo(detail, "...\r\n");
        appendLines(detail, vmOutput + start, length - start);
    }
    return detail;
}

WideText exceptionSummary(const char16_t* account) {
    WideText out;
    size_t kept = 0;
    size_t length = 0;
    const size_t total = account ? BasicText<char16_t>::lengthOf(account) : 0;
    size_t lines = 0;
    // The first line and the stack lines right after it.
    while (length < total && lines <= kShownStackLines) {
        size_t end = length;
        while (end < total && account[end] != u'\n') ++end;
        kept = end;
        length = end < total ? end + 1 : end;
        ++lines;
    }
    while (kept > 0 && (account[kept - 1] == u'\r' || account[kept - 1] == u'\n')) --kept;
    out.assign(account ? account : u"", kept);
    // The marker is added only when text remains after the kept lines; a null or empty account
    // yields an empty result.
    if (length < total) appendTo(out, u"\n\t...");
    return out;
}
