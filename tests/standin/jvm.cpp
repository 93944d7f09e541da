// Stand-in jvm.dll for tests: no Java runtime exists on the build machines.
//
// Loading it appends its own path to jvm-loaded.log beside it. Its
// JNI_CreateJavaVM returns a VM and a JNIEnv of its own that implement the
// calls the launcher makes, and records each call with its arguments in
// jvm-calls.log beside it (texts as UTF-8). jvm-behaviour.txt beside it
// tells it how to behave, one word a line:
//   fail-create         JNI_CreateJavaVM fails (JNI_ERR)
//   create-result N     JNI_CreateJavaVM returns N (a JNI error code)
//   exit-on-create      JNI_CreateJavaVM ends the process (exit code 0)
//   exit-during-create N  JNI_CreateJavaVM ends the process with code N
//                       through the "exit" hook, as a VM that rejects an
//                       option does
//   vm-says             JNI_CreateJavaVM first prints the text of
//                       standin-vm-output.txt beside it (what a real VM
//                       printed for the same options), line by line through
//                       the "vfprintf" hook, or to standard error without it
//   abort               main writes a crash report where the option
//                       -XX:ErrorFile names it (%p the process id), calls
//                       the "abort" hook and aborts
//   no-class            the main class is not there: FindClass finds only
//                       the library's classes, Class.forName throws, and the
//                       launcher helper says so in java's words ("Error:
//                       Could not find or load main class ...") and ends
//                       the process as System.exit(1)
//   no-method           the main class has no main: GetStaticMethodID finds
//                       nothing for it, and the launcher helper says so in
//                       java's words and ends the process as System.exit(1)
//   no-launcher-helper  the runtime has no sun/launcher/LauncherHelper (nor
//                       java.instrument)
//   javafx-application  the main class extends a JavaFX Application without
//                       a main: the launcher helper returns its FX helper
//                       class, whose main starts the application
//   main-kind KIND      the helper has the fields of release 21 and later
//                       that say which main it found: static, instance,
//                       no-args (static, without arguments) or
//                       instance-no-args
//   no-instrument       the runtime has no sun/instrument/InstrumentationImpl
// The launcher helper's checkAndLoadMain records "checkAndLoadMain MODE
// NAME", InstrumentationImpl.loadAgent "loadAgent PATH".
//   throw               main leaves an exception pending: the one that
//                       standin-exception.txt beside it shows as java.exe
//                       prints it ("Exception in thread "main" ..."), else
//                       an IllegalStateException. The launcher reads it
//                       through Throwable's methods and hands it to the
//                       thread's uncaught-exception handler, which prints
//                       that text to standard error as the default handler
//                       does
//   window              main shows a visible window
//   window-after N      main shows a visible window after N milliseconds
//   minimized           that window starts minimised
//   pump N              main then handles the window's messages for N
//                       milliseconds (activation and restoring are recorded)
//   echo-stdin          main reads a line from standard input and writes
//                       "read: LINE" to standard output and "to stderr" to
//                       standard error
//   sleep N             main sleeps N milliseconds
//   non-daemon-thread   DestroyJavaVM waits 1 s, as for a running thread
//   exit N              main ends the process with exit code N, as
//                       System.exit does: through the "exit" hook option
//                       when the launcher gave one
//   fail-array          NewObjectArray fails
//   fail-string         NewString fails
//   load-library NAME   main loads the library NAME as System.load does
//                       (LoadLibraryW, the default search for what it
//                       imports); a relative NAME is taken against the
//                       working directory. Records "load-library NAME ok" or
//                       "load-library NAME failed ERROR"
//   real-java           main runs the host's Java (QUARN_HOST_JAVA, else
//                       /usr/bin/java) with the class path, options, class
//                       and arguments it was given, translated to host
//                       paths, and ends the process with its exit code
//                       (through the exit hook, as System.exit would)
// JNI_CreateJavaVM also records the working directory ("cwd DIR").
// Options named "exit", "abort" and "vfprintf" are hooks, as for a real VM:
// they are recorded as "hook NAME", not as options.
// Built a second time without the JNI_CreateJavaVM export, and a third time
// (jvm-needs-runtime.dll) importing standin-runtime.dll.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StandinFiles.h"
#include "tests/tools/QuoteArgument.h"
#include "common/Jni.h"

