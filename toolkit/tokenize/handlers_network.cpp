// Network-address atoms: IPv4 and IPv6 addresses, prefix lengths, netmasks and networks.
#include <array>
#include <charconv>
#include <optional>

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

// A mask is valid when its ones all stand before its zeros.
bool isContiguousMask(uint32_t mask) {
    const uint32_t hostBits = ~mask;
    return (hostBits & (hostBits + 1)) == 0;
}

int leadingOnes(uint32_t mask) {
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000U >> ones)) != 0) ++ones;
    return ones;
}

void appendDecimal(std::string& out, uint64_t value) {
    // The largest 64-bit value has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

using IPv6Groups = std::array<uint16_t, 8>;

// Groups of one to four hex digits separated by colons; one "::" stands for at least one zero
// group.
std::optional<IPv6Groups> parseIPv6(const std::vector<rune>& text) {
    IPv6Groups groups{};
    const size_t size = text.size();
    size_t n = 0;
    std::optional<size_t> ellipsis;
    size_t i = 0;
    // A leading "::" is taken here because the loop below expects every group to start with a
    // digit.
    if (size >= 2 && text[0] == ':' && text[1] == ':') {
        ellipsis = 0;
        i = 2;
    }
    while (i < size && n < groups.size()) {
        uint32_t value = 0;
        size_t digits = 0;
        // Reads up to five digits, one more than allowed, so that a group that is too long is seen
        // and refused below. Five hex digits need 20 bits and fit in value.
        for (; i < size && digits <= 4; ++i, ++digits) {
            const int h = detail::hexDigitValue(text[i]);
            if (h < 0) break;
            value = value * 16 + static_cast<uint32_t>(h);
        }
        if (digits == 0 || digits > 4) return std::nullopt;
        groups[n++] = static_cast<uint16_t>(value);
        if (i == size) break;
        if (text[i] != ':') return std::nullopt;
        ++i;
        if (i < size && text[i] == ':') {
            if (ellipsis) return std::nullopt;
            // Records the index of the first group behind the "::", which is also the number of
            // groups before it.
            ellipsis = n;
            ++i;
            // Text may end in "::", as in "1::", but not in a single colon.
            if (i == size) break;
        } else if (i == size) {
            return std::nullopt;  // a single trailing colon
        }
    }
    // Eight groups have been read and text is still left.
    if (i < size) return std::nullopt;
    if (!ellipsis) {
        if (n != groups.size()) return std::nullopt;
        return groups;
    }
    if (n == groups.size()) return std::nullopt;
    // Move the groups behind the "::" to the end and zero the gap.
    const size_t tail = n - *ellipsis;
    const size_t gap = groups.size() - n;
    // Copies from the last group backwards because source and target can overlap, and a forward
    // copy would overwrite groups not yet moved.
    for (size_t k = 0; k < tail; ++k) {
        groups[groups.size() - 1 - k] = groups[n - 1 - k];
    }
    for (size_t k = 0; k < gap; ++k) groups[*ellipsis + k] = 0;
    return groups;
}

std::string formatIPv6(const IPv6Groups& g) {
    std::string out;
    const bool mapped =
        g[0] == 0 && g[1] == 0 && g[2] == 0 && g[3] == 0 && g[4] == 0 && g[5] == 0xFFFF;
    if (mapped) {
        const auto hi = static_cast<unsigned>(g[6]);
        const auto lo = static_cast<unsigned>(g[7]);
        // Each of the last two groups holds two octets, high byte first: 0x0102 and 0x0304 give
        // 1.2.3.4.
        for (unsigned part : {hi >> 8U, hi & 0xFFU, lo >> 8U, lo & 0xFFU}) {
            if (!out.empty()) out += '.';
            appendDecimal(out, part);
        }
        return out;
    }
    // The longest run of at least two zero groups, the first of equal runs, becomes "::".
    size_t bestStart = g.size();
    // Starting at 1 means a lone zero group never wins. With no winner bestStart stays 8, an index
    // the output loop does not reach.
    size_t bestLen = 1;
    for (size_t i = 0; i < g.size();) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < g.size() && g[j] == 0) ++j;
        // The strict comparison keeps the earlier of two equal runs, so 1:0:0:2:0:0:3:4 becomes
        // 1::2:0:0:3:4.
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    for (size_t i = 0; i < g.size(); ++i) {
        if (i == bestStart) {
            out += "::";
            // The loop's own increment skips the last group of the run.
            i += bestLen - 1;
            continue;
        }
        // After "::" the separator is already there, so no further colon is added.
        if (!out.empty() && out.back() != ':') out += ':';
        char buf[4];
        auto res = std::to_chars(buf, buf + sizeof buf, g[i], 16);
        out.append(buf, res.ptr);
    }
    return out;
}

}  // namespace

