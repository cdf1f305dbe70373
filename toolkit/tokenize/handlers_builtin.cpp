/*
 * Builds matching handlers out of smaller ones and returns them as closures over an input node. A
 * composite typically forks the node, runs a part on the child and merges it on success, so
 * dropping the child undoes a failed attempt. Beside the matching function most composites supply
 * two predicates on the upcoming rune, may it consume and may it match empty, which let the
 * surrounding handler skip hopeless attempts; they may say yes too often but must not say no to a
 * possible match. Modifiers and token makers wrap a handler and rework its result before the
 * merge. Wrong bounds stop the program while a handler is being built, unconvertible text while it
 * is matching.
 */
#include "toolkit/tokenize/handlers_builtin.hpp"

#include <charconv>
#include <limits>
#include <system_error>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

// --- Combinators ---

// Single-rune handlers are matched straight on the node they are given, without a child per
// attempt: a child that would read one rune, test it and be merged leaves the node exactly as
// reading, testing and accepting on the node itself does. Where an attempt fails, the rune read
// stays pending on the node; the node is cleared of it as the fork would have done.
struct HandlerAccess {
    static void forgetPendingRune(API& t) { detail::forgetPendingRune(t); }
};

namespace {

// On failure the rune that was read stays pending on t, so the caller has to drop the node or call
// forgetPendingRune before it reads on.
bool acceptRune(API& t, const Handler& h) {
    auto [r, err] = t.NextRune();
    // The error is looked at first, because at the end of the input there is no rune to test; a
    // predicate that accepts everything, as in MatchAnyRune, still fails there.
    if (err != nullptr || !h.TestRune(r)) return false;
    t.Accept();
    return true;
}

// True for an empty list as well, so a caller that needs at least one handler must check that
// itself, as MatchAny does.
bool allRunes(const std::vector<Handler>& handlers) {
    for (const Handler& h : handlers) {
        if (!h.IsRune()) return false;
    }
    return true;
}

}  // namespace

// Tries the handlers in order and keeps the first that matches, not the longest. A word must
// therefore come before its own beginning: with 't' ahead of "true" the word would never be
// reached. An empty list matches nothing.
Handler MatchAny(std::vector<Handler> handlers) {
    if (!handlers.empty() && allRunes(handlers)) {
        // A choice between single runes becomes one rune test. Order does not matter here, since
        // whichever alternative says yes consumes the same one rune, and the result can itself be
        // folded into an outer choice.
        return Handler::OfRune([handlers = std::move(handlers)](rune r) {
            for (const Handler& h : handlers) {
                if (h.TestRune(r)) return true;
            }
            return false;
        });
    }
    // Both predicates hold their own copies of the handlers, taken before the list is moved into
    // the matching function below.
    auto may = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (h.MayConsume(r)) return true;
        }
        return false;
    };
    // One alternative that can match empty is enough to make the whole choice able to.
    auto mayEmpty = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (h.MayMatchEmpty(r)) return true;
        }
        return false;
    };
    return Handler::Analysed(
        [handlers = std::move(handlers)](API& t) {
            // One look ahead serves all alternatives, because a failed child is dropped and leaves
            // t at the same position.
            const rune next = t.UpcomingRune();
            for (const Handler& h : handlers) {
                // Rules out an alternative without the cost of a fork. This is right only as long
                // as MayMatch says yes whenever the handler could succeed.
                if (!h.MayMatch(next)) continue;
                API c = t.Fork();
                if (h(c)) {
                    // Without the merge the match would be reported but the input and results
                    // gathered on the child would be lost with it.
                    c.Merge();
                    return true;
                }
            }
            return false;
        },
        std::move(may), std::move(mayEmpty), true);
}

// Takes exactly one rune when handler does not match at this position. With MatchStr("ab") inside,
// "ac" yields "a" and "ab" fails; at the end of the input it fails in either case, since there is
// no rune to take.
Handler MatchNot(Handler handler) {
    if (handler.IsRune()) {
        // For a single-rune handler the negated test gives the same answer without a trial run.
        return Handler::OfRune(
            [handler = std::move(handler)](rune r) { return !handler.TestRune(r); });
    }
    // The predicates here are coarse: each rune might be consumed, even where handler will turn
    // out to match and cause a failure, and an empty match is ruled out because success takes a
    // rune.
    return Handler::Analysed(
        [handler = std::move(handler)](API& t) {
            if (handler.MayMatch(t.UpcomingRune())) {
                // The child serves only to learn whether handler matches. It is not merged, and it
                // is gone at the end of this block before t reads its own rune.
                API c = t.Fork();
                if (handler(c)) return false;
            }
            auto [r, err] = t.NextRune();
            if (err != nullptr) return false;
            t.Accept();
            return true;
        },
        [](rune r) { return r != Handler::EndOfInput; }, [](rune) { return false; }, true);
}

