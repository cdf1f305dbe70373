// The TOML parser's carrier of the document; every parse handler is one of its operations.
// Internal to toml/parse.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toml/ast/ast.hpp"
#include "toml/parse/grammar.hpp"
#include "toolkit/parse/api.hpp"
#include "toolkit/tokenize/result.hpp"

namespace toml::read {

using lexloom::parse::API;

/// The parts of one key being read: their text one after the other, and where each ends.
/// Kept from key to key, so that reading a key allocates nothing once keys of its size have
/// been seen.
struct KeyScratch {
    std::string text;
    std::vector<size_t> ends;
    std::vector<std::string_view> parts;
    // Parts longer than a piece, built in the document's arena instead of text (where they
    // stand as empty parts), so that the table keeps them without a copy: by index.
    std::vector<std::pair<size_t, std::string_view>> outside;

    void clear() {
        text.clear();
        ends.clear();
        outside.clear();
    }
    /// Adds one part.
    void add(std::string_view part) {
        text.append(part);
        ends.push_back(text.size());
    }
    /// Moves the last part, a bare one, out to builder, which goes on with it.
    void moveLastOut(ast::TextBuilder& builder) {
        const size_t begin = ends.size() < 2 ? 0 : ends[ends.size() - 2];
        const size_t size = text.size() - begin;
        char* room = builder.Room(size);
        std::copy_n(text.data() + begin, size, room);
        builder.Wrote(room + size);
        text.resize(begin);
        ends.back() = begin;
    }
    /// Places the part that builder holds as the last part.
    void finishLastOut(ast::TextBuilder& builder) {
        outside.emplace_back(ends.size() - 1, builder.Finish()->StringData());
    }
    /// Adds the parts that runes hold, up to the key's end (= or ]): each run of bare-key runes
    /// is a part, and so is the text between two quotes, taken as it stands (the scans take
    /// no escapes); dots and blanks only separate them.
    void addParts(lexloom::tokenize::RuneView runes);
    /// The parts read, as views; valid until the next key is read into this scratch.
    ast::KeyView view() {
        parts.resize(ends.size());
        size_t begin = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            parts[i] = std::string_view(text.data() + begin, ends[i] - begin);
            begin = ends[i];
        }
        for (const auto& [index, part] : outside) parts[index] = part;
        return ast::KeyView(parts);
    }
};

/// Told, by byte offsets into the input, where the parts of a document stand while the parse
/// reads them: what a lossless tree is built from. Each call follows the parts it covers, so
/// the values of an array or an inline table come before the array or the table.
class Observer {
public:
    virtual ~Observer() = default;
    Observer() = default;
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    /// A value from begin up to end; an inline table's end may take the blanks behind it.
    virtual void Value(int64_t begin, int64_t end) = 0;
    /// A key/value pair whose key starts at begin, after the event of its value; end is the end
    /// of its line (the line end included) at document level, or -1 inside an inline table.
    virtual void Pair(int64_t begin, int64_t end, ast::KeyView key) = 0;
    /// A [table] or [[array of tables]] header from begin up to the end of its line; its
    /// brackets and key end before close, with only blanks between.
    virtual void Header(int64_t begin, int64_t close, int64_t end, ast::KeyView key,
                        bool arrayOfTables) = 0;
};

/// Carries the document being built through the parse handlers.
class parser {
public:
    explicit parser(std::shared_ptr<ast::Arena> arena) : doc(ast::NewDocument(std::move(arena))) {}

    ast::Document doc;
    int depth = 0;  // nesting of arrays and inline tables around the value being read
    // One scratch per nesting level, shared with the parsers of inline tables: a key waits
    // for its value, whose own keys are one level deeper.
    std::shared_ptr<std::deque<KeyScratch>> keyScratch;
    // Told where the parts stand, when set; itemByte is where the document item being read
    // starts, kept only then.
    Observer* observer = nullptr;
    int64_t itemByte = 0;
    // The model's refusal that ended the parse, kept by the parser of the document; the
    // parsers of inline tables point outermost at it.
    std::optional<ast::PlacementError> placement;
    parser* outermost = nullptr;

    /// Ends the parse with the model's refusal err, its message at the current place.
    void refuse(API& p, ast::PlacementError err) {
        p.Error("%s", err.Message());
        (outermost != nullptr ? outermost : this)->placement = std::move(err);
    }

