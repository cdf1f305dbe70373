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

/// A document read and parsed, with what a message about it needs: its text and, when it
/// does not parse, the tree placed before the error.
struct Parsed {
    toml::ParseResult Result;
    /// The tree as it stood at the error; null when the document parsed.
    const toml::ast::Table* Partial = nullptr;

private:
    friend Parsed ParseText(std::string_view text);
    std::shared_ptr<toml::ast::Arena> partialArena;
};

/// Parses text, keeping the partial tree of an invalid document for its message.
Parsed ParseText(std::string_view text);

/// Where an earlier definition of the key of a redefinition error stands in the partial
/// tree; none for other errors, or when the key was defined inside the value being read.
std::optional<toml::ast::Position> FirstDefinition(const toml::ParseError& err,
                                                   const toml::ast::Table& partial,
                                                   std::string_view text);

/// The whole message for an invalid document named name: "name:3:8: message", the line with
/// a caret, and for a redefinition the line of the first definition.
std::string DescribeError(std::string_view name, std::string_view text, const Parsed& parsed,
                          Colour colour);

}  // namespace tessel::cmd