// Runs the handlers one after another and succeeds only if all do. There is no going back into an
// earlier element: zero or more digits followed by '1' fails on "11", because the digits take both
// runes. An empty list matches without consuming, which is what MatchStr("") becomes.
Handler MatchSeq(std::vector<Handler> handlers) {
    // The first element that may consume r decides; one that can only match empty here
    // lets the next one see the same rune.
    auto may = [handlers](rune r) {
        // Take optional 'a', any digits, then 'b'. For 'b' the first two elements cannot consume
        // but can be empty, so the third answers yes; for 'c' the third can do neither, and the
        // answer is no.
        for (const Handler& h : handlers) {
            if (h.MayConsume(r)) return true;
            if (!h.MayMatchEmpty(r)) return false;
        }
        // Reached when each element can match empty but none can consume r.
        return false;
    };
    // The sequence can be empty only if every element can be, which also holds for no elements at
    // all.
    auto mayEmpty = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (!h.MayMatchEmpty(r)) return false;
        }
        return true;
    };
    // How each element runs is fixed by its kind, decided once here rather than per match.
    struct Step {
        // The handler together with the two answers that choose its path in the loop below: rune
        // steps read directly on the shared node, append-only steps run on it, and the others get
        // a child of their own.
        Handler h;
        bool rune;
        bool appendsOnly;
    };
    std::vector<Step> steps;
    steps.reserve(handlers.size());
    for (const Handler& h : handlers) steps.push_back({h, h.IsRune(), h.AppendsOnly()});
    return Handler::Analysed(
        [steps = std::move(steps)](API& t) {
            // s collects the whole sequence. For "ab" on "ac" the 'a' is accepted on s, then the
            // failure drops s and t has not moved.
            API s = t.Fork();
            for (const Step& step : steps) {
                if (step.rune) {
                    // The rejected rune left pending on s needs no clearing, because s is dropped
                    // on this return.
                    if (!acceptRune(s, step.h)) return false;
                    continue;
                }
                // Asks at the position of s, which the earlier steps have already advanced; the
                // upcoming rune of t would be out of date here.
                if (!step.h.MayMatch(s.UpcomingRune())) return false;
                if (step.appendsOnly) {
                    // Same as a child merged into s; s is dropped anyway when h fails.
                    if (!step.h(s)) return false;
                    // A step may succeed and still leave a rune it read but did not accept.
                    // Merging a child would have removed it, so it is cleared by hand before the
                    // next step reads from s.
                    HandlerAccess::forgetPendingRune(s);
                    continue;
                }
                // A step that is not append-only may look at the result gathered so far, as
                // MatchIntegerBetween does. On its own child it sees just its own text and not
                // that of the steps before it.
                API c = s.Fork();
                if (!step.h(c)) return false;
                c.Merge();
            }
            // The one point where the sequence becomes visible on t, after the last step has
            // succeeded.
            s.Merge();
            return true;
        },
        std::move(may), std::move(mayEmpty), true);
}

namespace {

// Shared core of the repeating handlers. A negative max means no upper limit, and a min of 0 or
// less asks for nothing. Repetition is greedy and is not shortened later to help a following
// handler. On failure t may already hold the rounds that did match, so callers run it on a node
// they can drop.
Handler matchMinMax(int64_t min, int64_t max, Handler handler) {
    // With max 0 nothing is read, so the result is an empty match for any upcoming rune.
    const bool optional = min <= 0 || max == 0;
    // A limit of 0 rules out consuming even when handler itself would accept the rune.
    auto may = [max, handler](rune r) { return max != 0 && handler.MayConsume(r); };
    // Even when rounds are required they can all be empty, as in at least two of an optional 'q'.
    auto mayEmpty = [optional, handler](rune r) { return optional || handler.MayMatchEmpty(r); };
    // Single runes are read on t directly, which spares a fork for each repetition.
    if (handler.IsRune()) {
        return Handler::Analysed(
            [min, max, handler = std::move(handler)](API& t) {
                if (max == 0) return true;
                // This path reads on the node it was given and not on a fresh child, so a rune
                // left pending there must go before counting starts.
                HandlerAccess::forgetPendingRune(t);
                int64_t total = 0;
                for (; total < min; ++total) {
                    if (!acceptRune(t, handler)) return false;
                }
                // The count carries on from the required rounds, so max limits the total. With min
                // 2 and max 3 on "aaaa", the first loop takes two, this one takes one more and the
                // fourth stays in the input.
                for (; max < 0 || total < max; ++total) {
                    if (!acceptRune(t, handler)) {
                        // The rune that ended the repetition was read but does not belong to the
                        // match; it is cleared so that whoever goes on with t meets it again.
                        HandlerAccess::forgetPendingRune(t);
                        break;
                    }
                }
                return true;
            },
            std::move(may), std::move(mayEmpty), true);
    }
    return Handler::Analysed(
        [min, max, handler = std::move(handler)](API& t) {
            int64_t total = 0;
            while (total < min) {
                if (!handler.MayMatch(t.UpcomingRune())) return false;
                // A child for each round means that a failing round undoes just its own reading,
                // while earlier rounds stay merged in t.
                API c = t.Fork();
                if (!handler(c)) return false;
                c.Merge();
                ++total;
            }
            // Here a failing round ends the repetition and not the match. Without a maximum that
            // is the only way out, so handler must consume something in each round that succeeds.
            while (max < 0 || total < max) {
                if (!handler.MayMatch(t.UpcomingRune())) break;
                API c = t.Fork();
                if (!handler(c)) break;
                c.Merge();
                ++total;
            }
            return true;
        },
        std::move(may), std::move(mayEmpty), true);
}

// Reports a bad argument while the handler is being built, with the place of the call that passed
// it. It does not return, so the code after a check can rely on the arguments being in order.
[[noreturn]] void definitionError(std::string_view name, std::string_view detail, Caller caller,
                                  std::initializer_list<Any> data = {}) {
    std::string format = "Handler: {name} definition error at {caller}: ";
    // The detail may bring its own %d placeholders, so data has to list its values in the order
    // they appear there, such as max before min.
    format += detail;
    detail::callerPanic(name, format, caller, data);
}

}  // namespace

// Negative values are refused here because matchMinMax gives them a meaning of their own; the -1
// passed on below is that sign for no limit.
Handler MatchMin(int64_t min, Handler handler, const char* file, int line) {
    if (min < 0) definitionError("MatchMin", "min must be >= 0", {file, line});
    return matchMinMax(min, -1, std::move(handler));
}

