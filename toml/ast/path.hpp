// Reading a path of keys and indexes ("servers[1].port", "site.'host name'"), shared by the
// views and the lossless editor so that both take exactly the same paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toml::ast::detail {

/// One step of a path: a key of a table, or an index of an array.
struct PathStep {
    bool isIndex = false;
    size_t index = 0;
    std::string key;
};

/// The steps of path: keys bare or quoted as in TOML, joined by dots, indexes in brackets,
/// blanks allowed between steps; none when the text breaks those rules (the empty text too).
std::optional<std::vector<PathStep>> ReadPath(std::string_view path);

}  // namespace toml::ast::detail