// Takes up to three digits and then tests the value, without trying fewer digits: "256" is no
// match rather than "25". A fourth digit is left unread, so "2555" yields "255".
Handler MatchOctet(bool normalize) {
    Handler digits = MatchMinMax(1, 3, MatchDigit());
    return Handler([normalize, digits = std::move(digits)](API& t) {
        if (!digits(t)) return false;
        const std::vector<rune>& runes = t.Result().runeList();
        if (detail::decimalValue(runes) > 255) return false;
        if (normalize) {
            size_t zeros = 0;
            while (zeros + 1 < runes.size() && runes[zeros] == '0') ++zeros;
            if (zeros > 0) {
                // The digits are copied out first because runes refers to the very list that
                // SetRunes replaces.
                std::vector<rune> rest(runes.begin() + static_cast<std::ptrdiff_t>(zeros),
                                       runes.end());
                t.Result().SetRunes({std::move(rest)});
            }
        }
        return true;
    });
}

Handler MatchIPv4(bool normalize) {
    Handler octet = MatchOctet(normalize);
    Handler dot = MatchRune('.');
    return MatchSeq(octet, dot, octet, dot, octet, dot, octet);
}

Handler detail::matchCIDRMask(int64_t bits, bool normalize) {
    Handler mask = MatchIntegerBetween(0, bits);
    if (!normalize) return mask;
    // Going through the number removes a sign as well as leading zeros: "+8" gives "8" and "-0"
    // gives "0". The range check has already ruled out negative values, so the cast to unsigned
    // keeps the value.
    return Handler([mask = std::move(mask)](API& t) {
        if (!mask(t)) return false;
        std::string text;
        appendDecimal(text, static_cast<uint64_t>(detail::decimalValue(t.Result().runeList())));
        t.Result().SetRunes({std::move(text)});
        return true;
    });
}

Handler MatchIPv4CIDRMask(bool normalize) { return detail::matchCIDRMask(32, normalize); }

Handler MatchIPv4Netmask(bool normalize) {
    // The octets are made into tokens so that their numbers can be read back below; these tokens
    // are cleared before a successful return.
    Handler octet = MakeUint8Token(Any(), MatchOctet(normalize));
    Handler dot = MatchRune('.');
    Handler netmask = MatchSeq(octet, dot, octet, dot, octet, dot, octet);
    return Handler([netmask = std::move(netmask)](API& t) {
        if (!netmask(t)) return false;
        const std::vector<Token>& tokens = t.Result().tokenList();
        uint32_t mask = 0;
        for (size_t i = 0; i < 4; ++i) {
            mask = (mask << 8U) | static_cast<uint32_t>(tokens[i].Value.Uint());
        }
        if (!isContiguousMask(mask)) return false;
        t.Result().ClearTokens();
        return true;
    });
}

Handler MatchIPv4Net(bool normalize) {
    return detail::matchIPv4Net(MatchIPv4(normalize), MatchIPv4Netmask(normalize),
                                detail::matchCIDRMask(32, normalize), normalize);
}

