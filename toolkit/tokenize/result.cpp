#include "toolkit/tokenize/result.hpp"

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

std::string Token::String() const {
    std::string typeText = Type ? Type.Text() : "";
    std::string valueText = Value ? Sprintf(", value = (%T)%v", Value, Value) : "";
    return Sprintf("%v(%q%s)", typeText, EncodeRunes(Runes.data(), Runes.size()), valueText);
}

namespace {
[[noreturn]] void indexPanic(std::string_view name, int64_t idx, size_t size, Caller caller) {
    callerPanic(name, "tokenize.Result.{name}(): index %d out of range [0, %d) at {caller}", caller,
                {idx, static_cast<int64_t>(size)});
}
}  // namespace

rune Result::Rune(int64_t idx, const char* file, int line) const {
    if (idx < 0 || static_cast<size_t>(idx) >= runes.size())
        indexPanic("Rune", idx, runes.size(), {file, line});
    return runes[static_cast<size_t>(idx)];
}

std::string Result::String() const { return EncodeRunes(runes.data(), runes.size()); }

void Result::SetRunes(std::initializer_list<Any> items, const char* file, int line) {
    ClearRunes();
    addRunes("SetRunes", items, {file, line});
}

void Result::addRunes(std::string_view name, std::initializer_list<Any> items, Caller caller) {
    for (const Any& item : items) {
        switch (item.kind()) {
            case Kind::String: {
                std::string_view s = item.String();
                while (!s.empty()) {
                    int size = 0;
                    runes.push_back(DecodeRune(s, size));
                    s.remove_prefix(static_cast<size_t>(size));
                }
                break;
            }
            case Kind::Runes:
                runes.insert(runes.end(), item.Runes().begin(), item.Runes().end());
                break;
            case Kind::Int32:
                runes.push_back(static_cast<rune>(item.Int()));
                break;
            default:
                callerPanic(name,
                            "tokenize.Result.{name}(): unsupported type '%T' used at {caller}",
                            caller, {item});
        }
    }
}

const Token& Result::Token(int64_t idx, const char* file, int line) const {
    if (idx < 0 || static_cast<size_t>(idx) >= tokens.size())
        indexPanic("Token", idx, tokens.size(), {file, line});
    return tokens[static_cast<size_t>(idx)];
}

const Any& Result::Value(int64_t idx, const char* file, int line) const {
    if (idx < 0 || static_cast<size_t>(idx) >= tokens.size())
        indexPanic("Value", idx, tokens.size(), {file, line});
    return tokens[static_cast<size_t>(idx)].Value;
}

void Result::AddTokens(std::initializer_list<tokenize::Token> items) {
    tokens.insert(tokens.end(), items.begin(), items.end());
}

}  // namespace lexloom::tokenize