namespace {

HMODULE self = nullptr;

std::string here() { return directoryOf(self); }

void record(const std::string& line) { appendLine(here() + "jvm-calls.log", line); }

bool behaves(const std::string& word, int* number = nullptr) {
    std::ifstream in(here() + "jvm-behaviour.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != word) continue;
        if (number) words >> *number;
        return true;
    }
    return false;
}

// The rest of the line after `word`, or "" without one.
std::string behaviourText(const std::string& word) {
    std::ifstream in(here() + "jvm-behaviour.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, word.size() + 1, word + " ") == 0) return line.substr(word.size() + 1);
    }
    return "";
}

void loadLibraryAsSystemLoad(const std::string& name) {
    std::string path = name;
    if (!(name.size() > 2 && name[1] == ':')) {
        char directory[MAX_PATH];
        GetCurrentDirectoryA(sizeof directory, directory);
        path = std::string(directory) + "\\" + name;
    }
    std::wstring wide(path.begin(), path.end());
    HMODULE library = LoadLibraryW(wide.c_str());
    record("load-library " + name + (library ? std::string(" ok") : " failed " + std::to_string(GetLastError())));
}

std::string utf8(const std::u16string& text) {
    if (text.empty()) return "";
    const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.data());
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

struct Object {};
struct ClassObject : Object {
    std::string name;
};
struct StringObject : Object {
    std::u16string text;
};
struct ArrayObject : Object {
    std::vector<jni::jobject> elements;
};
struct ThrowableObject : Object {
    std::u16string description;  // what toString gives
    std::vector<std::u16string> frames;
    ThrowableObject* cause = nullptr;
};
struct FrameObject : Object {
    std::u16string text;
};
struct ThreadObject : Object {};
struct HandlerObject : Object {};
struct MethodObject {
    std::string name;
    std::string signature;
};

ClassObject mainClass;

jni::ExitHookFunction exitHook = nullptr;
jni::VfprintfHookFunction vfprintfHook = nullptr;
jni::AbortHookFunction abortHook = nullptr;

// How a real VM ends the process for System.exit: the launcher's hook
// first; a hook that returns leaves the end to the VM.
[[noreturn]] void exitLikeSystemExit(int code) {
    if (exitHook) {
        record("exit hook " + std::to_string(code));
        exitHook(code);
    }
    ExitProcess(static_cast<UINT>(code));
}
// Text the VM prints: through the launcher's vfprintf hook when it gave
// one, as a real VM does.
jni::jint callVfprintf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const jni::jint written = vfprintfHook(stderr, format, arguments);
    va_end(arguments);
    return written;
}

void sayAsTheVm(const std::string& text) {
    record("vfprintf " + text.substr(0, text.size() - 1));
    if (vfprintfHook) {
        callVfprintf("%s", text.c_str());
        return;
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

ClassObject stringClass{{}, "java/lang/String"};
ClassObject helperClass{{}, "sun/launcher/LauncherHelper"};
ClassObject fxHelperClass{{}, "sun/launcher/LauncherHelper$FXHelper"};
ClassObject instrumentationClass{{}, "sun/instrument/InstrumentationImpl"};
struct FieldObject {
    bool value;
};
FieldObject isStaticMainField{true}, noArgMainField{false};
ThrowableObject* pendingException = nullptr;
bool exceptionPending = false;
// The text java.exe printed for the thrown exception.
std::string exceptionText;
std::string mainClassName;
std::vector<std::string> vmOptions;

std::string quoted(const std::string& arg) { return quoteArgument(arg, true); }

std::string hostPath(const std::string& windowsPath) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return windowsPath;
    int n = MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, &wide[0], n);
    char* unixName = toUnix(wide.c_str());
    if (!unixName) return windowsPath;
    std::string result = unixName;
    HeapFree(GetProcessHeap(), 0, unixName);
    return result;
}

