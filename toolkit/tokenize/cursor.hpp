// The input position of a tokenizer node as byte, rune, line and column counts from zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/base/any.hpp"

namespace lexloom::tokenize {

/// A position in the input; lines end only at a line feed.
struct Cursor {
    int64_t Byte = 0;
    int64_t Rune = 0;
    int64_t Column = 0;
    int64_t Line = 0;

    /// "start of file" at line 0, column 0; otherwise "line %d, column %d" counted from one.
    std::string String() const;
    /// Moves over a UTF-8 text and returns this cursor.
    Cursor& move(std::string_view input);
    /// Moves over one rune as its UTF-8 text; same as move(EncodeRune(r)).
    void moveRune(rune r) {
        if (r >= 0 && r < 0x80) {
            Byte += 1;
        } else if (r >= 0 && r < 0x800) {
            Byte += 2;
        } else if (r >= 0x10000 && r <= 0x10FFFF) {
            Byte += 4;
        } else {
            Byte += 3;  // BMP, or U+FFFD standing in for an invalid value
        }
        Rune += 1;
        if (r == '\n') {
            Column = 0;
            Line += 1;
        } else {
            Column += 1;
        }
    }

    friend bool operator==(const Cursor&, const Cursor&) = default;
};

}  // namespace lexloom::tokenize