// Without this check a negative max would silently turn into an unlimited repetition.
Handler MatchMax(int64_t max, Handler handler, const char* file, int line) {
    if (max < 0) definitionError("MatchMax", "max must be >= 0", {file, line});
    return matchMinMax(0, max, std::move(handler));
}

// Equal bounds make the count exact: three times 'a' on "aaaa" matches "aaa" and leaves the last
// one, while "aa" fails.
Handler MatchRep(int64_t times, Handler handler) {
    return matchMinMax(times, times, std::move(handler));
}

Handler MatchOptional(Handler handler) { return MatchMinMax(0, 1, std::move(handler)); }
Handler MatchZeroOrMore(Handler handler) { return matchMinMax(0, -1, std::move(handler)); }
Handler MatchOneOrMore(Handler handler) { return matchMinMax(1, -1, std::move(handler)); }

// Both signs are checked before the bounds are compared, so the last message only ever concerns
// two values that are valid by themselves. Equal bounds are allowed.
Handler MatchMinMax(int64_t min, int64_t max, Handler handler, const char* file, int line) {
    if (max < 0) definitionError("MatchMinMax", "max must be >= 0", {file, line});
    if (min < 0) definitionError("MatchMinMax", "min must be >= 0", {file, line});
    if (max < min) {
        definitionError("MatchMinMax", "max %d must not be < min %d", {file, line}, {max, min});
    }
    return matchMinMax(min, max, std::move(handler));
}

// A separator counts only together with the item after it, because the pair is tried as one
// sequence. Digits separated by commas match "1,2" in "1,2," and leave the last comma unread. At
// least one item is required.
Handler MatchSeparated(Handler separator, Handler separated) {
    return MatchSeq(separated, MatchZeroOrMore(MatchSeq(separator, separated)));
}

// Both handlers start at the same position. If except matches there, the whole fails, even where
// handler would have consumed a different length.
Handler MatchExcept(Handler handler, Handler except) {
    // The lambda copies handler and does not move it, because the same object is also the first
    // argument and the order in which arguments are evaluated is not fixed.
    return Handler::Wrapping(
        handler,
        [handler, except = std::move(except)](API& t) {
            if (except.MayMatch(t.UpcomingRune())) {
                // A trial only: this child is dropped whichever way it ends, so handler starts
                // from an unmoved t.
                API c = t.Fork();
                if (except(c)) return false;
            }
            return handler(t);
        },
        handler.AppendsOnly());
}

// Matches handler, then requires lookAhead directly after it without consuming that part. Digits
// followed by 'x' match "12" in "12x" and leave the 'x'. Mind the argument order: the look-ahead
// comes first although it is matched second.
Handler MatchFollowedBy(Handler lookAhead, Handler handler) {
    return Handler::Wrapping(
        handler,
        [lookAhead = std::move(lookAhead), handler](API& t) {
            API c = t.Fork();
            if (!handler(c)) return false;
            {
                // Forked from c and not from t, so the look-ahead begins where handler stopped. It
                // ends with this block, unmerged, before c is merged.
                API d = c.Fork();
                if (!lookAhead(d)) return false;
            }
            c.Merge();
            return true;
        },
        true);
}

// Repeats the look-ahead match as long as it holds. A digit followed by a digit takes "12" from
// "123", because nothing follows the 3. No round at all is a failure, not an empty match.
Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler) {
    Handler f = MatchFollowedBy(std::move(lookAhead), std::move(handler));
    return Handler::Wrapping(
        f,
        [f](API& t) {
            // The loop can run on t itself, since f works on its own fork and a failing round
            // leaves t after the last complete one.
            int64_t matches = 0;
            while (f(t)) ++matches;
            return matches > 0;
        },
        true);
}

}  // namespace lexloom::tokenize

// --- Atoms ---

namespace lexloom::tokenize {

Handler MatchRune(rune expected) {
    return MatchRuneByCallback([expected](rune r) { return r == expected; });
}

Handler MatchRunes(std::vector<rune> expected) {
    // Held as UTF-8 text made from the runes, so a value that is no scalar value is U+FFFD.
    std::vector<rune> set;
    set.reserve(expected.size());
    // The surrogate 0xD800 is stored as U+FFFD and so matches an undecodable input byte, which is
    // read as U+FFFD too.
    for (rune r : expected) set.push_back(IsScalarValue(r) ? r : RuneError);
    return MatchRuneByCallback([set = std::move(set)](rune r) {
        for (rune e : set) {
            if (e == r) return true;
        }
        return false;
    });
}

// Both ends belong to the range, so equal ends select a single rune. The bounds need not be real
// characters; a start below zero just has no effect on the runes that are read.
Handler MatchRuneRange(rune start, rune end, const char* file, int line) {
    if (end < start) {
        definitionError("MatchRuneRange", "end %d must not be < start %d", {file, line},
                        {end, start});
    }
    return MatchRuneByCallback([start, end](rune r) { return r >= start && r <= end; });
}

// One step per decoded rune and not per byte, so "ßé" becomes two steps and counts as two runes.
// An empty text becomes an empty sequence, which matches without consuming.
Handler MatchStr(std::string_view expected) {
    std::vector<Handler> atoms;
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRune(r));
    return MatchSeq(std::move(atoms));
}

