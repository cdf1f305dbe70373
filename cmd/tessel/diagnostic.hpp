// The messages of the tessel command for documents that do not parse: the place and the
// message, then the source line with a caret under the column, the way compilers show them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "toml/ast/ast.hpp"
#include "toml/parse/parse.hpp"

namespace tessel::cmd {

/// Whether messages carry terminal colours.
enum class Colour { Off, On };

/// A document read and parsed: the document, or the error a message about it is made of.
struct Parsed {
    toml::ParseResult Result;
};

/// Parses text.
Parsed ParseText(std::string_view text);

/// Where the key, table or array of tables that a redefinition error names was first
/// defined; none for other errors.
std::optional<toml::ast::Position> FirstDefinition(const toml::ParseError& err);

/// The whole message for an invalid document named name: "name:3:8: message", the line with
/// a caret, and for a redefinition the line of the first definition.
std::string DescribeError(std::string_view name, std::string_view text, const Parsed& parsed,
                          Colour colour);

}  // namespace tessel::cmd
