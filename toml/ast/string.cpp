/*
 * Renders values and tables as display text by giving the shared tree walker a style of its own.
 * The walker orders keys, nests containers and batches the output, while the functions here write
 * a scalar or the key before a member. String and the stream operators both run through
 * WriteString and differ in where its pieces go.
 */
#include "toml/ast/string.hpp"

#include "toml/ast/tessel.hpp"
#include "toolkit/base/text.hpp"

namespace toml::ast {

namespace {

// The walker opens tables and arrays itself, so the default case is left with the four date and
// time types. Room reserves the longest possible text and Commit keeps what was written.
void scalar(detail::Output& out, const Value& v) {
    switch (v.Type()) {
        case ValueType::String:
            out.Append(lexloom::Quote(v.StringData()));
            break;
        case ValueType::Integer:
            out.Commit(detail::writeInteger(out.Room(detail::IntegerMax), v.IntegerData()));
            break;
        case ValueType::Float:
            out.Commit(lexloom::FloatChars(out.Room(lexloom::FloatCharsMax), v.FloatData()));
            break;
        case ValueType::Bool:
            out.Append(v.BoolData() ? "true" : "false");
            break;
        default:
            out.Commit(
                detail::writeDateTime(out.Room(detail::DateTimeMax), v.Type(), v.DateTimeData()));
    }
}

void member(detail::Output& out, std::string_view key) {
    out.Append(lexloom::Quote(key));
    out.Append(": ");
}

// Both array kinds get plain brackets; the walker writes table braces itself.
constexpr detail::TreeStyle textStyle{scalar, member, "[", "]", "[", "]"};

}  // namespace

bool WriteString(const Value& value, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, value, textStyle);
}

bool WriteString(const Table& table, const Write& write) {
    detail::Output out(write);
    return detail::writeTree(out, table, textStyle);
}

std::string String(const Value& value) {
    return detail::collect([&value](const Write& w) { return WriteString(value, w); });
}

std::string String(const Table& table) {
    return detail::collect([&table](const Write& w) { return WriteString(table, w); });
}

namespace {

// Holds os by reference, so it must not outlive the stream. A failed stream returns false, which
// ends the walk early.
Write toStream(std::ostream& os) {
    return [&os](std::string_view piece) {
        os.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        return static_cast<bool>(os);
    };
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Value& value) {
    WriteString(value, toStream(os));
    return os;
}

std::ostream& operator<<(std::ostream& os, const Table& table) {
    WriteString(table, toStream(os));
    return os;
}

}  // namespace toml::ast