// Each position accepts the upper or lower form of its rune, and the result keeps the case found
// in the input: "true" on "TrUe" yields "TrUe". The mapping is rune by rune, so 'ß' does not match
// "SS".
Handler MatchStrNoCase(std::string_view expected) {
    std::vector<Handler> atoms;
    for (rune r : DecodeRunes(expected)) atoms.push_back(MatchRunes(ToUpper(r), ToLower(r)));
    return MatchSeq(std::move(atoms));
}

// Succeeds without consuming, because the child that tries to read is never merged; the same end
// can be matched again by a later handler.
Handler MatchEndOfFile() {
    return Handler::Analysed(
        [](API& t) {
            API c = t.Fork();
            auto [r, err] = c.NextRune();
            // Compares with the address of the end-of-file error, so a different read error is not
            // mistaken for the end of the input.
            return err == &read::ErrEndOfFile;
        },
        [](rune) { return false; }, [](rune r) { return r == Handler::EndOfInput; }, true);
}

Handler MatchAnyRune() {
    return MatchRuneByCallback([](rune) { return true; });
}

// Undecodable input is read as U+FFFD, so this also refuses a U+FFFD that was properly encoded in
// the input; the two cannot be told apart by the rune.
Handler MatchValidRune() {
    return MatchRuneByCallback([](rune r) { return r != RuneError; });
}

Handler MatchInvalidRune() {
    return MatchRuneByCallback([](rune r) { return r == RuneError; });
}

// A lone carriage return is not a newline: the first choice needs the '\n' after it and the second
// does not accept '\r'.
Handler MatchNewline() { return MatchAny(MatchStr("\r\n"), MatchRune('\n')); }
Handler MatchBlank() {
    return MatchRuneByCallback([](rune r) { return r == ' ' || r == '\t'; });
}
Handler MatchBlanks() { return MatchOneOrMore(MatchBlank()); }
// Unlike MatchBlanks, which stops at the end of a line, this runs across line breaks and takes
// Unicode white space too.
Handler MatchWhitespace() { return MatchOneOrMore(MatchRuneByCallback(IsWhiteSpace)); }
// The last line of an input may lack a newline, so the end of the input counts as well, with an
// empty match.
Handler MatchEndOfLine() { return MatchAny(MatchNewline(), MatchEndOfFile()); }
Handler MatchDigit() {
    return MatchRuneByCallback([](rune r) { return r >= '0' && r <= '9'; });
}
Handler MatchDigitNotZero() {
    return MatchRuneByCallback([](rune r) { return r >= '1' && r <= '9'; });
}
Handler MatchDigits() { return MatchOneOrMore(MatchDigit()); }

// The point and its digits are optional only as a pair, so "12." matches "12" and leaves the
// point. Digits before the point are required, and neither a sign nor an exponent is taken.
Handler MatchFloat() {
    return MatchSeq(MatchDigits(), MatchOptional(MatchSeq(MatchRune('.'), MatchDigits())));
}

// Within each group the words stand before the single letters, since the first match wins: "true"
// is taken whole, while "tru" falls back to "t". The spellings are the ones convertBoolean
// accepts, so a change here needs the same change there.
Handler MatchBoolean() {
    Handler trues = MatchAny(MatchStr("true"), MatchStr("TRUE"), MatchStr("True"), MatchRune('1'),
                             MatchRune('t'), MatchRune('T'));
    Handler falses = MatchAny(MatchStr("false"), MatchStr("FALSE"), MatchStr("False"),
                              MatchRune('0'), MatchRune('f'), MatchRune('F'));
    return MatchAny(trues, falses);
}

// A leading zero is a number by itself: "007" matches just "0", whereas "120" is taken whole.
Handler MatchInteger() {
    return MatchAny(MatchSeq(MatchDigitNotZero(), MatchZeroOrMore(MatchDigit())), MatchRune('0'));
}

// At most one sign is taken, and handler must match right after it, so "--3" and a bare "+" fail.
Handler MatchSigned(Handler handler) {
    return MatchSeq(MatchOptional(MatchAny(MatchRune('+'), MatchRune('-'))), std::move(handler));
}

namespace {
// Converts an optional sign and decimal digits, saturating at the 64-bit limits.
int64_t saturatingDecimal(const std::vector<rune>& text) {
    // Expects text that has matched a signed run of digits; the characters after the sign are not
    // checked again.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr uint64_t limitPos = 9223372036854775807ULL;
    // The negative side reaches one further than the positive, to 9223372036854775808 in
    // magnitude.
    const uint64_t limit = negative ? limitPos + 1 : limitPos;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        // Tests for overflow before multiplying. With value 922337203685477580 and the positive
        // limit, a 7 gives (limit - 7) / 10 = 922337203685477580 and still fits, while an 8 gives
        // one less and saturates.
        if (value > (limit - digit) / 10) {
            value = limit;
            break;
        }
        value = value * 10 + digit;
    }
    // The magnitude of INT64_MIN does not fit a positive int64_t, so it is returned directly and
    // not by negation.
    if (negative) return value == limitPos + 1 ? INT64_MIN : -static_cast<int64_t>(value);
    return static_cast<int64_t>(value);
}
}  // namespace

// Takes the longest signed run of digits first and judges its value afterwards, so "13" against 1
// to 12 fails and is not cut to "1". Numbers beyond 64 bits count as the nearest limit, which
// makes them acceptable when the range reaches that limit.
Handler MatchIntegerBetween(int64_t min, int64_t max, const char* file, int line) {
    if (max < min) {
        definitionError("MatchIntegerBetween", "max %d must not be < min %d", {file, line},
                        {max, min});
    }
    Handler digits = MatchSigned(MatchDigits());
    // Made without the append-only argument the other Wrapping calls pass, because t.Result()
    // below must hold this number alone. On a node shared with earlier steps, their text would be
    // read as part of the digits.
    return Handler::Wrapping(digits, [min, max, digits](API& t) {
        if (!digits(t)) return false;
        const int64_t value = saturatingDecimal(t.Result().runeList());
        return value >= min && value <= max;
    });
}