    /// The scratch for a key read at the current depth, emptied.
    KeyScratch& scratch() {
        if (!keyScratch) keyScratch = std::make_shared<std::deque<KeyScratch>>();
        const auto level = static_cast<size_t>(depth);
        while (keyScratch->size() <= level) keyScratch->emplace_back();
        KeyScratch& s = (*keyScratch)[level];
        s.clear();
        return s;
    }

    // Document loop (document.cpp).
    void startDocument(API& p);
    // Runs longer than a piece (document.cpp). skipBlankRun takes the blanks that stand here,
    // any number, in pieces; takeLongBlankRun does so only when at least a whole piece of them
    // stands here, the sign that the run stopped a handler that takes at most a piece. Both
    // say whether they took any.
    bool skipBlankRun(API& p);
    bool takeLongBlankRun(API& p);
    // The rest of a comment whose first piece, a whole one, was taken.
    void takeRestOfComment(API& p);
    // The line end after a pair or a header, with blanks and a comment before it, of any
    // length. False when none stands there; it then took nothing unless a run of blanks
    // longer than a piece came first.
    bool acceptLineEnd(API& p);

    // Keys and key/value pairs (keyvaluepair.cpp). parseKey reads a key part by part, then its
    // end; false, with the error set, when either is missing.
    bool parseKey(API& p, KeyScratch& key, grammar::KeyEnd end);
    bool readKeyPart(API& p, KeyScratch& key);
    // A key and its =: in one match when the key is in its common form, else part by part.
    bool parseKeyAndAssignment(API& p, KeyScratch& key);
    void startKeyValuePair(API& p);
    // The value and line end of a pair whose key and = were read; the pair starts at at.
    void finishKeyValuePair(API& p, KeyScratch& key, ast::Position at);

    // Table headers (value_table.cpp).
    void startTable(API& p);
    void startPlainTable(API& p, ast::Position at);
    void startArrayOfTables(API& p, ast::Position at);
    // The line end of a header whose key and closing brackets were read, then the table.
    void finishTable(API& p, KeyScratch& key, ast::Position at, bool arrayOfTables);

    // Values (value.cpp, value_array.cpp, value_boolean.cpp, value_table.cpp).
    // parseValue records where the value starts; readValue dispatches to the readers, and
    // moves at past blanks that a long run left before the value.
    std::pair<ast::Value*, bool> parseValue(API& p);
    std::pair<ast::Value*, bool> readValue(API& p, ast::Position& at);
    // parseValue's way when an observer is told where the value stands.
    std::pair<ast::Value*, bool> parseObservedValue(API& p);
    std::pair<ast::Value*, bool> parseBoolean(API& p, lexloom::rune first);
    std::pair<ast::Value*, bool> parseArray(API& p);
    std::pair<ast::Value*, bool> parseInlineTable(API& p);
    // Counts one more level of arrays and inline tables; false, with the error set, beyond
    // MaxNestingDepth. The caller lowers depth again when the level ends.
    bool enterNesting(API& p);
    std::pair<ast::Value*, bool> readArray(API& p);
    std::pair<ast::Value*, bool> readInlineTable(API& p);

    // Strings (value_string.cpp). parseString writes the text straight into the document's
    // arena. The readers of quoted key parts start after the opening quote and add the part to
    // key; false, with the error set, when the part is malformed.
    std::pair<ast::Value*, bool> parseString(API& p);
    bool readBasicKeyPart(API& p, KeyScratch& key);
    bool readLiteralKeyPart(API& p, KeyScratch& key);

    // Numbers, and dates and times (value_number.cpp, value_datetime.cpp): one scan reads
    // either; first is the value's first rune, which chooses the expectation on failure.
    std::pair<ast::Value*, bool> parseNumberOrDateTime(API& p, lexloom::rune first);
    std::pair<ast::Value*, bool> readPrefixedInteger(API& p, lexloom::tokenize::RuneView runes);
    std::pair<ast::Value*, bool> readDateTime(API& p, lexloom::tokenize::RuneView runes);
};

/// Parses one TOML document, telling observer (when not null) where its parts stand.
struct Outcome;
Outcome Run(lexloom::read::Buffer input, Observer* observer);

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

}  // namespace toml::read