void copyFileTo(const std::string& path, HANDLE out) {
    std::ifstream in(path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DWORD written = 0;
    if (!data.empty()) WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
}

// Runs the program on the host's Java; the host program's output is
// collected in files and passed on to this process's own output.
[[noreturn]] void runOnHostJava(const ArrayObject& arguments) {
    const char* javaFromEnv = std::getenv("QUARN_HOST_JAVA");
    std::vector<std::string> command = {javaFromEnv && *javaFromEnv ? javaFromEnv : "/usr/bin/java"};
    // Class-path elements become host paths; the shell resolves the drive
    // links, whose names hold a colon, the host's class-path separator.
    std::string elementsForShell;
    const std::string classPathOption = "-Djava.class.path=";
    for (const std::string& option : vmOptions) {
        if (option.compare(0, classPathOption.size(), classPathOption) != 0) {
            command.push_back(option);
            continue;
        }
        std::stringstream elements(option.substr(classPathOption.size()));
        for (std::string element; std::getline(elements, element, ';');) {
            if (element.empty() || element == "\"") continue;
            std::string path = hostPath(element);
            std::string escaped;
            for (char c : path) escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
            elementsForShell += " '" + escaped + "'";
        }
    }
    std::string className = mainClassName;
    for (char& c : className)
        if (c == '/') c = '.';
    command.push_back(className);
    for (jni::jobject element : arguments.elements) command.push_back(utf8(static_cast<StringObject*>(element)->text));

    const std::string base = here() + "host-java";
    const std::string hostBase = hostPath(base);
    // The host program gets the Windows environment: its PATH names no
    // host directories.
    const std::string script = "PATH=/usr/local/bin:/usr/bin:/bin; export PATH; cp=; for e in" + elementsForShell +
                               "; do cp=\"$cp${cp:+:}$(readlink -f \"$e\")\"; done; java=\"$1\"; shift; "
                               "\"$java\" -cp \"$cp\" \"$@\" >'" + hostBase + ".out' 2>'" + hostBase +
                               ".err'; echo $? >'" + hostBase + ".code'";
    std::string line = "/bin/sh -c " + quoted(script) + " sh";
    for (const std::string& word : command) line += " " + quoted(word);
    record("host " + line);
    DeleteFileA((base + ".code").c_str());

    // The command line goes to the host program as UTF-16, so that its
    // arguments arrive in the host's UTF-8 unchanged.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wideLine(static_cast<size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, wideLine.data(), units);
    int code = 1;
    if (CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // The shell writes the exit code last; the end of the host
        // process can be seen before that file is complete.
        for (int attempt = 0; attempt < 3000; ++attempt) {
            std::ifstream codeFile(base + ".code");
            if (codeFile >> code) break;
            code = 1;
            Sleep(20);
        }
        record("host java ended with " + std::to_string(code));
    } else {
        record("host java could not be started");
    }
    copyFileTo(base + ".out", GetStdHandle(STD_OUTPUT_HANDLE));
    copyFileTo(base + ".err", GetStdHandle(STD_ERROR_HANDLE));
    exitLikeSystemExit(code);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) record("window activated");
    if (message == WM_SIZE && wParam == SIZE_RESTORED) record("window restored");
    if (message == WM_SIZE && wParam == SIZE_MINIMIZED) record("window minimized");
    return DefWindowProcA(window, message, wParam, lParam);
}

void pumpMessages(int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void echoStandardInput() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        if (c != '\r') line += c;
    const std::string out = "read: " + line + "\r\n";
    const char err[] = "to stderr\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), err, sizeof err - 1, &written, nullptr);
    record("read " + line);
}

void showWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = self;
    windowClass.lpszClassName = "StandinApplicationWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("StandinApplicationWindow", "Stand-in application", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                10, 10, 200, 100, nullptr, nullptr, self, nullptr);
    if (window && behaves("minimized")) ShowWindow(window, SW_MINIMIZE);
    record(window ? "window shown" : "window failed");
}

// The classes the launcher looks up to describe an exception.
ClassObject libraryClasses[] = {{{}, "java/lang/Object"},
                                {{}, "java/lang/Throwable"},
                                {{}, "java/lang/Thread"},
                                {{}, "java/lang/Thread$UncaughtExceptionHandler"},
                                {{}, "java/lang/Class"},
                                {{}, "java/lang/ClassLoader"}};

