// The main section of a jar's manifest (META-INF/MANIFEST.MF): what
// quarn-pack reads from the application's main jar, as java -jar reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>


struct JarManifest {
    // The main section's attributes in file order, continuation lines
    // joined; names as written.
    std::vector<std::pair<std::string, std::string>> attributes;

    // The value of an attribute (names compare without case), or null.
    const std::string* find(const std::string& name) const;
};

// The main section of a manifest's text: lines end with CR LF, LF or CR; a
// line that starts with one blank continues the one before; the section
// ends at the first empty line.
JarManifest parseManifest(const std::string& text);

// Finds and reads the manifest of a jar file (stored or deflated; zip64
// too). Returns "" and fills `manifest`, or says why not, as a predicate of
// the jar ("is not a zip file ..."); a jar without a manifest gives "" and
// an empty manifest.
std::string readJarManifest(const std::string& path, JarManifest& manifest);
