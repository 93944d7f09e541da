#include "Defaults.h"

std::vector<DefaultText> defaultTexts(const std::string& app) {
    const std::string wizard = app + " Wizard";
    return {
        {1000, false, "Error"},
        {1001, false,
         "No JVM could be found on your system.\nPlease define QUARN_JAVA_HOME\n"
         "to point to an installed JDK or JRE."},
        {1002, false,
         "The JVM found in your path is damaged.\nPlease reinstall or define QUARN_JAVA_HOME\n"
         "to point to an installed JDK or JRE."},
        {1003, false,
         "The %ENV_VAR_NAME% envionment variable does not\npoint to a working JDK or JRE."},
        {1004, false,
         "The JVM found at %DEFINED_PATH% is damaged.\nPlease reinstall or define "
         "QUARN_JAVA_HOME\nto point to an installed JDK or JRE."},
        {1005, false, "The JVM could not be started."},
        {1006, false, "File or directory %FILE_NAME% not found or empty\n"},
        {1007, false, "Wrong Parameter Usage"},
        {1008, false, "The environment variable %ENV_VAR_NAME% has to be defined"},
        {1009, false, "An internal error occured (error code: %ERROR_CODE%)"},
        {1010, false, "Main class not found."},
        {1011, false, "Main method not found."},
        {20001, true, "Downloading the Java(TM) Runtime Environment for the " + wizard + " ..."},
        {20002, true, "Cannot initialize wininet.dll. Please install\nInternet Explorer 3.0 or higher."},
        {20003, true,
         "Error downloading the Java(TM) Runtime Environment.\n"
         "Please check your internet connection and start setup again."},
        {20004, true, "Please choose the file \"java.exe\" of the JRE."},
        {20005, true,
         "The " + app +
             " wizard could not find a Java(TM) Runtime Environment on your system. You can "
             "locate or download a suitable JRE."},
        {20006, true,
         "The " + app +
             " wizard could not find a Java(TM) Runtime Environment on your system. Please "
             "locate a suitable JRE."},
        {20007, true, "Preparing the " + wizard + ", please wait ..."},
        {20008, true, "%.2f MB of %.2f MB (%.1f%%) at %.1f kb/s"},
        {20009, true, "Initializing connection ..."},
        {20010, true, "Download"},
        {20011, true, "Locate"},
        {20012, true, "Cancel"},
        {20013, true, wizard},
        {20014, true,
         "The Java(TM) VM could not be started. Please restart\n"
         "the installation.You may use the parameter \"/manual\"\n"
         "to download or manually select a different VM."},
    };
}