// A lookup that fails leaves an exception pending, as in a real VM.
ThrowableObject lookupFailure;

jni::jclass QUARN_JNICALL findClass(jni::Env*, const char* name) {
    record(std::string("FindClass ") + name);
    const std::string wanted = name;
    if (wanted == "java/lang/String") return &stringClass;
    for (ClassObject& known : libraryClasses)
        if (known.name == wanted) return &known;
    const bool helper = !behaves("no-launcher-helper");
    if (helper && wanted == helperClass.name) return &helperClass;
    if (helper && !behaves("no-instrument") && wanted == instrumentationClass.name) return &instrumentationClass;
    if (behaves("no-class") || wanted.compare(0, 4, "sun/") == 0) {
        pendingException = &lookupFailure;
        exceptionPending = true;
        return nullptr;
    }
    mainClassName = name;
    mainClass.name = name;
    return &mainClass;
}

MethodObject* methodNamed(const std::string& name, const std::string& signature = "") {
    static std::vector<MethodObject*> methods;
    for (MethodObject* method : methods)
        if (method->name == name && method->signature == signature) return method;
    methods.push_back(new MethodObject{name, signature});
    return methods.back();
}

bool isMainClass(jni::jclass type) { return type == &mainClass || type == &fxHelperClass; }

jni::jmethodID QUARN_JNICALL getStaticMethodID(jni::Env*, jni::jclass type, const char* name, const char* signature) {
    record(std::string("GetStaticMethodID ") + static_cast<ClassObject*>(type)->name + " " + name + " " + signature);
    if (isMainClass(type) && behaves("no-method")) return nullptr;
    return methodNamed(name, isMainClass(type) ? signature : "");
}

jni::jmethodID QUARN_JNICALL getMethodID(jni::Env*, jni::jclass type, const char* name, const char* signature) {
    record(std::string("GetMethodID ") + static_cast<ClassObject*>(type)->name + " " + name + " " + signature);
    return methodNamed(name, isMainClass(type) ? signature : "");
}

// What the helper's fields say for `main-kind KIND`; false without it.
bool mainKindFields() {
    const std::string kind = behaviourText("main-kind");
    if (kind.empty()) return false;
    isStaticMainField.value = kind == "static" || kind == "no-args";
    noArgMainField.value = kind == "no-args" || kind == "instance-no-args";
    return true;
}

jni::jfieldID QUARN_JNICALL getStaticFieldID(jni::Env*, jni::jclass type, const char* name, const char* signature) {
    record(std::string("GetStaticFieldID ") + static_cast<ClassObject*>(type)->name + " " + name + " " + signature);
    if (type == &helperClass && mainKindFields()) {
        if (std::string(name) == "isStaticMain") return &isStaticMainField;
        if (std::string(name) == "noArgMain") return &noArgMainField;
    }
    pendingException = &lookupFailure;
    exceptionPending = true;
    return nullptr;
}

jni::jboolean QUARN_JNICALL getStaticBooleanField(jni::Env*, jni::jclass, jni::jfieldID field) {
    return static_cast<FieldObject*>(field)->value ? 1 : 0;
}

jni::jobject newObject(jni::Env*, jni::jclass type, jni::jmethodID, ...) {
    record("NewObject " + static_cast<ClassObject*>(type)->name);
    return new Object;
}

std::u16string utf16(const std::string& text) {
    if (text.empty()) return u"";
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), reinterpret_cast<wchar_t*>(&out[0]), n);
    return out;
}

// The exception as java.exe printed it: its first line names the thread,
// then "\tat" lines, "Caused by: " and "\t... N more".
ThrowableObject* parseException(const std::string& text) {
    ThrowableObject* first = nullptr;
    ThrowableObject* current = nullptr;
    std::istringstream lines(text);
    const std::string threadPrefix = "Exception in thread \"main\" ";
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string description;
        if (line.compare(0, threadPrefix.size(), threadPrefix) == 0)
            description = line.substr(threadPrefix.size());
        else if (line.compare(0, 11, "Caused by: ") == 0)
            description = line.substr(11);
        if (!description.empty()) {
            auto* next = new ThrowableObject;
            next->description = utf16(description);
            (current ? current->cause : first) = next;
            current = next;
        } else if (current && line.compare(0, 4, "\tat ") == 0) {
            current->frames.push_back(utf16(line.substr(4)));
        }
    }
    return first;
}