Handler detail::matchIPv4Net(Handler ipv4, Handler netmask, Handler cidr, bool normalize) {
    Handler ip = MakeStrLiteralToken("ip", std::move(ipv4));
    if (!normalize) {
        // The uint8 token maker needs plain digits; as written, a signed length is no match.
        cidr = MatchExcept(std::move(cidr), MatchAny(MatchRune('+'), MatchRune('-')));
    }
    Handler length = MatchAny(MakeStrLiteralToken("mask", std::move(netmask)),
                              MakeUint8Token("cidr", std::move(cidr)));
    Handler net = MatchSeq(ip, MatchRune('/'), length);
    return Handler([normalize, net = std::move(net)](API& t) {
        if (!net(t)) return false;
        // Without normalizing, the text stays as written and the two tokens, "ip" and either
        // "mask" or "cidr", are left for the caller.
        if (!normalize) return true;
        const std::vector<Token>& tokens = t.Result().tokenList();
        const Token& second = tokens[1];
        uint64_t bits = 0;
        if (second.Type.IsString() && second.Type.String() == "cidr") {
            bits = second.Value.Uint();
        } else {
            // The token holds the netmask as text, so its octets are parsed again. The netmask
            // handler has already accepted it, so it has four octets and contiguous ones.
            const std::string& text = second.Value.String();
            const char* p = text.data();
            const char* end = p + text.size();
            uint32_t mask = 0;
            for (int i = 0; i < 4; ++i) {
                unsigned part = 0;
                p = std::from_chars(p, end, part).ptr;
                if (p != end) ++p;  // the dot
                mask = (mask << 8U) | (part & 0xFFU);
            }
            bits = static_cast<uint64_t>(leadingOnes(mask));
        }
        std::string text = tokens[0].Value.String();
        text += '/';
        appendDecimal(text, bits);
        t.Result().SetRunes({std::move(text)});
        t.Result().ClearTokens();
        return true;
    });
}

// The loop gathers text that looks like an address, and parseIPv6 then decides whether it is one.
// Nothing in the loop demands a colon between groups: "12345::1" is read as "1234", "5", "::", "1"
// and is refused by the parser for its five-digit group.
Handler MatchIPv6(bool normalize) {
    Handler hextet = MatchMinMax(1, 4, MatchHexDigit());
    Handler colon = MatchRune(':');
    Handler empty = MatchSeq(colon, colon);
    return Handler([normalize, hextet = std::move(hextet), colon = std::move(colon),
                    empty = std::move(empty)](API& t) {
        int groups = 0;
        while (groups < 8) {
            if (hextet(t)) {
                groups += 1;
                continue;
            }
            // Tried before the single colon, which would otherwise take "::" apart and leave it
            // uncounted. It counts as two groups, so "1::2:3:4:5:6:7" stops after the 6.
            if (empty(t)) {
                groups += 2;
                continue;
            }
            // On a child, so that a colon that is not there leaves no pending rune on t.
            API c = t.Fork();
            if (!colon(c)) break;
            c.Merge();
        }
        // Zero groups means no digits and no "::" were found. Seven groups followed by "::" count
        // as 9 and are refused.
        if (groups == 0 || groups > 8) return false;
        std::optional<IPv6Groups> address = parseIPv6(t.Result().runeList());
        if (!address) return false;
        if (normalize) t.Result().SetRunes({formatIPv6(*address)});
        return true;
    });
}

Handler MatchIPv6CIDRMask(bool normalize) { return detail::matchCIDRMask(128, normalize); }

Handler MatchIPv6Net(bool normalize) {
    return detail::matchIPv6Net(MatchIPv6(normalize), detail::matchCIDRMask(128, normalize));
}

Handler detail::matchIPv6Net(Handler ipv6, const Handler& cidr) {
    return MatchSeq(std::move(ipv6), MatchRune('/'), cidr);
}

}  // namespace lexloom::tokenize
