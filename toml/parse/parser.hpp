// The TOML parser's carrier of the document; every parse handler is one of its operations.
// Internal to toml/parse.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/ast/ast.hpp"
#include "toolkit/parse/api.hpp"
#include "toolkit/tokenize/result.hpp"

namespace toml::parse {

using lexloom::parse::API;

/// Carries the document being built through the parse handlers.
class parser {
public:
    explicit parser(std::shared_ptr<ast::Arena> arena) : doc(ast::NewDocument(std::move(arena))) {}

    ast::Document doc;
    int depth = 0;  // nesting of arrays and inline tables around the value being read

    // Document loop (document.cpp).
    void startDocument(API& p);

    // Keys and key/value pairs (keyvaluepair.cpp). parseKey reads key parts in a loop.
    bool parseKey(API& p, ast::Key& key);
    void startKeyValuePair(API& p);
    void startAssignment(API& p);

    // Table headers (value_table.cpp).
    void startTable(API& p);
    void startPlainTable(API& p, ast::Position at);
    void startArrayOfTables(API& p, ast::Position at);

    // Values (value.cpp, value_array.cpp, value_boolean.cpp, value_table.cpp).
    // parseValue records where the value starts; readValue dispatches to the readers.
    std::pair<ast::Value*, bool> parseValue(API& p);
    std::pair<ast::Value*, bool> readValue(API& p);
    std::pair<ast::Value*, bool> parseBoolean(API& p);
    std::pair<ast::Value*, bool> parseArray(API& p);
    std::pair<ast::Value*, bool> parseInlineTable(API& p);
    // Counts one more level of arrays and inline tables; false, with the error set, beyond
    // MaxNestingDepth. The caller lowers depth again when the level ends.
    bool enterNesting(API& p);
    std::pair<ast::Value*, bool> readArray(API& p);
    std::pair<ast::Value*, bool> readInlineTable(API& p);

    // Strings (value_string.cpp).
    std::pair<ast::Value*, bool> parseString(API& p);
    std::pair<std::string, bool> parseBasicString(std::string_view name, API& p);
    std::pair<std::string, bool> parseLiteralString(std::string_view name, API& p);
    std::pair<std::string, bool> parseMultiLineBasicString(API& p);
    std::pair<std::string, bool> parseMultiLineLiteralString(API& p);

    // Numbers (value_number.cpp).
    std::pair<ast::Value*, bool> parseNumber(API& p);
    std::pair<ast::Value*, bool> parseIntegerStartingWithZero(API& p);

    // Dates and times (value_datetime.cpp).
    std::pair<ast::Value*, bool> parseDateTime(API& p);
};

/// A parser around a new document; inline tables pass the enclosing parse's arena.
inline parser newParser(std::shared_ptr<ast::Arena> arena = nullptr) {
    return parser(std::move(arena));
}

/// The model's position of a cursor: counted from one, capped at the largest 32-bit count.
inline ast::Position positionOf(const lexloom::tokenize::Cursor& cursor) {
    auto count = [](int64_t zeroBased) {
        return static_cast<uint32_t>(std::min<int64_t>(zeroBased + 1, UINT32_MAX));
    };
    return {count(cursor.Line), count(cursor.Column)};
}

/// Appends the character of the escape that p's last result holds; false after an error.
bool appendEscapedRune(API& p, std::string& sb);

/// The ValueType carried by the first token of a date/time match.
ast::ValueType getDateTimeValueType(const std::vector<lexloom::tokenize::Token>& tokens);

/// The text of a date/time match, its value, and an error naming the out-of-range field.
struct DateTimeReading {
    std::string input;
    ast::DateTime value;
    std::optional<lexloom::Error> err;
};
DateTimeReading getDateTimeValue(const std::vector<lexloom::tokenize::Token>& tokens);

}  // namespace toml::parse
