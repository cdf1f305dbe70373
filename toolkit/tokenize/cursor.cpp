/*
 * Advances a position by decoding text rune by rune, so columns count runes, and prints it counted
 * from one.
 */
#include "toolkit/tokenize/cursor.hpp"

#include "toolkit/base/text.hpp"

namespace lexloom::tokenize {

std::string Cursor::String() const {
    if (Line == 0 && Column == 0) return "start of file";
    return Sprintf("line %d, column %d", Line + 1, Column + 1);
}

Cursor& Cursor::move(std::string_view input) {
    while (!input.empty()) {
        int size = 0;
        const rune r = DecodeRune(input, size);
        input.remove_prefix(static_cast<size_t>(size));
        Byte += size;
        Rune += 1;
        if (r == '\n') {
            Column = 0;
            Line += 1;
        } else {
            Column += 1;
        }
    }
    return *this;
}

}  // namespace lexloom::tokenize
