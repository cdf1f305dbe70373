// What the grammar's tests share: decoding a value, reading the error, tables of failures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toml/parse/parse.hpp"
#include "toolkit/base/text.hpp"

namespace toml::read::testing_support {

/// The error message of a parse, or "<no error>".
inline std::string errorText(const Outcome& outcome) {
    return outcome.Err ? outcome.Err->Message() : "<no error>";
}

/// Decodes the document "v = <value>\n".
inline Outcome decodeValue(const std::string& value) { return Run("v = " + value + "\n"); }

struct InvalidCase {
    std::string input;
    std::string want;  // the whole message with its position
};

/// Each input, turned into a document by decode, fails with exactly its message.
template <typename Decode>
void expectErrors(const std::vector<InvalidCase>& cases, Decode decode) {
    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(lexloom::Quote(c.input));
        EXPECT_EQ(errorText(decode(c.input)), c.want);
    }
}

}  // namespace toml::read::testing_support
