/*
 * Writes the text of a Windows application manifest for the launcher from its manifest settings.
 * Two checks tell which values an execution level and a DPI awareness may take; buildManifest
 * always writes the assembly identity and a dependency on version 6 of the common controls for the
 * target machine, then the sections each non-empty setting asks for.
 */
#include "Manifest.h"

#include "common/PeHeader.h"

// Exact, case-sensitive list; any other text is refused.
bool isExecutionLevel(const std::string& text) {
    return text == "asInvoker" || text == "highestAvailable" || text == "requireAdministrator";
}

bool isDpiAwareness(const std::string& text) {
    return text == "unaware" || text == "system" || text == "perMonitor" || text == "perMonitorV2";
}

std::string buildManifest(const ManifestSettings& settings, uint16_t machine) {
    // Any machine other than AMD64 is written as X86.
    const std::string processor = machine == pe::kMachineAmd64 ? "amd64" : "X86";
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
        "  <assemblyIdentity type=\"win32\" name=\"river\" version=\"1.0.0.0\" processorArchitecture=\"" +
        processor +
        "\"/>\n"
        "  <dependency>\n"
        "    <dependentAssembly>\n"
        "      <assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"\n"
        "                        processorArchitecture=\"" +
        processor +
        "\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\"/>\n"
        "    </dependentAssembly>\n"
        "  </dependency>\n";
    // An empty level leaves the section out; the text is inserted as it stands.
    if (!settings.executionLevel.empty())
        text +=
            "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
            "    <security>\n"
            "      <requestedPrivileges>\n"
            "        <requestedExecutionLevel level=\"" +
            settings.executionLevel +
            "\" uiAccess=\"false\"/>\n"
            "      </requestedPrivileges>\n"
            "    </security>\n"
            "  </trustInfo>\n";
    std::string windowsSettings;
    if (!settings.dpiAwareness.empty()) {
        // dpiAware is what older systems read; dpiAwareness (a list, the
        // first known value wins) is read from Windows 10 1607 on.
        const std::string& level = settings.dpiAwareness;
        // For example perMonitorV2 gives dpiAware "true/pm" and dpiAwareness
        // "permonitorv2,permonitor"; any value other than the first three is treated as
        // perMonitorV2.
        const std::string legacy = level == "unaware" ? "false" : level == "system" ? "true" : "true/pm";
        const std::string modern = level == "unaware"      ? "unaware"
                                   : level == "system"     ? "system"
                                   : level == "perMonitor" ? "permonitor"
                                                           : "permonitorv2,permonitor";
        windowsSettings +=
            "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">" + legacy +
            "</dpiAware>\n"
            "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">" + modern +
            "</dpiAwareness>\n";
    }
    // Read from Windows 10 1903 on: the process's ANSI code page becomes
    // UTF-8, so every narrow text (paths, the VM's options) holds every
    // character. Older systems ignore it.
    if (!settings.activeCodePage.empty())
        windowsSettings += "      <activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">" +
                           settings.activeCodePage + "</activeCodePage>\n";
    // The application element appears only when at least one setting produced text.
    if (!windowsSettings.empty())
        text += "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n"
                "    <windowsSettings>\n" +
                windowsSettings +
                "    </windowsSettings>\n"
                "  </application>\n";
    return text + "</assembly>\n";
}