jni::jobject callObjectMethod(jni::Env*, jni::jobject target, jni::jmethodID method, ...) {
    const std::string& name = static_cast<MethodObject*>(method)->name;
    record("CallObjectMethod " + name);
    if (name == "toString") {
        auto* text = new StringObject;
        bool isThrowable = false;
        if (ThrowableObject* thrown = pendingException)
            for (ThrowableObject* t = thrown; t; t = t->cause)
                if (t == target) isThrowable = true;
        text->text = isThrowable ? static_cast<ThrowableObject*>(target)->description
                                 : static_cast<FrameObject*>(target)->text;
        return text;
    }
    if (name == "getStackTrace") {
        auto* array = new ArrayObject;
        for (const std::u16string& frame : static_cast<ThrowableObject*>(target)->frames)
            array->elements.push_back(new FrameObject{{}, frame});
        return array;
    }
    if (name == "getCause") return static_cast<ThrowableObject*>(target)->cause;
    if (name == "getUncaughtExceptionHandler") return new HandlerObject;
    return nullptr;
}

void sayAsJava(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The launcher helper's checkAndLoadMain: the main class, or its refusal
// in java's words and the end of the process as System.exit(1).
jni::jclass checkAndLoadMain(int mode, const std::string& name) {
    record("checkAndLoadMain " + std::to_string(mode) + " " + name);
    if (behaves("no-class")) {
        sayAsJava("Error: Could not find or load main class " + name + "\r\nCaused by: " +
                  "java.lang.ClassNotFoundException: " + name + "\r\n");
        exitLikeSystemExit(1);
    }
    if (behaves("no-method")) {
        sayAsJava("Error: Main method not found in class " + name + ", please define the main method as:\r\n"
                  "   public static void main(String[] args)\r\n"
                  "or a JavaFX application class must extend javafx.application.Application\r\n");
        exitLikeSystemExit(1);
    }
    std::string internal = name;
    for (char& c : internal)
        if (c == '.') c = '/';
    mainClassName = internal;
    mainClass.name = internal;
    return behaves("javafx-application") ? &fxHelperClass : &mainClass;
}

jni::jobject callStaticObjectMethod(jni::Env*, jni::jclass, jni::jmethodID method, ...) {
    const std::string& name = static_cast<MethodObject*>(method)->name;
    record("CallStaticObjectMethod " + name);
    va_list arguments;
    va_start(arguments, method);
    jni::jobject result = nullptr;
    if (name == "currentThread") {
        result = new ThreadObject;
    } else if (name == "getSystemClassLoader") {
        result = new Object;
    } else if (name == "forName") {
        const std::string className = utf8(static_cast<StringObject*>(va_arg(arguments, jni::jobject))->text);
        record("forName " + className);
        if (behaves("no-class")) {
            pendingException = &lookupFailure;
            exceptionPending = true;
        } else {
            result = &mainClass;
        }
    } else if (name == "checkAndLoadMain") {
        va_arg(arguments, int);
        const int mode = va_arg(arguments, int);
        result = checkAndLoadMain(mode, utf8(static_cast<StringObject*>(va_arg(arguments, jni::jobject))->text));
    }
    va_end(arguments);
    return result;
}

void runMain(jni::jclass type, jni::jmethodID method, ArrayObject* array, const char* how);

// The default handler prints the exception to standard error.
void callVoidMethod(jni::Env*, jni::jobject, jni::jmethodID method, ...) {
    auto* called = static_cast<MethodObject*>(method);
    record("CallVoidMethod " + called->name);
    if (called->name == "main") {
        va_list arguments;
        va_start(arguments, method);
        ArrayObject* array =
            called->signature == "()V" ? nullptr : static_cast<ArrayObject*>(va_arg(arguments, jni::jobject));
        va_end(arguments);
        runMain(&mainClass, method, array, "CallVoidMethod");
        return;
    }
    if (called->name != "uncaughtException") return;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), exceptionText.data(), static_cast<DWORD>(exceptionText.size()),
              &written, nullptr);
}

