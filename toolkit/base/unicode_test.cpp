// The Unicode classes and case mappings, from the tables generated from the Unicode Character
// Database: a few code points whose data is easy to get wrong in the generator (ranges given by
// their first and last entry, titlecase letters, white space that is not printable), and, where
// ICU is installed, every code point against ICU.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/base/text.hpp"

#ifdef TESSEL_TEST_WITH_ICU
#include <unicode/uchar.h>
#endif

namespace lexloom {
namespace {

std::string codePoint(rune r) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, r, 16).ptr;
    return "U+" + std::string(digits, end);
}

TEST(UnicodeClasses, KnownCodePoints) {
    struct Case {
        rune r;
        bool letter, upper, lower, whiteSpace, print;
        rune toUpper, toLower;
    };
    const Case cases[] = {
        {'A',      true,  true,  false, false, true,  'A',      'a'     },
        {'z',      true,  false, true,  false, true,  'Z',      'z'     },
        {' ',      false, false, false, true,  true,  ' ',      ' '     },
        {'\t',     false, false, false, true,  false, '\t',     '\t'    },
        {0x7F,     false, false, false, false, false, 0x7F,     0x7F    },
        {0x85,     false, false, false, true,  false, 0x85,     0x85    }, // NEL: white space, a control
        {0xA0,     false, false, false, true,  false, 0xA0,     0xA0    }, // no-break space: Zs
        {0xDF,     true,  false, true,  false, true,  0xDF,     0xDF    }, // ß: no simple uppercase
        {0x1C5,    true,  false, false, false, true,  0x1C4,    0x1C6   }, // Dž: titlecase, Lt
        {0x130,    true,  true,  false, false, true,  0x130,    'i'     }, // İ: lowercase only
        {0x3000,   false, false, false, true,  false, 0x3000,   0x3000  }, // ideographic space
        {0x200B,   false, false, false, false, false, 0x200B,   0x200B  }, // zero width space: Cf
        {0x0378,   false, false, false, false, false, 0x0378,   0x0378  }, // unassigned
        {0x3400,   true,  false, false, false, true,  0x3400,   0x3400  }, // first of a range
        {0x4DBF,   true,  false, false, false, true,  0x4DBF,   0x4DBF  }, // last of that range
        {0x4DC0,   false, false, false, false, true,  0x4DC0,   0x4DC0  }, // So just past it
        {0xD7A3,   true,  false, false, false, true,  0xD7A3,   0xD7A3  }, // last Hangul syllable
        {0xD800,   false, false, false, false, false, 0xD800,   0xD800  }, // surrogate
        {0xE000,   false, false, false, false, false, 0xE000,   0xE000  }, // private use
        {0x10400,  true,  true,  false, false, true,  0x10400,  0x10428 }, // Deseret, plane 1
        {0x1F600,  false, false, false, false, true,  0x1F600,  0x1F600 },
        {0x10FFFF, false, false, false, false, false, 0x10FFFF, 0x10FFFF},
        {0x110000, false, false, false, false, false, 0x110000, 0x110000}, // past the range
        {-1,       false, false, false, false, false, -1,       -1      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(codePoint(c.r));
        EXPECT_EQ(IsLetter(c.r), c.letter);
        EXPECT_EQ(IsUpper(c.r), c.upper);
        EXPECT_EQ(IsLower(c.r), c.lower);
        EXPECT_EQ(IsWhiteSpace(c.r), c.whiteSpace);
        EXPECT_EQ(IsPrint(c.r), c.print);
        EXPECT_EQ(ToUpper(c.r), c.toUpper);
        EXPECT_EQ(ToLower(c.r), c.toLower);
    }
}

TEST(UnicodeClasses, SameAsIcuForEveryCodePoint) {
#ifndef TESSEL_TEST_WITH_ICU
    GTEST_SKIP() << "ICU (libicu-dev) was not found when configuring: nothing to compare with";
#else
    const std::string_view ours = UnicodeVersion();
    if (!ours.starts_with(std::string(U_UNICODE_VERSION) + ".")) {
        GTEST_SKIP() << "ICU " << U_ICU_VERSION << " has Unicode " << U_UNICODE_VERSION
                     << ", the tables Unicode " << ours;
    }
    int mismatches = 0;
    for (rune r = 0; r <= 0x10FFFF && mismatches < 20; ++r) {
        const auto gc = static_cast<uint32_t>(U_GET_GC_MASK(r));
        const bool print =
            r == ' ' ||
            (gc & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
        const bool same = IsLetter(r) == ((gc & U_GC_L_MASK) != 0) &&
                          IsUpper(r) == (u_charType(r) == U_UPPERCASE_LETTER) &&
                          IsLower(r) == (u_charType(r) == U_LOWERCASE_LETTER) &&
                          IsWhiteSpace(r) == (u_hasBinaryProperty(r, UCHAR_WHITE_SPACE) != 0) &&
                          IsPrint(r) == print && ToUpper(r) == u_toupper(r) &&
                          ToLower(r) == u_tolower(r);
        if (!same) {
            ++mismatches;
            ADD_FAILURE() << codePoint(r) << " differs from ICU";
        }
    }
    EXPECT_EQ(mismatches, 0);
#endif
}

}  // namespace
}  // namespace lexloom