Handler MatchASCII() {
    return MatchRuneByCallback([](rune r) { return r >= 0 && r <= 0x7F; });
}
Handler MatchASCIILower() {
    return MatchRuneByCallback([](rune r) { return r >= 'a' && r <= 'z'; });
}
Handler MatchASCIIUpper() {
    return MatchRuneByCallback([](rune r) { return r >= 'A' && r <= 'Z'; });
}
Handler MatchUnicodeLetter() { return MatchRuneByCallback(IsLetter); }
Handler MatchUnicodeLower() { return MatchRuneByCallback(IsLower); }
Handler MatchUnicodeUpper() { return MatchRuneByCallback(IsUpper); }

// The three ranges are rune handlers, so MatchAny folds them into a single rune test.
Handler MatchHexDigit() {
    return MatchAny(MatchRuneRange('0', '9'), MatchRuneRange('a', 'f'), MatchRuneRange('A', 'F'));
}

namespace detail {

// The values are given by position, so their order must follow the order of the fields in Atoms
// exactly. Most entries have the same type, and two swapped ones would compile without complaint.
// Repeated lines such as the two for '(' fill two fields with different names.
Atoms makeAtoms() {
    return Atoms{
        &MatchRune,
        {},
        {},
        &MatchStr,
        &MatchStrNoCase,
        MatchEndOfFile(),
        MatchAnyRune(),
        MatchValidRune(),
        MatchInvalidRune(),
        MatchRune(' '),
        MatchRune('\t'),
        MatchRune('\r'),
        MatchRune('\n'),
        MatchStr("\r\n"),
        MatchRune('!'),
        MatchRune('"'),
        MatchRune('#'),
        MatchRune('$'),
        MatchRune('%'),
        MatchRune('&'),
        MatchRune('\''),
        MatchRune('('),
        MatchRune('('),
        MatchRune(')'),
        MatchRune(')'),
        MatchRune('*'),
        MatchRune('*'),
        MatchRune('+'),
        MatchRune('+'),
        MatchRune(','),
        MatchRune('-'),
        MatchRune('-'),
        MatchRune('.'),
        MatchRune('/'),
        MatchRune('/'),
        MatchRune(':'),
        MatchRune(';'),
        MatchRune('<'),
        MatchRune('<'),
        MatchRune('='),
        MatchRune('>'),
        MatchRune('>'),
        MatchRune('?'),
        MatchRune('@'),
        MatchRune('['),
        MatchRune('\\'),
        MatchRune(']'),
        MatchRune('^'),
        MatchRune('_'),
        MatchRune('`'),
        MatchRune('{'),
        MatchRune('|'),
        MatchRune('}'),
        MatchRune('~'),
        MatchNewline(),
        MatchBlank(),
        MatchBlanks(),
        MatchWhitespace(),
        MatchEndOfLine(),
        MatchDigit(),
        MatchDigitNotZero(),
        MatchDigits(),
        MatchRune('0'),
        MatchFloat(),
        MatchBoolean(),
        MatchInteger(),
        &MatchSigned,
        {},
        MatchASCII(),
        MatchASCIILower(),
        MatchASCIIUpper(),
        MatchUnicodeLetter(),
        MatchUnicodeLower(),
        MatchUnicodeUpper(),
        MatchHexDigit(),
        MatchOctet(false),
        MatchIPv4(true),
        MatchIPv4CIDRMask(true),
        MatchIPv4Netmask(true),
        MatchIPv4Net(true),
        MatchIPv6(true),
        MatchIPv6CIDRMask(true),
        MatchIPv6Net(true),
    };
}

}  // namespace detail

}  // namespace lexloom::tokenize

// --- Modifiers ---

