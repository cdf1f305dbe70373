// What the handler library's tests share: running a handler as callers do and checking rows
// of input, match, text matched and cursor after.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"

namespace lexloom::tokenize::handlertest {

// What a handler left behind when run the way callers run it: on a fresh child of a root,
// merged only on success.
struct Outcome {
    bool ok = false;
    std::string text;   // the root's runes
    int64_t after = 0;  // the root's cursor, in runes
    std::vector<Token> tokens;
};

inline Outcome run(const Handler& h, const std::string& input) {
    API t = NewAPI(input);
    API ch = t.Fork();
    const bool ok = h(ch);
    if (ok) ch.Merge();
    return {ok, t.Result().String(), t.Result().Cursor().Rune, t.Result().Tokens()};
}

// One handler row: input, match or not, text matched, cursor after (runes). A failed row
// expects the root untouched: empty text, cursor 0.
struct Case {
    Handler h;
    std::string input;
    bool ok;
    std::string text;
    int64_t after;
};

inline void checkCases(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(Sprintf("row %d, input %q", static_cast<int64_t>(i), c.input));
        const Outcome r = run(c.h, c.input);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.after, c.after);
    }
}

inline std::vector<rune> runesOf(std::string_view s) { return DecodeRunes(s); }

}  // namespace lexloom::tokenize::handlertest
