// Build properties in the text of quarn.toml: `${NAME}` replaced by its
// value before the file is parsed, escaped for the string it stands in.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The text with every `${NAME}` of `properties` replaced (other `${...}`
// stay as they are, and none is replaced in a comment). On a value that
// the string it lands in cannot hold, sets `error` and returns the text
// unchanged.
std::string substituteProperties(const std::string& text,
                                 const std::vector<std::pair<std::string, std::string>>& properties,
                                 std::string& error);
