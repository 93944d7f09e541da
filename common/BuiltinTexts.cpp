/*
 * Supplies the launcher's default wording for each message, title and button id and writes it into
 * a ConfigStore wherever the store's text is empty. builtinText looks an id up by linear search
 * through the table. fillMissingTexts walks the table in order, and each row's wide flag picks
 * which of the store's two maps is tested and written. Narrow rows gain CR LF line breaks; wide
 * rows are widened byte by byte to UTF-16, which is exact because every built-in text is ASCII.
 */
#include "BuiltinTexts.h"

#include "ConfigFormat.h"

namespace {

// One table row: the id, whether that id is kept in the store's wide map, and its text written
// with LF line breaks.
struct BuiltinText {
    MessageId id;
    bool wide;
    const char* text;
};

// What the generator writes for an application without a name or bounds.
constexpr BuiltinText kBuiltinTexts[] = {
    {config::kErrorTitle, false, "Error"},
    {config::kMsgNoJvm, false,
     "No suitable Java could be found on this computer:\nThis application needs a Java runtime.\nPlease install it."},
    {config::kMsgPathJvmDamaged, false, "The Java found in your PATH is damaged.\nPlease reinstall it."},
    {config::kMsgEnvJvmDamaged, false,
     "The %ENV_VAR_NAME% environment variable does not\npoint to a working JDK or JRE."},
    {config::kMsgDefinedJvmDamaged, false, "The Java at %DEFINED_PATH% is damaged.\nPlease reinstall it."},
    {config::kMsgJvmNotStarted, false, "The JVM could not be started."},
    {config::kMsgFileNotFound, false, "File or directory %FILE_NAME% not found or empty"},
    {config::kMsgWrongParameterUsage, false, "Wrong Parameter Usage"},
    {config::kMsgEnvVarUndefined, false, "The environment variable %ENV_VAR_NAME% has to be defined"},
    {config::kMsgInternalError, false, "An internal error occurred (error code: %ERROR_CODE%)"},
    {config::kMsgMainClassNotFound, false, "Main class not found."},
    {config::kMsgMainMethodNotFound, false, "Main method not found."},
    {config::kWideDownloadText, true, "Downloading a Java runtime for this application ..."},
    {config::kWideMsgWininet, true,
     "Cannot initialize wininet.dll, the internet component of Windows.\nIt is missing or damaged on this computer."},
    {config::kWideMsgDownloadFailed, true,
     "Error downloading the Java runtime.\nPlease check your internet connection and start this application again."},
    {config::kWideLocateTitle, true, "Please choose the file \"java.exe\" of the JRE."},
    {config::kWideChoiceTextDownload, true,
     "This application needs a Java runtime, and none was found on this computer. You can locate or download one."},
    {config::kWideChoiceTextLocate, true,
     "This application needs a Java runtime, and none was found on this computer. Please locate one."},
    {config::kWideProgressText, true, "Starting this application, please wait ..."},
    {config::kWideDownloadProgressFormat, true, "%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
    {config::kWideConnectingText, true, "Initializing connection ..."},
    {config::kWideDownloadButton, true, "Download"},
    {config::kWideLocateButton, true, "Locate"},
    {config::kWideCancelButton, true, "Cancel"},
    {config::kWideTitle, true, "Java application"},
    {config::kWideMsgNoWindow, true,
     "The Java VM could not be started. Please start\nthis application again. You may use the parameter "
     "\"/manual\"\nto download or select a different Java."},
    {config::kWideJavaRefused, true, "This Java cannot run this application:\n%JAVA_PATH%\n\n%REASON%"},
    {config::kWideRefusedOtherProcessor, true,
     "It is built for another processor; this launcher runs %NEEDED_BITS% Java only."},
    {config::kWideRefusedVersion, true, "Its version is %JAVA_VERSION%, and this application needs another version."},
    {config::kWideRefusedNoJavaw, true, "It has no javaw.exe beside its java.exe."},
    {config::kWideRefusedNotAProgram, true, "It did not report a Java version: it is damaged, or not a Java program."},
    {config::kWideTempFolderUnusable, true,
     "The temporary folder cannot be used:\n%FOLDER%\n%REASON%\n\nPlease make sure that the folder the TEMP variable "
     "names exists, can be written to and has free space, then start this application again."},
    {config::kWideLauncherFolderUnusable, true,
     "This application cannot run from this folder:\n%FOLDER%\n\nIts name has characters that Java cannot be given "
     "on this computer, and Windows keeps no short name for it. Please move this application to a folder whose name "
     "has only Latin letters, such as C:\\Apps."},
    {config::kWideMainException, true,
     "This application stopped because of an error it did not handle:\n\n%EXCEPTION%\n\nPlease send this text "
     "(Ctrl+C copies it) to the application's support."},
    {config::kWideVmCrashed, true,
     "The Java VM crashed and wrote a report:\n%FILE%\n\nPlease send this file to the application's support."},
};

// Narrow messages break lines with CR LF, as the generator writes them;
// wide texts with LF.
NarrowText withCarriageReturns(const char* text) {
    // The first pass counts the output size, two bytes for each LF and one for any other byte:
    // "a\nb" gives 4, then written as a, CR, LF, b.
    size_t length = 0;
    for (const char* at = text; *at; ++at) length += *at == '\n' ? 2 : 1;
    NarrowText out;
    // If the resize fails, out is returned without the copy.
    if (!out.resize(length)) return out;
    size_t at = 0;
    for (const char* from = text; *from; ++from) {
        // CR goes in before the LF, which is then written like any other byte.
        if (*from == '\n') out.data()[at++] = '\r';
        out.data()[at++] = *from;
    }
    return out;
}

}  // namespace

// The first row with the id wins; ids absent from the table give nullptr. The text returned keeps
// its LF breaks, unlike the CR LF form that fillMissingTexts stores for narrow ids.
const char* builtinText(MessageId id) {
    for (const BuiltinText& entry : kBuiltinTexts)
        if (entry.id == id) return entry.text;
    return nullptr;
}

void fillMissingTexts(ConfigStore& store) {
    for (const BuiltinText& entry : kBuiltinTexts) {
        // A text counts as missing when its first character is the terminator, so an entry that is
        // present but empty gets filled as well.
        const bool missing = entry.wide ? store.wide(entry.id)[0] == 0 : store.narrow(entry.id)[0] == '\0';
        // Texts the configuration does set are never overwritten.
        if (!missing) continue;
        if (!entry.wide) {
            // Narrow messages are stored with CR LF breaks, matching what the generator writes.
            store.setNarrow(entry.id, withCarriageReturns(entry.text));
            continue;
        }
        WideText wide;
        // A failed allocation skips only this entry, which stays empty, and the loop goes on with
        // the rest.
        if (!wide.resize(NarrowText::lengthOf(entry.text))) continue;
        // Each byte becomes one char16_t through unsigned char, so the value is zero-extended
        // rather than sign-extended.
        for (size_t i = 0; i < wide.size(); ++i) wide.data()[i] = static_cast<unsigned char>(entry.text[i]);
        store.setWide(entry.id, std::move(wide));
    }
}