namespace lexloom::tokenize {

namespace {

// The last code point of s (not empty) and its size in bytes; an undecodable byte counts as
// one U+FFFD, as it does when decoding forwards.
rune lastRune(std::string_view s, size_t& size) {
    const size_t n = s.size();
    // Steps back over UTF-8 continuation bytes, at most three, as no code point takes more than
    // four bytes. The caller guarantees that s is not empty, otherwise n - 1 would wrap around.
    size_t p = n - 1;
    while (p > 0 && n - p < 4 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    int used = 0;
    const rune r = DecodeRune(s.substr(p), used);
    // The code point found must end exactly at the end of s. In 'a' followed by a stray 0x80 the
    // search stops at the 'a', which uses one byte of two, so only the stray byte is reported.
    if (p + static_cast<size_t>(used) != n) {
        size = 1;
        return RuneError;
    }
    size = n - p;
    return r;
}

// Narrows the view from either end until a rune is to be kept. Nothing is copied, so the result is
// valid only as long as the text behind s. Text made up entirely of removable runes ends up empty.
template <typename Pred>
std::string_view trimRunes(std::string_view s, const Pred& remove, bool trimLeft, bool trimRight) {
    if (trimLeft) {
        while (!s.empty()) {
            int size = 0;
            if (!remove(DecodeRune(s, size))) break;
            s.remove_prefix(static_cast<size_t>(size));
        }
    }
    if (trimRight) {
        while (!s.empty()) {
            size_t size = 0;
            if (!remove(lastRune(s, size))) break;
            s.remove_suffix(size);
        }
    }
    return s;
}

// The cutset is a set of runes and not a prefix or suffix: with "ab", the text "baxab" trims to
// "x" on both sides. It is decoded once here, so the caller's text need not outlive the call.
Handler modifyTrim(Handler handler, std::string_view cutset, bool trimLeft, bool trimRight) {
    std::vector<rune> set = DecodeRunes(cutset);
    auto inSet = [set = std::move(set)](rune r) {
        for (rune e : set) {
            if (e == r) return true;
        }
        return false;
    };
    return ModifyByCallback(std::move(handler),
                            [inSet = std::move(inSet), trimLeft, trimRight](std::string_view s) {
                                return std::string(trimRunes(s, inSet, trimLeft, trimRight));
                            });
}

template <rune (*mapRune)(rune)>
std::string mapRunes(std::string_view s) {
    std::string out;
    // Only a first estimate, since the upper and lower form of a rune can differ in encoded
    // length.
    out.reserve(s.size());
    while (!s.empty()) {
        int size = 0;
        // DecodeRune also sets size, so it has to run before the prefix is removed. An undecodable
        // byte is written out as an encoded U+FFFD.
        AppendRune(out, mapRune(DecodeRune(s, size)));
        s.remove_prefix(static_cast<size_t>(size));
    }
    return out;
}

}  // namespace

// The reset has to come between the match and the merge: it clears what the child gathered before
// that can be passed on to t.
Handler ModifyDrop(Handler handler) {
    return Handler::Wrapping(
        handler,
        [handler](API& t) {
            API c = t.Fork();
            if (!handler(c)) return false;
            c.Reset();
            c.Merge();
            return true;
        },
        true);
}

Handler ModifyTrim(Handler handler, std::string_view cutset) {
    return modifyTrim(std::move(handler), cutset, true, true);
}

Handler ModifyTrimLeft(Handler handler, std::string_view cutset) {
    return modifyTrim(std::move(handler), cutset, true, false);
}

Handler ModifyTrimRight(Handler handler, std::string_view cutset) {
    return modifyTrim(std::move(handler), cutset, false, true);
}

// Uses the same test as MatchWhitespace, so line breaks at the ends are removed as well as blanks.
Handler ModifyTrimSpace(Handler handler) {
    return ModifyByCallback(std::move(handler), [](std::string_view s) {
        return std::string(trimRunes(s, IsWhiteSpace, true, true));
    });
}

Handler ModifyToLower(Handler handler) {
    return ModifyByCallback(std::move(handler), mapRunes<ToLower>);
}

Handler ModifyToUpper(Handler handler) {
    return ModifyByCallback(std::move(handler), mapRunes<ToUpper>);
}

// The replacement is copied into the closure, and the matched text is ignored, so even an empty
// match yields it.
Handler ModifyReplace(Handler handler, std::string_view replaceWith) {
    return ModifyByCallback(std::move(handler),
                            [with = std::string(replaceWith)](std::string_view) { return with; });
}

// The callback runs only after handler has matched, and its text replaces the child's result
// before the merge, so t receives the changed text alone.
Handler ModifyByCallback(Handler handler, TextFunc modfunc) {
    return Handler::Wrapping(
        handler,
        [handler, modfunc = std::move(modfunc)](API& t) {
            API c = t.Fork();
            if (!handler(c)) return false;
            // The callback is handed a view of a temporary string that lives until this statement
            // ends; it returns its own string and must not keep the view.
            c.Result().SetRunes({Any(modfunc(c.Result().String()))});
            c.Merge();
            return true;
        },
        true);
}

}  // namespace lexloom::tokenize

// --- Token makers ---

namespace lexloom::tokenize {

namespace {

// Does not return. The token makers count on that and use the converted value right after the
// check without a failure path of their own.
[[noreturn]] void makerError(std::string_view name, std::string_view input, std::string_view err) {
    Fatal(
        Sprintf("Handler error: %s cannot handle input %q: %s (only use a type conversion token "
                "maker, when the input has been validated on beforehand)",
                name, input, err));
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads exactly n hex digits at s[i..]; false when there are fewer.
bool readHex(std::string_view s, size_t i, size_t n, uint32_t& value) {
    // The callers pass an i no larger than s.size(), so the subtraction cannot wrap.
    if (s.size() - i < n) return false;
    value = 0;
    for (size_t k = 0; k < n; ++k) {
        const int v = hexValue(s[i + k]);
        if (v < 0) return false;
        // Eight hex digits, the most any caller asks for, fill the 32 bits exactly.
        value = value * 16 + static_cast<uint32_t>(v);
    }
    return true;
}

// Interprets the escapes of a double-quoted string up to the first unescaped double quote
// or the first escape that does not read; what was read so far is the result.
std::string interpretEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char ch = s[i];
        if (ch == '"') break;
        // Other bytes are copied as they are, so characters of several bytes pass through without
        // being decoded.
        if (ch != '\\') {
            out += ch;
            ++i;
            continue;
        }
        // A backslash with nothing after it is dropped and ends the text.
        if (++i == s.size()) break;
        const char esc = s[i++];
        uint32_t value = 0;
        // The simple escapes append their character and continue with the outer loop; the numeric
        // ones leave value set and break out to the AppendRune call below.
        switch (esc) {
            case 'a':
                out += '\a';
                continue;
            case 'b':
                out += '\b';
                continue;
            case 'f':
                out += '\f';
                continue;
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'v':
                out += '\v';
                continue;
            case '\\':
                out += '\\';
                continue;
            case '"':
                out += '"';
                continue;
            case 'x':
                // The value is a code point and not a raw byte: \xE9 is written as the two UTF-8
                // bytes of 'é'.
                if (!readHex(s, i, 2, value)) return out;
                i += 2;
                break;
            case 'u':
                if (!readHex(s, i, 4, value)) return out;
                i += 4;
                break;
            case 'U':
                // Eight digits can express more than Unicode has, so larger values end the text
                // like any other unreadable escape.
                if (!readHex(s, i, 8, value) || value > 0x10FFFF) return out;
                i += 8;
                break;
            default:
                // What remains is an octal escape, which needs exactly three digits: \101 is 1 *
                // 64 + 0 * 8 + 1 = 65, the letter 'A'. Anything else ends the text.
                if (esc < '0' || esc > '7') return out;
                value = static_cast<uint32_t>(esc - '0');
                for (int k = 0; k < 2; ++k, ++i) {
                    if (i == s.size() || s[i] < '0' || s[i] > '7') return out;
                    value = value * 8 + static_cast<uint32_t>(s[i] - '0');
                }
                // Three octal digits reach 511, but only values up to 255 count; \400 is 256 and
                // stops here.
                if (value > 255) return out;
        }
        // AppendRune writes a surrogate as U+FFFD.
        AppendRune(out, static_cast<rune>(value));
    }
    return out;
}

// A conversion's value, or the reason it failed (err not empty).
struct Conversion {
    Any value;
    std::string err;
};
using Convert = Conversion (*)(std::string_view);

constexpr std::string_view rangeError = "value out of range";
constexpr std::string_view syntaxError = "invalid syntax";

template <typename Int, Kind kind>
Conversion convertSigned(std::string_view text) {
    // from_chars takes a minus sign but no plus sign.
    const bool plus = !text.empty() && text[0] == '+';
    const std::string_view s = plus ? text.substr(1) : text;
    // A minus is skipped only when no plus was removed. For "+-5" the check below therefore meets
    // the '-' where a digit has to be and reports a syntax error.
    const size_t firstDigit = !plus && !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() <= firstDigit || !isDigit(s[firstDigit])) return {{}, std::string(syntaxError)};
    Int v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The range is checked before leftover text, so "999a" as an 8-bit value is reported as out of
    // range and not as bad syntax.
    if (ec == std::errc::result_out_of_range) return {{}, std::string(rangeError)};
    // from_chars stops quietly at the first character it cannot use, so a conversion that did not
    // reach the end, as with "12a", is refused here.
    if (ec != std::errc{} || ptr != s.data() + s.size()) return {{}, std::string(syntaxError)};
    return {Any::Signed(kind, static_cast<int64_t>(v)), {}};
}

template <typename Uint, Kind kind>
Conversion convertUnsigned(std::string_view s) {
    // No sign is accepted, not even a plus, so "+5" is a syntax error here although convertSigned
    // takes it.
    if (s.empty() || !isDigit(s[0])) return {{}, std::string(syntaxError)};
    Uint v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) return {{}, std::string(rangeError)};
    if (ec != std::errc{} || ptr != s.data() + s.size()) return {{}, std::string(syntaxError)};
    return {Any::Unsigned(kind, static_cast<uint64_t>(v)), {}};
}