void QUARN_JNICALL exceptionClear(jni::Env*) {
    record("ExceptionClear");
    exceptionPending = false;
}

jni::jboolean QUARN_JNICALL exceptionCheck(jni::Env*) { return exceptionPending ? 1 : 0; }

void QUARN_JNICALL deleteLocalRef(jni::Env*, jni::jobject) {}

jni::jclass QUARN_JNICALL getObjectClass(jni::Env*, jni::jobject) { return &libraryClasses[0]; }

jni::jsize QUARN_JNICALL getStringLength(jni::Env*, jni::jstring text) {
    return static_cast<jni::jsize>(static_cast<StringObject*>(text)->text.size());
}

void QUARN_JNICALL getStringRegion(jni::Env*, jni::jstring text, jni::jsize start, jni::jsize length,
                                   jni::jchar* into) {
    const std::u16string& units = static_cast<StringObject*>(text)->text;
    for (jni::jsize i = 0; i < length; ++i) into[i] = units.at(static_cast<size_t>(start + i));
}

jni::jsize QUARN_JNICALL getArrayLength(jni::Env*, jni::jarray array) {
    return static_cast<jni::jsize>(static_cast<ArrayObject*>(array)->elements.size());
}

jni::jobject QUARN_JNICALL getObjectArrayElement(jni::Env*, jni::jobjectArray array, jni::jsize index) {
    return static_cast<ArrayObject*>(array)->elements.at(static_cast<size_t>(index));
}

// A crash as a real VM has one: the report written where -XX:ErrorFile
// says, the abort hook called, then the process aborted.
[[noreturn]] void crash() {
    std::string path;
    const std::string prefix = "-XX:ErrorFile=";
    for (const std::string& option : vmOptions)
        if (option.compare(0, prefix.size(), prefix) == 0) path = option.substr(prefix.size());
    const std::string pid = std::to_string(GetCurrentProcessId());
    for (size_t at; (at = path.find("%p")) != std::string::npos;) path.replace(at, 2, pid);
    if (!path.empty()) {
        std::ofstream report(path, std::ios::binary);
        report << "# A fatal error has been detected by the stand-in Java Runtime Environment\n";
    }
    record("crash report " + utf8OfCodePage(path));
    if (abortHook) {
        record("abort hook");
        abortHook();
    }
    std::abort();
}

jni::jstring QUARN_JNICALL newString(jni::Env*, const jni::jchar* units, jni::jsize length) {
    auto* text = new StringObject;
    text->text.assign(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length));
    std::string hex;
    char unit[8];
    for (jni::jsize i = 0; i < length; ++i) {
        std::snprintf(unit, sizeof unit, "%s%04x", i ? " " : "", units[i]);
        hex += unit;
    }
    record("NewString " + std::to_string(length) + " [" + hex + "] " + utf8(text->text));
    if (behaves("fail-string")) return nullptr;
    return text;
}

jni::jobjectArray QUARN_JNICALL newObjectArray(jni::Env*, jni::jsize length, jni::jclass type, jni::jobject) {
    record("NewObjectArray " + std::to_string(length) + " " + static_cast<ClassObject*>(type)->name);
    if (behaves("fail-array")) return nullptr;
    auto* array = new ArrayObject;
    array->elements.resize(static_cast<size_t>(length));
    return array;
}

void QUARN_JNICALL setObjectArrayElement(jni::Env*, jni::jobjectArray array, jni::jsize index, jni::jobject value) {
    record("SetObjectArrayElement " + std::to_string(index));
    static_cast<ArrayObject*>(array)->elements.at(static_cast<size_t>(index)) = value;
}

