// The TOML parser: turns an input into a document tree or a positioned error. Builds on
// toolkit/parse and toml/ast.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "toml/ast/ast.hpp"
#include "toolkit/base/error.hpp"
#include "toolkit/read/read.hpp"

namespace toml::parse {

/// What a parse gives: the root table (holding whatever was placed before an error) and the
/// error, if any. The arena owns the tree.
struct Outcome {
    std::shared_ptr<ast::Arena> arena;
    ast::Table* Root = nullptr;
    std::optional<lexloom::Error> Err;
};

/// Parses one TOML document.
Outcome Run(lexloom::read::Buffer input);

/// Parses one TOML document from any input kind that read::New accepts.
template <typename Input>
Outcome Run(Input&& input) {
    return Run(lexloom::read::New(std::forward<Input>(input)));
}

/// Arrays and inline tables nest at most this deep; deeper input is a parse error.
inline constexpr int MaxNestingDepth = 512;

}  // namespace toml::parse
