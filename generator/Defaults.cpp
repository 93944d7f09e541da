/*
 * Builds the full list of default launcher texts, each with an id, a wide flag and UTF-8 text. The
 * wording depends on the configured application name, the Java version bounds and the product
 * kind. defaultTexts first picks the forms of the name, then builds the texts every launcher
 * shares, then appends seven wide texts whose wording differs between a setup wizard and an
 * application. Placeholders such as %FOLDER%, and the printf format of the download progress, are
 * kept verbatim in the text.
 */
#include "Defaults.h"

namespace {

// "Java 11 or newer", "Java 1.4 to 1.8", "Java 17 or older", or any Java.
std::string requiredJava(const DefaultTextContext& context) {
    const std::string& minimum = context.minimumVersion;
    const std::string& maximum = context.maximumVersion;
    // Equal bounds name a single version: minimum and maximum "11" give "Java 11", while "1.4" and
    // "1.8" give "Java 1.4 to 1.8".
    if (!minimum.empty() && !maximum.empty())
        return minimum == maximum ? "Java " + minimum : "Java " + minimum + " to " + maximum;
    if (!minimum.empty()) return "Java " + minimum + " or newer";
    if (!maximum.empty()) return "Java " + maximum + " or older";
    return "a Java runtime";
}

// The variable the launcher reads for its product kind, as advice.
std::string variableAdvice(char productKind) {
    // Only product kinds 'e' and 'i' have a variable to name. Any other kind gets no advice, so
    // the message simply reads "Please install it.".
    const char* variable = productKind == 'e' ? "QUARN_JAVA_HOME" : productKind == 'i' ? "OSTRALINE_JAVA_HOME" : nullptr;
    if (!variable) return "";
    // Begins with a comma and a line break so that it reads as the tail of "Please install it" or
    // "Please reinstall it".
    return std::string(", or define ") + variable + "\nto point to an installed JDK or JRE";
}

std::vector<DefaultText> installerTexts(const std::string& app, const std::string& required) {
    // Setup texts call the program "<app> Wizard", and that is also its window title (id 20013).
    const std::string wizard = app + " Wizard";
    return {
        {20001, true, "Downloading the Java(TM) Runtime Environment for the " + wizard + " ..."},
        {20003, true,
         "Error downloading the Java(TM) Runtime Environment.\n"
         "Please check your internet connection and start setup again."},
        {20005, true,
         "The " + app + " wizard could not find " + required +
             " on your system. You can locate or download a suitable JRE."},
        {20006, true, "The " + app + " wizard could not find " + required + " on your system. Please locate a suitable JRE."},
        {20007, true, "Preparing the " + wizard + ", please wait ..."},
        {20013, true, wizard},
        {20014, true,
         "The Java(TM) VM could not be started. Please restart\n"
         "the installation. You may use the parameter \"/manual\"\n"
         "to download or manually select a different VM."},
    };
}

// `app` is the name within a sentence, `App` at its start.
std::vector<DefaultText> applicationTexts(const std::string& app, const std::string& App, const std::string& title,
                                          const std::string& required) {
    // Uses the same seven ids as installerTexts, so exactly one of the two sets is appended.
    return {
        {20001, true, "Downloading a Java runtime for " + app + " ..."},
        {20003, true,
         "Error downloading the Java runtime.\n"
         "Please check your internet connection and start " + app + " again."},
        {20005, true,
         App + " needs " + required + ", and none was found on this computer. You can locate or download one."},
        {20006, true, App + " needs " + required + ", and none was found on this computer. Please locate one."},
        {20007, true, "Starting " + app + ", please wait ..."},
        {20013, true, title},
        {20014, true,
         "The Java VM could not be started. Please start\n" + app +
             " again. You may use the parameter \"/manual\"\n"
             "to download or select a different Java."},
    };
}

}  // namespace

std::vector<DefaultText> defaultTexts(const DefaultTextContext& context) {
    const bool named = !context.applicationName.empty();
    const std::string required = requiredJava(context);
    const std::string advice = variableAdvice(context.productKind);
    std::string app, App, title;
    // An installer uses the configured name, or the default name, in every position. Its title
    // comes from installerTexts, so `title` stays empty.
    if (context.installer) {
        app = App = named ? context.applicationName : kDefaultApplicationName;
    } else {
        // Without a configured name, an application is spoken of generically: lower-case inside a
        // sentence and capitalised at its start.
        app = named ? context.applicationName : "this application";
        App = named ? context.applicationName : "This application";
        title = named ? context.applicationName : "Java application";
    }
    // Ids 1000 to 1011 are narrow texts and the 2000x ids are wide, matching the key tables. In id
    // 20008, once the text is formatted printf-style, "%%" becomes one percent sign.
    std::vector<DefaultText> texts = {
        {1000, false, "Error"},
        {1001, false, "No suitable Java could be found on this computer:\n" + App + " needs " + required + ".\n" +
                          "Please install it" + advice + "."},
        {1002, false, "The Java found in your PATH is damaged.\nPlease reinstall it" + advice + "."},
        {1003, false, "The %ENV_VAR_NAME% environment variable does not\npoint to a working JDK or JRE."},
        {1004, false, "The Java at %DEFINED_PATH% is damaged.\nPlease reinstall it" + advice + "."},
        {1005, false, "The JVM could not be started."},
        {1006, false, "File or directory %FILE_NAME% not found or empty\n"},
        {1007, false, "Wrong Parameter Usage"},
        {1008, false, "The environment variable %ENV_VAR_NAME% has to be defined"},
        {1009, false, "An internal error occurred (error code: %ERROR_CODE%)"},
        {1010, false, "Main class not found."},
        {1011, false, "Main method not found."},
        {20002, true,
         "Cannot initialize wininet.dll, the internet component of Windows.\n"
         "It is missing or damaged on this computer."},
        {20004, true, "Please choose the file \"java.exe\" of the JRE."},
        {20008, true, "%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
        {20009, true, "Initializing connection ..."},
        {20010, true, "Download"},
        {20011, true, "Locate"},
        {20012, true, "Cancel"},
        {20015, true, "This Java cannot run " + app + ":\n%JAVA_PATH%\n\n%REASON%"},
        {20016, true, "It is built for another processor; this launcher runs %NEEDED_BITS% Java only."},
        {20017, true, "Its version is %JAVA_VERSION%, and " + app + " needs " + required + "."},
        {20018, true, "It has no javaw.exe beside its java.exe."},
        {20019, true, "It did not report a Java version: it is damaged, or not a Java program."},
        {20020, true,
         "The temporary folder cannot be used:\n%FOLDER%\n%REASON%\n\nPlease make sure that the folder the TEMP "
         "variable names exists, can be written to and has free space, then start " + app + " again."},
        {20021, true,
         App + " cannot run from this folder:\n%FOLDER%\n\nIts name has characters that Java cannot be given on "
               "this computer, and Windows keeps no short name for it. Please move " + app +
             " to a folder whose name has only Latin letters, such as C:\\Apps."},
        {20022, true,
         App + " stopped because of an error it did not handle:\n\n%EXCEPTION%\n\nPlease send this text (Ctrl+C "
               "copies it) to the support of " + app + "."},
        {20023, true,
         "The Java VM crashed and wrote a report:\n%FILE%\n\nPlease send this file to the support of " + app + "."},
    };
    // The temporary vector lives through the loop, so its strings can be moved out. The variant
    // texts end up after the shared ones, so the list is not in id order.
    for (DefaultText& text : context.installer ? installerTexts(app, required) : applicationTexts(app, App, title, required))
        texts.push_back(std::move(text));
    return texts;
}