// Only a is folded, and only its ASCII letters; the second argument must already be in lower case.
bool equalNoCase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char ch = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (ch != lower[i]) return false;
    }
    return true;
}

// True when the decimal text (no sign, syntax already checked) is at least 1 in magnitude, so
// that an out-of-range result is an overflow rather than an underflow to zero.
bool atLeastOne(std::string_view s) {
    // For "0.001e5" the two zeros after the point give -2 and the exponent adds 5, so scale is 3
    // and the value, 100, is at least 1. For "1e-400" it is 1 - 400 = -399, an underflow.
    size_t i = 0;
    int64_t scale = 0;  // the value is 0.d1d2... times ten to scale, d1 the first non-zero digit
    while (i < s.size() && s[i] == '0') ++i;
    for (; i < s.size() && isDigit(s[i]); ++i) ++scale;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // Zeros after the point matter only while no non-zero digit has been seen; in "10.05" the
        // scale is already settled at 2.
        if (scale == 0) {
            for (; i < s.size() && s[i] == '0'; ++i) --scale;
        }
        while (i < s.size() && isDigit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
        int64_t exp = 0;
        for (; i < s.size() && isDigit(s[i]); ++i) {
            // Digits beyond this size are ignored. The exponent stays below ten billion, which
            // cannot overflow scale and is still large enough to decide its sign for any text of
            // ordinary length.
            if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
        }
        scale += negative ? -exp : exp;
    }
    return scale > 0;
}

template <typename Float, Kind kind>
Conversion convertFloat(std::string_view text) {
    std::string_view s = text;
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    // The body is the number without its sign and serves the checks; s keeps a minus, because
    // from_chars needs it to produce a negative value.
    std::string_view body = negative ? s.substr(1) : s;
    if (body.empty()) return {{}, std::string(syntaxError)};
    // from_chars would also take a signed nan and nan(chars); only the bare word is wanted.
    if (body[0] == 'n' || body[0] == 'N') {
        // Comparing the sizes shows whether a sign was removed: "+nan" has a body of 3 characters
        // and a text of 4, so it is refused.
        if (body.size() != text.size() || !equalNoCase(body, "nan")) {
            return {{}, std::string(syntaxError)};
        }
        return {Any(std::numeric_limits<Float>::quiet_NaN()), {}};
    }
    // Lets through digits, a leading point and the words for infinity. A second sign, as in "+-1",
    // is stopped here; from_chars would have accepted the minus.
    if (!isDigit(body[0]) && body[0] != '.' && body[0] != 'i' && body[0] != 'I') {
        return {{}, std::string(syntaxError)};
    }
    Float v{};
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ptr != s.data() + s.size() || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        return {{}, std::string(syntaxError)};
    }
    // The same code stands for too large and too small. A text such as "1e400" is an error for a
    // double, while "1e-400" becomes zero and keeps its sign.
    if (ec == std::errc::result_out_of_range) {
        if (atLeastOne(body)) return {{}, std::string(rangeError)};
        // An underflow: the nearest value is zero.
        v = negative ? -Float{0} : Float{0};
    }
    return {Any(v), {}};
}