void callStaticVoidMethod(jni::Env*, jni::jclass type, jni::jmethodID method, ...) {
    auto* called = static_cast<MethodObject*>(method);
    va_list arguments;
    va_start(arguments, method);
    jni::jobject first = called->signature == "()V" ? nullptr : va_arg(arguments, jni::jobject);
    va_end(arguments);
    if (called->name == "loadAgent") {
        record("loadAgent " + utf8(static_cast<StringObject*>(first)->text));
        return;
    }
    runMain(type, method, static_cast<ArrayObject*>(first), "CallStaticVoidMethod");
}

void runMain(jni::jclass type, jni::jmethodID method, ArrayObject* array, const char* how) {
    const bool withoutArguments = static_cast<MethodObject*>(method)->signature == "()V";
    std::string line = std::string(how) + " " + static_cast<ClassObject*>(type)->name + " " +
                       (withoutArguments ? std::string("without arguments")
                        : array          ? std::to_string(array->elements.size())
                                         : std::string("null"));
    record(line);
    if (array)
        for (size_t i = 0; i < array->elements.size(); ++i)
            record("main arg " + std::to_string(i) + " " + utf8(static_cast<StringObject*>(array->elements[i])->text));
    const std::string library = behaviourText("load-library");
    if (!library.empty()) loadLibraryAsSystemLoad(library);
    if (behaves("real-java") && array) runOnHostJava(*array);
    if (behaves("window")) showWindow();
    int delay = 0;
    if (behaves("window-after", &delay)) {
        Sleep(static_cast<DWORD>(delay));
        showWindow();
    }
    if (behaves("echo-stdin")) echoStandardInput();
    if (behaves("pump", &delay)) pumpMessages(delay);
    if (behaves("sleep", &delay)) Sleep(static_cast<DWORD>(delay));
    int code = 0;
    if (behaves("exit", &code)) exitLikeSystemExit(code);
    if (behaves("abort")) crash();
    if (behaves("throw")) {
        std::ifstream in(here() + "standin-exception.txt", std::ios::binary);
        exceptionText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (exceptionText.empty())
            exceptionText = "Exception in thread \"main\" java.lang.IllegalStateException: stand-in failure\r\n"
                            "\tat com.example.Main.main(Main.java:3)\r\n";
        pendingException = parseException(exceptionText);
        exceptionPending = true;
    }
}

jni::jthrowable QUARN_JNICALL exceptionOccurred(jni::Env*) {
    record(std::string("ExceptionOccurred ") + (exceptionPending ? "yes" : "no"));
    return exceptionPending ? pendingException : nullptr;
}

void QUARN_JNICALL exceptionDescribe(jni::Env*) {
    record("ExceptionDescribe");
    const char text[] = "Exception in thread \"main\" java.lang.IllegalStateException: stand-in failure\r\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, sizeof text - 1, &written, nullptr);
}

jni::jint QUARN_JNICALL destroyJavaVm(jni::VM*) {
    if (behaves("non-daemon-thread")) {
        record("DestroyJavaVM waiting for a non-daemon thread");
        Sleep(1000);
    }
    record("DestroyJavaVM returns");
    return 0;
}

void* envTable[jni::kEnvTableSize];
void* vmTable[jni::kVmTableSize];
jni::Env env = {envTable};
jni::VM vm = {vmTable};

}  // namespace

#ifdef STANDIN_NEEDS_RUNTIME
extern "C" __declspec(dllimport) int standinRuntimeProbe();
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
#ifdef STANDIN_NEEDS_RUNTIME
        if (standinRuntimeProbe() != 42) return FALSE;
#endif
        self = instance;
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(instance, path, sizeof path);
        appendLine(directoryOf(instance) + "jvm-loaded.log", std::string(path, length));
    }
    return TRUE;
}

