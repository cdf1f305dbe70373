/*
 * Checks the network-address handlers for the text they leave, the input they consume and the
 * tokens they make. Tables of inputs go through expectCases to expectCase, which runs the handler
 * on a new child node and then reads one more rune to prove where the cursor stands. Networks
 * matched without normalizing have a loop of their own, because they leave tokens and the shared
 * check demands none. The last test runs the ready-made handlers of table A through the same
 * check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {
namespace {

// In a row that expects no match, text and consumed are not compared, so "" and 0 are mere
// fillers.
struct Case {
    const char* input;
    bool match;
    const char* text;  // the runes left on the node
    int64_t consumed;  // input runes read
};

// Runs h on a fresh child of a root over the input and checks the row, including that the node
// stands right before the rest of the input and carries no tokens.
void expectCase(const Handler& h, const Case& c) {
    SCOPED_TRACE(c.input);
    API root = NewAPI(std::string(c.input));
    API child = root.Fork();
    const bool matched = h(child);
    // A fatal failure leaves just this function, so the remaining rows of the table still run.
    ASSERT_EQ(matched, c.match);
    if (!matched) return;
    EXPECT_EQ(child.Result().String(), c.text);
    // Counts input runes, not those of the result: "007" normalized to "7" must still give 3.
    EXPECT_EQ(child.Result().Cursor().Rune, c.consumed);
    EXPECT_EQ(child.Result().TokenCount(), 0U);
    // Uses a rune count as a byte offset, which holds as long as the inputs are ASCII. The same
    // goes for comparing the next rune with a single char below.
    const std::string rest = std::string(c.input).substr(static_cast<size_t>(c.consumed));
    auto [r, err] = child.NextRune();
    if (rest.empty()) {
        EXPECT_EQ(err, &read::ErrEndOfFile);
    } else {
        EXPECT_EQ(err, nullptr);
        EXPECT_EQ(r, rest[0]);
    }
}

// The array size is deduced, so a table can grow without a count to keep in step.
template <size_t N>
void expectCases(const Handler& h, const Case (&cases)[N]) {
    for (const Case& c : cases) expectCase(h, c);
}

// The rows "2555" and "256" belong together: a fourth digit is left in the input, while three
// digits above 255 fail as a whole instead of falling back to "25".
TEST(MatchOctet, KeepsDigitsAsWritten) {
    const Case cases[] = {
        {"007",  true,  "007", 3},
        {"0",    true,  "0",   1},
        {"255",  true,  "255", 3},
        {"2555", true,  "255", 3},
        {"12a",  true,  "12",  2},
        {"256",  false, "",    0},
        {"999",  false, "",    0},
        {"x1",   false, "",    0},
        {"",     false, "",    0},
    };
    expectCases(MatchOctet(false), cases);
}

// Zeros inside or at the end of a number stay, as in "100" and "010", and an octet made of zeros
// keeps one of them.
TEST(MatchOctet, NormalizeDropsLeadingZeros) {
    const Case cases[] = {
        {"007", true,  "7",   3},
        {"000", true,  "0",   3},
        {"00",  true,  "0",   2},
        {"010", true,  "10",  3},
        {"100", true,  "100", 3},
        {"0",   true,  "0",   1},
        {"256", false, "",    0},
    };
    expectCases(MatchOctet(true), cases);
}

// Input after the fourth octet does not spoil the match, whether it is ".5" or one more digit. A
// missing, empty or too large octet does.
TEST(MatchIPv4, NormalizesEachOctet) {
    const Case cases[] = {
        {"192.168.000.001", true,  "192.168.0.1", 15},
        {"010.001.000.255", true,  "10.1.0.255",  15},
        {"1.2.3.4.5",       true,  "1.2.3.4",     7 },
        {"1.2.3.2555",      true,  "1.2.3.255",   9 },
        {"1.2.3",           false, "",            0 },
        {"1.2.3.",          false, "",            0 },
        {"1..2.3",          false, "",            0 },
        {"1.2.3.256",       false, "",            0 },
        {"256.1.1.1",       false, "",            0 },
    };
    expectCases(MatchIPv4(true), cases);
}

TEST(MatchIPv4, WithoutNormalizeKeepsText) {
    const Case cases[] = {
        {"010.001.000.255", true, "010.001.000.255", 15},
    };
    expectCases(MatchIPv4(false), cases);
}

// A sign is accepted if the value is in range, so "+8" and "-0" match while "-1" does not. The
// upper limit is 32 for the first table and 128 for the second.
TEST(MatchCIDRMask, NormalizesToPlainDecimal) {
    const Case v4[] = {
        {"032", true,  "32", 3},
        {"32/", true,  "32", 2},
        {"0",   true,  "0",  1},
        {"+8",  true,  "8",  2},
        {"-0",  true,  "0",  2},
        {"33",  false, "",   0},
        {"-1",  false, "",   0},
        {"+",   false, "",   0},
        {"",    false, "",   0},
    };
    expectCases(MatchIPv4CIDRMask(true), v4);
    const Case v6[] = {
        {"128",  true,  "128", 3},
        {"0064", true,  "64",  4},
        {"129",  false, "",    0},
    };
    expectCases(MatchIPv6CIDRMask(true), v6);
}

// The range is still checked on the value: "032" counts as 32 and keeps its zero, and "33" fails.
TEST(MatchCIDRMask, WithoutNormalizeKeepsText) {
    const Case cases[] = {
        {"032", true,  "032", 3},
        {"+8",  true,  "+8",  2},
        {"33",  false, "",    0},
    };
    expectCases(detail::matchCIDRMask(32, false), cases);
}

TEST(MatchIPv4Netmask, AcceptsOnlyContiguousMasks) {
    const Case cases[] = {
        {"255.255.255.0",   true,  "255.255.255.0",   13},
        {"0.0.0.0",         true,  "0.0.0.0",         7 },
        {"255.255.255.255", true,  "255.255.255.255", 15},
        {"255.255.254.0",   true,  "255.255.254.0",   13},
        {"128.0.0.0",       true,  "128.0.0.0",       9 },
        {"255.255.255.000", true,  "255.255.255.0",   15},
        {"255.0.255.0",     false, "",                0 },
        {"255.255.253.0",   false, "",                0 },
        {"0.0.0.1",         false, "",                0 },
        {"255.255.255",     false, "",                0 },
    };
    expectCases(MatchIPv4Netmask(true), cases);
    const Case asWritten[] = {
        {"255.255.255.000", true, "255.255.255.000", 15},
    };
    expectCases(MatchIPv4Netmask(false), asWritten);
}

TEST(MatchIPv4Net, NormalizesToAddressAndPrefixLength) {
    const Case cases[] = {
        {"192.168.001.010/255.255.255.0", true,  "192.168.1.10/24", 29},
        {"10.0.0.1/255.0.0.0",            true,  "10.0.0.1/8",      18},
        {"10.0.0.1/0.0.0.0",              true,  "10.0.0.1/0",      16},
        {"10.0.0.1/255.255.255.255",      true,  "10.0.0.1/32",     24},
        {"10.0.0.1/+8",                   true,  "10.0.0.1/8",      11},
        {"10.0.0.1/08",                   true,  "10.0.0.1/8",      11},
        {"10.0.0.1/24.5",                 true,  "10.0.0.1/24",     11},
        {"10.0.0.1/255.0.255.0",          false, "",                0 },
        {"10.0.0.1/33",                   false, "",                0 },
        {"10.0.0.1/",                     false, "",                0 },
        {"10.0.0.1",                      false, "",                0 },
        {"10.0.0/8",                      false, "",                0 },
    };
    expectCases(MatchIPv4Net(true), cases);
}

TEST(MatchIPv4Net, WithoutNormalizeLeavesIpAndMaskTokens) {
    // The runes and the value of a token are listed apart because they can differ: "08" keeps its
    // zero in the runes and has the value 8.
    struct Tok {
        const char* type;
        const char* runes;
        const char* valueType;
        const char* value;
    };
    struct NetCase {
        const char* input;
        bool match;
        std::vector<Tok> tokens;
    };
    const NetCase cases[] = {
        {"10.0.0.1/8",
         true,                           {{"ip", "10.0.0.1", "string", "10.0.0.1"}, {"cidr", "8", "uint8", "8"}} },
        {"10.0.0.1/08",
         true,                           {{"ip", "10.0.0.1", "string", "10.0.0.1"}, {"cidr", "08", "uint8", "8"}}},
        {"010.0.0.1/255.000.0.0",
         true,                           {{"ip", "010.0.0.1", "string", "010.0.0.1"},
          {"mask", "255.000.0.0", "string", "255.000.0.0"}}                                        },
 // As written, a signed prefix length has no unsigned token value.
        {"10.0.0.1/+8",           false, {}                                                                      },
        {"10.0.0.1/33",           false, {}                                                                      },
    };
    const Handler h = MatchIPv4Net(false);
    for (const NetCase& c : cases) {
        SCOPED_TRACE(c.input);
        API root = NewAPI(std::string(c.input));
        API child = root.Fork();
        ASSERT_EQ(h(child), c.match);
        // Leaves just this row; the tokens of a failed match are not looked at.
        if (!c.match) continue;
        EXPECT_EQ(child.Result().String(), c.input);
        const std::vector<Token> tokens = child.Result().Tokens();
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(tokens.size(), c.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].Type.Text(), c.tokens[i].type);
            EXPECT_EQ(EncodeRunes(tokens[i].Runes.data(), tokens[i].Runes.size()),
                      c.tokens[i].runes);
            EXPECT_EQ(tokens[i].Value.TypeName(), c.tokens[i].valueType);
            EXPECT_EQ(tokens[i].Value.Text(), c.tokens[i].value);
        }
    }
}

// The rows fix which zeros are shortened. In 1:0:0:2:0:0:0:3 the later run wins with three groups
// against two, in 1:0:0:2:0:0:3:4 the first of two equal runs wins, and the single zero in
// 1:0:2:3:4:5:6:7 stays. The dotted form needs five zero groups followed by ffff, so
// "::ffff:0:102:304", where ffff is the fifth group, stays in hex.
TEST(MatchIPv6, NormalizesToCanonicalText) {
    const Case cases[] = {
        {"2001:DB8:0:0:0:0:0:1",  true, "2001:db8::1",      20},
        {"0:0:1:0:0:0:0:1",       true, "0:0:1::1",         15},
        {"1:0:0:2:0:0:0:3",       true, "1:0:0:2::3",       15},
        {"1:0:0:2:0:0:3:4",       true, "1::2:0:0:3:4",     15},
        {"1:0:2:3:4:5:6:7",       true, "1:0:2:3:4:5:6:7",  15},
        {"0000:00AB:0:0:0:0:0:0", true, "0:ab::",           21},
        {"::",                    true, "::",               2 },
        {"::1",                   true, "::1",              3 },
        {"1::",                   true, "1::",              3 },
        {"0:0:0:0:0:0:0:0",       true, "::",               15},
 // The IPv4-mapped range is written dotted; nothing else is.
        {"::ffff:102:304",        true, "1.2.3.4",          14},
        {"0:0:0:0:0:FFFF:0A00:1", true, "10.0.0.1",         21},
        {"::fffe:102:304",        true, "::fffe:102:304",   14},
        {"::ffff:0:102:304",      true, "::ffff:0:102:304", 16},
    };
    expectCases(MatchIPv6(true), cases);
}

TEST(MatchIPv6, StopsAtEightGroupsAndLeavesTheRest) {
    const Case cases[] = {
        {"1:2:3:4:5:6:7:8:9", true,  "1:2:3:4:5:6:7:8", 15},
        {"1::2:3:4:5:6:7",    true,  "1::2:3:4:5:6",    12},
        {"1:2:3:4:5:6::8",    true,  "1:2:3:4:5:6::",   13},
        {"fe80::1%eth0",      true,  "fe80::1",         7 },
        {"::ffff:1.2.3.4",    true,  "::ffff:1",        8 },
        {"1:2:3:4:5:6:7::",   false, "",                0 },
    };
    expectCases(MatchIPv6(true), cases);
}

// The rows fail at different points. ":" and "g::1" hold no group to count, "1:2:3" has too few
// groups and no "::", and "1::2::3" has two of them. In "1::2:" the last colon is read as part of
// the address, so the whole text fails instead of matching as "1::2".
TEST(MatchIPv6, RejectsMalformedAddresses) {
    const Case cases[] = {
        {"1:2:3",    false, "", 0},
        {":::",      false, "", 0},
        {":",        false, "", 0},
        {":1::2",    false, "", 0},
        {"1:",       false, "", 0},
        {"1::2:",    false, "", 0},
        {"1::2::3",  false, "", 0},
        {"12345::1", false, "", 0},
        {"g::1",     false, "", 0},
        {"",         false, "", 0},
    };
    expectCases(MatchIPv6(true), cases);
}

// The mapped address stays in hex here, since the dotted form comes from normalizing.
TEST(MatchIPv6, WithoutNormalizeKeepsText) {
    const Case cases[] = {
        {"2001:DB8:0:0:0:0:0:1", true, "2001:DB8:0:0:0:0:0:1", 20},
        {"::ffff:102:304",       true, "::ffff:102:304",       14},
    };
    expectCases(MatchIPv6(false), cases);
}

// In "fe80::1:/64" the address handler also takes the colon before the slash and then fails on it.
// An address without a length is no match either.
TEST(MatchIPv6Net, NormalizesEachPart) {
    const Case cases[] = {
        {"FE80:0000::0001/064", true,  "fe80::1/64", 19},
        {"::/0",                true,  "::/0",       4 },
        {"::ffff:102:304/+96",  true,  "1.2.3.4/96", 18},
        {"fe80::1/129",         false, "",           0 },
        {"fe80::1",             false, "",           0 },
        {"fe80::1:/64",         false, "",           0 },
    };
    expectCases(MatchIPv6Net(true), cases);
    const Case asWritten[] = {
        {"FE80:0000::0001/064", true, "FE80:0000::0001/064", 19},
    };
    expectCases(MatchIPv6Net(false), asWritten);
}

// The ready-made handlers differ in form: A.Octet keeps "007" as written, while the address, mask
// and network handlers give the normalized text.
TEST(NetworkAtoms, TableFieldsUseTheirFlags) {
    struct TableCase {
        const Handler& h;
        Case c;
    };
    const TableCase cases[] = {
        {A.Octet,        {"007", true, "007", 3}                                       },
        {A.IPv4,         {"010.0.0.001", true, "10.0.0.1", 11}                         },
        {A.IPv4CIDRMask, {"032", true, "32", 3}                                        },
        {A.IPv4CIDRMask, {"33", false, "", 0}                                          },
        {A.IPv4Netmask,  {"255.255.255.000", true, "255.255.255.0", 15}                },
        {A.IPv4Netmask,  {"255.0.255.0", false, "", 0}                                 },
        {A.IPv4Net,      {"192.168.001.010/255.255.255.0", true, "192.168.1.10/24", 29}},
        {A.IPv6,         {"FE80::0001", true, "fe80::1", 10}                           },
        {A.IPv6CIDRMask, {"0128", true, "128", 4}                                      },
        {A.IPv6CIDRMask, {"129", false, "", 0}                                         },
        {A.IPv6Net,      {"FE80:0000::0001/064", true, "fe80::1/64", 19}               },
    };
    for (const TableCase& tc : cases) expectCase(tc.h, tc.c);
}

}  // namespace
}  // namespace lexloom::tokenize