Conversion convertBoolean(std::string_view s) {
    if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") {
        return {Any(true), {}};
    }
    if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") {
        return {Any(false), {}};
    }
    return {{}, std::string(syntaxError)};
}

// Common part of the converting token makers. The name is kept as a view inside the closure, so it
// must refer to text that lives as long as the handler, as the string literals passed below do.
Handler makeStrconvToken(Any toktype, Handler handler, Convert convert, std::string_view name) {
    return MakeTokenByCallback(
        std::move(handler),
        [toktype = std::move(toktype), convert, name](API& c) -> std::optional<Token> {
            // Kept in a variable because both the conversion and the error message need it.
            const std::string text = c.Result().String();
            Conversion conv = convert(text);
            if (!conv.err.empty()) makerError(name, text, conv.err);
            return Token{c.Result().Runes(), toktype, std::move(conv.value)};
        });
}

// The first rune of the match; a match without runes is a fault of the grammar.
rune firstRune(API& c, std::string_view name) {
    const std::vector<rune>& runes = c.Result().runeList();
    if (runes.empty()) makerError(name, "", "no rune matched");
    return runes.front();
}

}  // namespace

// The callback sees the child, whose result holds what handler matched and nothing from before it.
// When it returns no token the match still succeeds and is merged, just without an added token.
Handler MakeTokenByCallback(Handler handler, TokenFunc callback) {
    return Handler::Wrapping(
        handler,
        [handler, callback = std::move(callback)](API& t) {
            API c = t.Fork();
            if (!handler(c)) return false;
            std::optional<Token> token = callback(c);
            // Added before the merge, so it precedes the tokens the handler made.
            if (token) t.Result().AddToken(std::move(*token));
            c.Merge();
            return true;
        },
        true);
}

Handler MakeStrLiteralToken(Any toktype, Handler handler) {
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            return Token{c.Result().Runes(), toktype, Any(c.Result().String())};
        });
}

// The token's runes stay as they were written, and only its value has the escapes resolved. An
// unescaped double quote ends the value, so handler normally has to match the content without the
// quotes around it.
Handler MakeStrInterpretedToken(Any toktype, Handler handler) {
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            return Token{c.Result().Runes(), toktype, Any(interpretEscapes(c.Result().String()))};
        });
}

Handler MakeByteToken(Any toktype, Handler handler) {
    return MakeTokenByCallback(
        std::move(handler), [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
            // Keeps the low 8 bits of the first rune: 'é' is U+00E9 and gives 0xE9, while 'ж' is
            // U+0436 and gives 0x36. Further runes remain in the token but do not affect the
            // value.
            const auto b = static_cast<uint8_t>(firstRune(c, "MakeByteToken") & 0xFF);
            return Token{c.Result().Runes(), toktype, Any(b)};
        });
}

Handler MakeRuneToken(Any toktype, Handler handler) {
    return MakeTokenByCallback(std::move(handler),
                               [toktype = std::move(toktype)](API& c) -> std::optional<Token> {
                                   const rune r = firstRune(c, "MakeRuneToken");
                                   return Token{c.Result().Runes(), toktype, Any(r)};
                               });
}

// Converts through the same 64-bit type as MakeInt64Token; only the kind recorded in the value
// tells the two apart.
Handler MakeIntToken(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int64_t, Kind::Int>, "MakeIntToken");
}
// The width sets the accepted range: "-128" converts, while "128" stops the program through
// makerError, so handler must keep larger numbers out.
Handler MakeInt8Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int8_t, Kind::Int8>, "MakeInt8Token");
}
Handler MakeInt16Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int16_t, Kind::Int16>, "MakeInt16Token");
}
Handler MakeInt32Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int32_t, Kind::Int32>, "MakeInt32Token");
}
Handler MakeInt64Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertSigned<int64_t, Kind::Int64>, "MakeInt64Token");
}
Handler MakeUintToken(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint64_t, Kind::Uint>, "MakeUintToken");
}
Handler MakeUint8Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint8_t, Kind::Uint8>, "MakeUint8Token");
}
Handler MakeUint16Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint16_t, Kind::Uint16>, "MakeUint16Token");
}
Handler MakeUint32Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint32_t, Kind::Uint32>, "MakeUint32Token");
}
Handler MakeUint64Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertUnsigned<uint64_t, Kind::Uint64>, "MakeUint64Token");
}
// Reads the text as a float directly, so it is rounded once, and "1e39" is out of range here
// although MakeFloat64Token takes it.
Handler MakeFloat32Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertFloat<float, Kind::Float32>, "MakeFloat32Token");
}
Handler MakeFloat64Token(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler),
                            convertFloat<double, Kind::Float64>, "MakeFloat64Token");
}
// Accepts the spellings that MatchBoolean matches, so the two can be combined; a handler that lets
// through another word such as "yes" ends in makerError.
Handler MakeBooleanToken(Any toktype, Handler handler) {
    return makeStrconvToken(std::move(toktype), std::move(handler), convertBoolean,
                            "MakeBooleanToken");
}

}  // namespace lexloom::tokenize
