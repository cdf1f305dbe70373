// The TOML parser: turns an input into a document tree or a positioned error. Builds on
// toolkit/parse and toml/ast.
#pragma once

#include <cstddef>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "toml/ast/access.hpp"
#include "toml/ast/ast.hpp"
#include "toml/ast/convert.hpp"
#include "toml/ast/value.hpp"
#include "toolkit/base/error.hpp"
#include "toolkit/read/read.hpp"

namespace toml::read {

/// What a parse gives: the root table (holding whatever was placed before an error) and the
/// error, if any. The arena owns the tree.
struct Outcome {
    std::shared_ptr<ast::Arena> arena;
    ast::Table* Root = nullptr;
    std::optional<lexloom::Error> Err;
    /// The model's refusal behind Err, when Err is a placement the document refused: its key
    /// path and the first definition it conflicts with; its message is Err's without the place.
    std::optional<ast::PlacementError> Placement;
};

/// Parses one TOML document.
Outcome Run(lexloom::read::Buffer input);

/// Parses one TOML document read from a stream. A stream that is failed before the read, or
/// that fails during it (whatever its exception mask), gives an error that says how far it
/// got: "cannot read the input stream: read error after 12 bytes". The stream's exception
/// mask is restored afterwards without throwing.
Outcome Run(std::istream& input);

/// Parses one TOML document from any other input kind that read::New accepts.
template <typename Input>
requires(!std::is_base_of_v<std::istream, std::remove_cvref_t<Input>>) Outcome Run(Input&& input) {
    return Run(lexloom::read::New(std::forward<Input>(input)));
}

/// Arrays and inline tables nest at most this deep; deeper input is a parse error.
inline constexpr int MaxNestingDepth = 512;

/// Why a document could not be had: its text is not valid TOML, or it could not be read.
struct ParseError {
    /// NotParsed is the error of a default-constructed result, which holds no document.
    enum class Kinds { InvalidDocument, ReadFailure, NotParsed };
    Kinds Kind = Kinds::InvalidDocument;
    /// What went wrong, without the position: "unexpected input (expected a value)", or for
    /// a read failure "cannot open config.toml: No such file or directory".
    std::string Message;
    /// Where parsing stood, counted from one; both 0 at the start of the file and for a read
    /// failure.
    uint32_t Line = 0;
    uint32_t Column = 0;
    /// The message with its position, as the decoder prints it: "... at line 3, column 8",
    /// "... at start of file"; for a read failure the message alone.
    std::string Text;
    /// For a key, table or array of tables placed where the document holds something already,
    /// the key path of the message, part by part: from the root, or inside an inline table
    /// from that table. None for every other error.
    std::optional<std::vector<std::string>> KeyPath;
    /// Where what the error conflicts with was defined: the existing key's value, table or
    /// array of tables (for an array item of another type, the array's first item). None for
    /// other errors.
    std::optional<ast::Position> FirstDefined;
    /// The file ParseFile was given, for either kind of error; empty from Parse.
    std::filesystem::path File;
};

/// A parsed document, or the error that prevented it.
class ParseResult {
public:
    /// True when the document was parsed.
    explicit operator bool() const { return !error_; }
    bool Ok() const { return !error_; }
    /// The error; null when the document was parsed.
    const ParseError* Error() const { return error_ ? &*error_ : nullptr; }

    /// The root table as a view; an empty view when parsing failed.
    ast::View Root() const { return ast::View(root_); }
    /// Same as Root()[key].
    ast::View operator[](std::string_view key) const { return Root()[key]; }
    /// Same as Root().At(path).
    ast::View At(std::string_view path) const { return Root().At(path); }
    /// The root table; null when parsing failed.
    const ast::Table* Table() const { return root_ != nullptr ? root_->TableData() : nullptr; }
    /// The document as an owning table that the program may change, in document order; an
    /// empty table when parsing failed.
    toml::Table ToTable() const {
        return root_ != nullptr ? toml::ToTable(*root_->TableData()) : toml::Table();
    }

    /// A result holding the outcome of Run: its document, or its error.
    static ParseResult FromOutcome(Outcome outcome);
    /// A result holding a read failure.
    static ParseResult FromReadFailure(const std::string& message);

private:
    friend ParseResult ParseFile(const std::filesystem::path& path, std::size_t maxBytes);

    std::shared_ptr<ast::Arena> arena_;  // owns the tree
    const ast::Value* root_ = nullptr;
    std::optional<ParseError> error_ = ParseError{.Kind = ParseError::Kinds::NotParsed,
                                                  .Message = "no document: nothing was parsed",
                                                  .Text = "no document: nothing was parsed",
                                                  .KeyPath = {},
                                                  .FirstDefined = {},
                                                  .File = {}};
};

/// Parses a TOML document held in text.
ParseResult Parse(std::string_view text);
/// Parses a TOML document read from in; a stream that is already failed, or that fails while
/// it is read, gives a read failure that says so, also when its exception mask asks for
/// exceptions (the mask is restored afterwards without throwing).
ParseResult Parse(std::istream& in);
/// The most bytes ParseFile reads unless told otherwise: far more than any configuration, and
/// a bound on what a runaway file can cost.
inline constexpr std::size_t MaxFileSize = std::size_t{256} << 20;

/// Parses the TOML document in the regular file at path. A file that cannot be opened or
/// read, that is not a regular file (a directory, a device such as /dev/zero, a pipe), that
/// holds more than maxBytes or whose path holds a NUL byte gives a read failure naming the
/// path and the reason. Every error carries path in its File.
ParseResult ParseFile(const std::filesystem::path& path, std::size_t maxBytes = MaxFileSize);

}  // namespace toml::read

namespace toml {
using ast::AccessError;
using ast::LocalDate;
using ast::LocalDateTime;
using ast::LocalTime;
using ast::OffsetDateTime;
using ast::View;
using ast::ViewEntry;
using ast::ViewIterator;
using read::Parse;
using read::ParseError;
using read::ParseFile;
using read::ParseResult;
}  // namespace toml
