/*
 * Finds the known key name nearest to a mistyped one by a case-insensitive edit distance and
 * offers it as a hint when it is close enough. It also gathers the launch and text key tables,
 * once, into one list of named keys, with the text keys under the "texts" table.
 */
#include "ConfigKeys.h"

#include <algorithm>

#include "PackConfig.h"

namespace {

// Edits (insertions, deletions, substitutions) between two key names,
// ignoring case, so that "mainclass" is one step from nothing.
size_t editDistance(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // Keeps a single row of the edit table. `diagonal` holds the previous row's value at
            // j-1. Letters are compared after lowering, so "Main" against "main" costs 0.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string suggestion(const std::string& key, const std::vector<std::string>& known, const std::string& prefix) {
    const std::string* best = nullptr;
    size_t bestDistance = 0;
    for (const std::string& name : known) {
        const size_t distance = editDistance(key, name);
        // The strict comparison keeps the first of equally near names.
        if (!best || distance < bestDistance) {
            best = &name;
            bestDistance = distance;
        }
    }
    // Near enough means at most max(2, length/4) edits, so an 8-letter key allows 2 and a
    // 12-letter key allows 3. An empty `known` yields "".
    if (!best || bestDistance > std::max<size_t>(2, key.size() / 4)) return "";
    return "; did you mean '" + prefix + *best + "'?";
}

const std::vector<NamedKeyInfo>& namedKeys() {
    // Built on the first call and shared after that.
    static const std::vector<NamedKeyInfo> keys = [] {
        std::vector<NamedKeyInfo> all;
        for (const KeyRule& k : kLaunchKeys) all.push_back({"", k.name, k.id, k.wide});
        for (const KeyRule& k : kTextKeys) all.push_back({"texts", k.name, k.id, k.wide});
        return all;
    }();
    return keys;
}

std::string didYouMean(const std::string& name, const std::vector<std::string>& known) {
    return suggestion(name, known, "");
}