#ifndef STANDIN_WITHOUT_CREATE
extern "C" __declspec(dllexport) jni::jint QUARN_JNICALL JNI_CreateJavaVM(jni::VM** vmOut, jni::Env** envOut,
                                                                          jni::JavaVMInitArgs* arguments) {
    char header[96];
    std::snprintf(header, sizeof header, "JNI_CreateJavaVM version=0x%08x nOptions=%d ignoreUnrecognized=%d",
                  static_cast<unsigned>(arguments->version), static_cast<int>(arguments->nOptions),
                  static_cast<int>(arguments->ignoreUnrecognized));
    record(header);
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof directory, directory);
    record("cwd " + utf8OfCodePage(directory));
    vmOptions.clear();
    exitHook = nullptr;
    vfprintfHook = nullptr;
    abortHook = nullptr;
    for (jni::jint i = 0; i < arguments->nOptions; ++i) {
        const std::string option = arguments->options[i].optionString;
        if (option == "exit" || option == "abort" || option == "vfprintf") {
            record("hook " + option);
            void* hook = arguments->options[i].extraInfo;
            if (option == "exit") exitHook = reinterpret_cast<jni::ExitHookFunction>(hook);
            if (option == "abort") abortHook = reinterpret_cast<jni::AbortHookFunction>(hook);
            if (option == "vfprintf") vfprintfHook = reinterpret_cast<jni::VfprintfHookFunction>(hook);
            continue;
        }
        vmOptions.push_back(option);
        record("option " + utf8OfCodePage(option));
    }
    if (behaves("vm-says")) {
        std::ifstream in(here() + "standin-vm-output.txt", std::ios::binary);
        for (std::string line; std::getline(in, line);) sayAsTheVm(line + "\n");
    }
    int result = 0;
    if (behaves("create-result", &result)) return result;
    if (behaves("fail-create")) return -1;
    if (behaves("exit-on-create")) ExitProcess(0);
    if (behaves("exit-during-create", &result)) exitLikeSystemExit(result);
    envTable[jni::kFindClass] = reinterpret_cast<void*>(findClass);
    envTable[jni::kExceptionOccurred] = reinterpret_cast<void*>(exceptionOccurred);
    envTable[jni::kExceptionDescribe] = reinterpret_cast<void*>(exceptionDescribe);
    envTable[jni::kGetStaticMethodID] = reinterpret_cast<void*>(getStaticMethodID);
    envTable[jni::kCallStaticVoidMethod] = reinterpret_cast<void*>(callStaticVoidMethod);
    envTable[jni::kNewString] = reinterpret_cast<void*>(newString);
    envTable[jni::kNewObjectArray] = reinterpret_cast<void*>(newObjectArray);
    envTable[jni::kSetObjectArrayElement] = reinterpret_cast<void*>(setObjectArrayElement);
    envTable[jni::kExceptionClear] = reinterpret_cast<void*>(exceptionClear);
    envTable[jni::kExceptionCheck] = reinterpret_cast<void*>(exceptionCheck);
    envTable[jni::kDeleteLocalRef] = reinterpret_cast<void*>(deleteLocalRef);
    envTable[jni::kGetObjectClass] = reinterpret_cast<void*>(getObjectClass);
    envTable[jni::kGetMethodID] = reinterpret_cast<void*>(getMethodID);
    envTable[jni::kCallObjectMethod] = reinterpret_cast<void*>(callObjectMethod);
    envTable[jni::kCallVoidMethod] = reinterpret_cast<void*>(callVoidMethod);
    envTable[jni::kCallStaticObjectMethod] = reinterpret_cast<void*>(callStaticObjectMethod);
    envTable[jni::kGetStringLength] = reinterpret_cast<void*>(getStringLength);
    envTable[jni::kGetStringRegion] = reinterpret_cast<void*>(getStringRegion);
    envTable[jni::kGetArrayLength] = reinterpret_cast<void*>(getArrayLength);
    envTable[jni::kGetObjectArrayElement] = reinterpret_cast<void*>(getObjectArrayElement);
    envTable[jni::kGetStaticFieldID] = reinterpret_cast<void*>(getStaticFieldID);
    envTable[jni::kGetStaticBooleanField] = reinterpret_cast<void*>(getStaticBooleanField);
    envTable[jni::kNewObject] = reinterpret_cast<void*>(newObject);
    vmTable[jni::kDestroyJavaVM] = reinterpret_cast<void*>(destroyJavaVm);
    *vmOut = &vm;
    *envOut = &env;
    return jni::kOk;
}
#else
extern "C" __declspec(dllexport) jni::jint QUARN_JNICALL JNI_GetDefaultJavaVMInitArgs(void*) { return -1; }
#endif
