// The combinators (table C): choice, sequence, negation, repetition, exclusion and look-ahead.
// Sequences, choices and repetitions keep their elements as plain steps and run the ones among
// them without a virtual call; a node that is dropped on failure anyway is not forked again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

using detail::Chain;
using detail::HandlerCore;
using detail::Matcher;
using detail::Shape;

const Matcher& bodyOf(const Handler& h) { return HandlerCore::body(h); }

bool allPlain(const std::vector<Handler>& handlers) {
    for (const Handler& h : handlers) {
        if (bodyOf(h).plain == detail::Plain::None) return false;
    }
    return true;
}

// A rune matcher's table of ASCII runes is its predicate, so most runes need no call.
bool takesRune(const Matcher& m, rune r) {
    if (r >= 0 && r < 128) return ((m.consume[r >> 6] >> (r & 63)) & 1) != 0;
    return m.TestRune(r);
}

bool acceptRune(API& t, const Matcher& m) {
    auto [r, err] = t.NextRune();
    if (err != nullptr || !takesRune(m, r)) return false;
    t.Accept();
    return true;
}

bool runOn(const Matcher& m, API& t);
bool runAtomic(const Matcher& m, API& t);

// False when m cannot match at t's position; looks only when m's start rules anything out.
inline bool mayStart(const Matcher& m, const API& t) {
    return !m.selective || m.MayMatch(t.UpcomingRune());
}

// How a sequence runs one element, decided at construction.
enum class Mode : uint8_t {
    Rune,    // read and accept on the sequence's node
    Direct,  // appends only: run on the sequence's node
    Forked,  // run on a child, merged on success
};

struct Step {
    Mode mode;
    const Matcher* m;
};

Mode modeOf(const Matcher& m) {
    if (m.shape == Shape::Rune) return Mode::Rune;
    return m.appendsOnly ? Mode::Direct : Mode::Forked;
}

struct SeqMatcher final : Matcher {
    explicit SeqMatcher(std::vector<Handler> hs) : Matcher(Shape::Seq), handlers(std::move(hs)) {
        steps.reserve(handlers.size());
        for (const Handler& h : handlers) steps.push_back({modeOf(bodyOf(h)), &bodyOf(h)});
        appendsOnly = true;
        if (allPlain(handlers)) {
            plain = detail::Plain::Seq;
            // A sequence of sequences is one sequence of all their elements, in order.
            for (const Step& step : steps) {
                if (step.m->shape == Shape::Seq) {
                    const auto& inner = static_cast<const SeqMatcher&>(*step.m).flat;
                    flat.insert(flat.end(), inner.begin(), inner.end());
                } else {
                    flat.push_back(step.m);
                }
            }
        }
    }
    // Called from outside, the node gains nothing from a failed attempt.
    bool Match(API& t) const override {
        API s = t.Fork();
        if (!run(s)) return false;
        s.Merge();
        return true;
    }
    bool MatchOn(API& t) const override { return run(t); }
    bool run(API& s) const {
        for (const Step& step : steps) {
            if (step.mode == Mode::Rune) {
                if (!acceptRune(s, *step.m)) return false;
                continue;
            }
            if (!mayStart(*step.m, s)) return false;
            if (step.mode == Mode::Direct) {
                // Same as a child merged into s; s is dropped anyway when the element fails.
                if (!runOn(*step.m, s)) return false;
                HandlerAccess::forgetPendingRune(s);
                continue;
            }
            API c = s.Fork();
            if (!runOn(*step.m, c)) return false;
            c.Merge();
        }
        return true;
    }
    // The first element that may consume r decides; one that can only match empty here lets
    // the next one see the same rune.
    bool mayConsume(rune r) const override {
        for (const Step& step : steps) {
            if (step.m->MayConsume(r)) return true;
            if (!step.m->MayMatchEmpty(r)) return false;
        }
        return false;
    }
    bool mayMatchEmpty(rune r) const override {
        for (const Step& step : steps) {
            if (!step.m->MayMatchEmpty(r)) return false;
        }
        return true;
    }
    std::vector<Handler> handlers;  // owns the bodies that steps point at
    std::vector<Step> steps;
    std::vector<const Matcher*> flat;  // for a plain sequence: elements, nested sequences opened
};

struct AnyMatcher final : Matcher {
    explicit AnyMatcher(std::vector<Handler> hs) : Matcher(Shape::Any), handlers(std::move(hs)) {
        alternatives.reserve(handlers.size());
        for (const Handler& h : handlers) {
            alternatives.push_back(&bodyOf(h));
            screens = screens || bodyOf(h).selective;
        }
        appendsOnly = true;
        atomic = true;
        if (allPlain(handlers)) {
            plain = detail::Plain::Any;
            // A choice among choices is one choice among all their alternatives, in order.
            for (const Matcher* m : alternatives) {
                if (m->shape == Shape::Any) {
                    const auto& inner = static_cast<const AnyMatcher&>(*m).flat;
                    flat.insert(flat.end(), inner.begin(), inner.end());
                } else {
                    flat.push_back(m);
                }
            }
        }
    }
    bool Match(API& t) const override { return run(t, false); }
    bool MatchOn(API& t) const override { return run(t, true); }
    // With dropOnFailure, the last alternative that may start here runs on t itself: if it
    // fails, so does t.
    bool run(API& t, bool dropOnFailure) const {
        HandlerAccess::forgetPendingRune(t);
        const rune next = screens ? t.UpcomingRune() : 0;
        size_t last = alternatives.size() - 1;
        if (dropOnFailure && screens) {
            while (last > 0 && !alternatives[last]->MayMatch(next)) --last;
        }
        for (size_t i = 0; i <= last; ++i) {
            const Matcher& m = *alternatives[i];
            if (screens && !m.MayMatch(next)) continue;
            if (m.atomic && m.appendsOnly) {
                // Run on t: a failed attempt leaves at most a pending rune, forgotten as the
                // rune read on a dropped child is.
                if (runAtomic(m, t)) return true;
                HandlerAccess::forgetPendingRune(t);
                continue;
            }
            if (dropOnFailure && i == last && m.appendsOnly) return runOn(m, t);
            API c = t.Fork();
            if (runOn(m, c)) {
                c.Merge();
                return true;
            }
        }
        return false;
    }
    bool mayConsume(rune r) const override {
        for (const Matcher* m : alternatives) {
            if (m->MayConsume(r)) return true;
        }
        return false;
    }
    bool mayMatchEmpty(rune r) const override {
        for (const Matcher* m : alternatives) {
            if (m->MayMatchEmpty(r)) return true;
        }
        return false;
    }
    std::vector<Handler> handlers;  // owns the bodies that alternatives point at
    std::vector<const Matcher*> alternatives;
    std::vector<const Matcher*> flat;  // for a plain choice: alternatives, nested choices opened
    bool screens = false;              // some alternative's start rules runes out
};

// Not(h) for an h that is not a one-rune handler: one rune where h does not match.
struct NotMatcher final : Matcher {
    explicit NotMatcher(Handler h) : Matcher(Shape::Other), handler(std::move(h)) {
        appendsOnly = true;
        atomic = true;
        if (bodyOf(handler).plain != detail::Plain::None) {
            plain = detail::Plain::Not;
            plainInner = &bodyOf(handler);
        }
    }
    bool Match(API& t) const override {
        const Matcher& m = bodyOf(handler);
        if (m.MayMatch(t.UpcomingRune())) {
            API c = t.Fork();
            if (runOn(m, c)) return false;
        }
        auto [r, err] = t.NextRune();
        if (err != nullptr) return false;
        t.Accept();
        return true;
    }
    bool mayConsume(rune r) const override { return r != detail::endOfInput; }
    bool mayMatchEmpty(rune) const override { return false; }
    Handler handler;
};

// Each successful attempt is merged straight into the node, as the repetition's contract says.
struct RepeatMatcher final : Matcher {
    RepeatMatcher(int64_t mn, int64_t mx, Handler h)
        : Matcher(Shape::Repeat),
          min(mn),
          max(mx),
          handler(std::move(h)),
          m(&bodyOf(handler)),
          atLeast(mn > 0 ? static_cast<size_t>(mn) : 0),
          atMost(mx < 0 ? SIZE_MAX : static_cast<size_t>(mx)) {
        appendsOnly = true;
        atomic = min <= 0 || max == 0;  // then it never fails
        if (m->shape == Shape::Any) {
            const Matcher* first = static_cast<const AnyMatcher*>(m)->alternatives.front();
            if (first->shape == Shape::Rune) lead = first;
        } else if (const auto* n = dynamic_cast<const NotMatcher*>(m)) {
            notOf = &bodyOf(n->handler);
        }
        if (m->plain != detail::Plain::None) plain = detail::Plain::Repeat;
    }
    bool Match(API& t) const override { return run(t); }
    bool run(API& t) const {
        if (max == 0) return true;
        if (m->shape == Shape::Rune) return runRunes(t);
        if (lead != nullptr) {
            const Matcher& first = *lead;
            return runLed(t, [&first](rune r) { return takesRune(first, r); });
        }
        if (notOf != nullptr) {
            // Not(h) takes a rune where h cannot even start as that rune alone.
            const Matcher& h = *notOf;
            return runLed(t, [&h](rune r) { return !h.MayMatch(r); });
        }
        return m->atomic && m->appendsOnly ? runAtomics(t) : runAny(t);
    }
    // For an atomic m that matches exactly the one rune where single(r) says yes (a choice led
    // by a one-rune handler, or Not): runs of such runes are taken at once, and m runs, as
    // runAtomics runs it, only at a rune they stop at.
    template <typename Single>
    bool runLed(API& t, const Single& single) const {
        HandlerAccess::forgetPendingRune(t);
        const size_t limit = max < 0 ? SIZE_MAX : static_cast<size_t>(max);
        const size_t need = min > 0 ? static_cast<size_t>(min) : 0;
        size_t total = 0;
        for (;;) {
            total += detail::Chain::acceptWhile(t, limit - total, single);
            HandlerAccess::forgetPendingRune(t);
            if (total == limit) return true;
            const bool pastMin = total >= need;
            const int64_t before = t.Result().Cursor().Rune;
            if (!mayStart(*m, t) || !runAtomic(*m, t)) {
                if (!pastMin) return false;
                HandlerAccess::forgetPendingRune(t);
                return true;
            }
            HandlerAccess::forgetPendingRune(t);
            ++total;
            // Without an upper bound, a match that took nothing would repeat for ever.
            if (pastMin && max < 0 && t.Result().Cursor().Rune == before) return true;
        }
    }
    // As acceptRune in a loop: short of min, the rune that stopped it stays pending.
    bool runRunes(API& t) const {
        HandlerAccess::forgetPendingRune(t);
        const size_t limit = max < 0 ? SIZE_MAX : static_cast<size_t>(max);
        const Matcher& rm = *m;
        const size_t total =
            detail::Chain::acceptWhile(t, limit, [&rm](rune r) { return takesRune(rm, r); });
        if (min > 0 && total < static_cast<size_t>(min)) return false;
        HandlerAccess::forgetPendingRune(t);
        return true;
    }
    // Each attempt runs on t itself: a failed one leaves at most a pending rune.
    bool runAtomics(API& t) const {
        HandlerAccess::forgetPendingRune(t);
        int64_t total = 0;
        for (; total < min; ++total) {
            if (!mayStart(*m, t) || !runAtomic(*m, t)) return false;
            HandlerAccess::forgetPendingRune(t);
        }
        for (; max < 0 || total < max; ++total) {
            const int64_t before = t.Result().Cursor().Rune;
            if (!mayStart(*m, t) || !runAtomic(*m, t)) {
                HandlerAccess::forgetPendingRune(t);
                break;
            }
            HandlerAccess::forgetPendingRune(t);
            // Without an upper bound, a match that took nothing would repeat for ever.
            if (max < 0 && t.Result().Cursor().Rune == before) break;
        }
        return true;
    }
    bool runAny(API& t) const {
        int64_t total = 0;
        for (; total < min; ++total) {
            if (!mayStart(*m, t)) return false;
            API c = t.Fork();
            if (!runOn(*m, c)) return false;
            c.Merge();
        }
        for (; max < 0 || total < max; ++total) {
            if (!mayStart(*m, t)) break;
            const int64_t before = t.Result().Cursor().Rune;
            API c = t.Fork();
            if (!runOn(*m, c)) break;
            c.Merge();
            // Without an upper bound, a match that took nothing would repeat for ever.
            if (max < 0 && t.Result().Cursor().Rune == before) break;
        }
        return true;
    }
    bool mayConsume(rune r) const override { return max != 0 && m->MayConsume(r); }
    bool mayMatchEmpty(rune r) const override {
        return min <= 0 || max == 0 || m->MayMatchEmpty(r);
    }
    int64_t min;
    int64_t max;
    Handler handler;
    const Matcher* m;
    const Matcher* lead = nullptr;   // the first alternative of m when it takes one rune
    const Matcher* notOf = nullptr;  // h when m is Not(h)
    size_t atLeast;                  // min as a count
    size_t atMost;                   // max as a count; SIZE_MAX: no upper bound
};

// The hot combinators are run without a virtual call; t is dropped by the caller on failure.
bool runOn(const Matcher& m, API& t) {
    switch (m.shape) {
        case Shape::Rune:
            return acceptRune(t, m);
        case Shape::Seq:
            return static_cast<const SeqMatcher&>(m).run(t);
        case Shape::Any:
            return static_cast<const AnyMatcher&>(m).run(t, true);
        case Shape::Repeat:
            return static_cast<const RepeatMatcher&>(m).run(t);
        case Shape::Other:
            break;
    }
    return m.MatchOn(t);
}

// For atomic matchers: run on t as the public contract says, t unchanged on failure.
bool runAtomic(const Matcher& m, API& t) {
    switch (m.shape) {
        case Shape::Rune:
            return acceptRune(t, m);
        case Shape::Any:
            return static_cast<const AnyMatcher&>(m).run(t, false);
        case Shape::Repeat:
            return static_cast<const RepeatMatcher&>(m).run(t);
        case Shape::Seq:
        case Shape::Other:
            break;
    }
    return m.Match(t);
}

// --- Plain matchers worked out over the buffer's runes ---

constexpr size_t noMatch = SIZE_MAX;
// What the scanner reads where the input fails other than by ending.
constexpr rune readError = -2;

// Runs a plain matcher over the runes from a node's position, as offsets from there: the
// model of each combinator, with no node, fork or merge. The dropped pieces are recorded in
// order; an attempt that fails may leave pieces behind, which whoever goes on after it forgets.
struct Scanner {
    read::Buffer& reader;
    int64_t offset;
    const rune* data;
    size_t avail;
    detail::PlainMatch& out;
    bool overflow = false;

    // The rune at i, or endOfInput, or readError; i is at most one past the runes read.
    rune at(size_t i) {
        if (i < avail) return data[i];
        return more(i);
    }
    rune more(size_t i) {
        const auto [ch, err] = reader.RuneAt(offset + static_cast<int64_t>(i));
        // Reading on may have moved the runes.
        std::tie(data, avail) = reader.Stored(offset);
        if (err != nullptr) return err == &read::ErrEndOfFile ? detail::endOfInput : readError;
        return ch;
    }
    // The rune as the start analysis sees it.
    rune look(size_t i) {
        const rune r = at(i);
        return r < 0 ? detail::endOfInput : r;
    }

    bool takes(const Matcher& rm, size_t i) {
        const rune r = at(i);
        return r >= 0 && takesRune(rm, r);
    }

    // Small, so that the recursion through it is cheap; the combinators are out of line.
    size_t run(const Matcher& m, size_t i) {
        switch (m.plain) {
            case detail::Plain::Rune:
                return takes(m, i) ? i + 1 : noMatch;
            case detail::Plain::End:
                return at(i) == detail::endOfInput ? i : noMatch;
            case detail::Plain::Seq:
                return seq(static_cast<const SeqMatcher&>(m), i);
            case detail::Plain::Any:
                return any(static_cast<const AnyMatcher&>(m), i);
            case detail::Plain::Repeat: {
                const auto& rp = static_cast<const RepeatMatcher&>(m);
                if (rp.m->plain == detail::Plain::Rune) return repeatRune(rp, i);
                return repeat(rp, i);
            }
            case detail::Plain::Not:
                return notRune(*m.plainInner, i);
            case detail::Plain::Drop:
                return drop(*m.plainInner, i);
            case detail::Plain::None:
                break;
        }
        return noMatch;
    }

    [[gnu::noinline]] size_t seq(const SeqMatcher& sm, size_t i) {
        for (const Matcher* element : sm.flat) {
            const Matcher& m = *element;
            if (m.plain == detail::Plain::Rune) {
                if (!takes(m, i)) return noMatch;
                ++i;
                continue;
            }
            if (m.plain == detail::Plain::Repeat) {
                // Runs of blanks and the like, the most common element, without a call.
                const auto& rp = static_cast<const RepeatMatcher&>(m);
                if (rp.m->plain == detail::Plain::Rune) {
                    i = runes(*rp.m, i, rp.atLeast, rp.atMost);
                    if (i == noMatch) return noMatch;
                    continue;
                }
            }
            i = run(m, i);
            if (i == noMatch) return noMatch;
        }
        return i;
    }

    [[gnu::noinline]] size_t repeatRune(const RepeatMatcher& rp, size_t i) {
        return runes(*rp.m, i, rp.atLeast, rp.atMost);
    }

    [[gnu::noinline]] size_t notRune(const Matcher& inner, size_t i) {
        const rune r = at(i);
        if (inner.MayMatch(r < 0 ? detail::endOfInput : r)) {
            const size_t saved = out.drops;
            const size_t e = run(inner, i);
            if (overflow) return noMatch;
            out.drops = saved;
            if (e != noMatch) return noMatch;
        }
        return r >= 0 ? i + 1 : noMatch;
    }

    [[gnu::noinline]] size_t drop(const Matcher& inner, size_t i) {
        const size_t saved = out.drops;
        const size_t e = run(inner, i);
        if (e == noMatch) return noMatch;
        // The pieces inside lie within this one.
        out.drops = saved;
        if (e == i) return e;
        if (saved == detail::PlainMatch::maxDrops) {
            overflow = true;
            return noMatch;
        }
        out.dropFrom[saved] = i;
        out.dropTo[saved] = e;
        out.drops = saved + 1;
        return e;
    }

    [[gnu::noinline]] size_t any(const AnyMatcher& a, size_t i) {
        const rune next = look(i);
        const size_t saved = out.drops;
        for (const Matcher* m : a.flat) {
            if (!m->MayMatch(next)) continue;
            const size_t e = run(*m, i);
            if (e != noMatch) return e;
            if (overflow) return noMatch;
            out.drops = saved;
        }
        return noMatch;
    }

    [[gnu::noinline]] size_t repeat(const RepeatMatcher& rp, size_t i) {
        size_t total = 0;
        for (; total < rp.atMost; ++total) {
            // A rune that m is known to take as itself alone, without running m.
            const rune r = at(i);
            if (r >= 0 && rp.lead != nullptr && takesRune(*rp.lead, r)) {
                // And the rest of a run of them, stored, at once: each is a match of m.
                ++i;
                const size_t from = i;
                const size_t stop = i + std::min(avail - i, rp.atMost - total - 1);
                while (i < stop && takesRune(*rp.lead, data[i])) ++i;
                total += i - from;
                continue;
            }
            if (r >= 0 && rp.notOf != nullptr && !rp.notOf->MayMatch(r)) {
                ++i;
                continue;
            }
            const size_t saved = out.drops;
            const size_t e = run(*rp.m, i);
            if (e == noMatch) {
                if (overflow || total < rp.atLeast) return noMatch;
                out.drops = saved;
                return i;
            }
            // Without an upper bound, a match that took nothing would repeat for ever.
            const bool stuck = e == i;
            i = e;
            if (stuck && rp.max < 0 && total >= rp.atLeast) return i;
        }
        return i;
    }

    // At most limit runes that rm takes, at least need of them.
    [[gnu::always_inline]] size_t runes(const Matcher& rm, size_t i, size_t atLeast,
                                        size_t atMost) {
        const size_t from = i;
        const size_t end = atMost > SIZE_MAX - i ? SIZE_MAX : i + atMost;
        for (;;) {
            const size_t stop = std::min(avail, end);
            while (i < stop && takesRune(rm, data[i])) ++i;
            // Stopped by a rune or by the limit; otherwise the stored runes ran out.
            if (i < stop || i == end) break;
            const rune r = more(i);
            if (r < 0 || !takesRune(rm, r)) break;
            ++i;
        }
        return i - from < atLeast ? noMatch : i;
    }
};

bool allRunes(const std::vector<Handler>& handlers) {
    for (const Handler& h : handlers) {
        if (!h.IsRune()) return false;
    }
    return true;
}

template <typename Body>
Handler made(std::shared_ptr<Body> body) {
    body->Tabulate();
    return HandlerCore::make(std::move(body));
}

Handler matchMinMax(int64_t min, int64_t max, Handler handler) {
    return made(std::make_shared<RepeatMatcher>(min, max, std::move(handler)));
}

}  // namespace

detail::Scanned detail::scanPlain(const Matcher& m, const API& t, PlainMatch& out) {
    const auto [reader, offset] = Chain::input(t);
    const auto [data, avail] = reader->Stored(offset);
    Scanner s{*reader, offset, data, avail, out};
    out.drops = 0;
    if (m.selective && !m.MayMatch(s.look(0))) return Scanned::Failed;
    const size_t end = s.run(m, 0);
    if (s.overflow) return Scanned::Unknown;
    if (end == noMatch) return Scanned::Failed;
    out.end = end;
    return Scanned::Matched;
}

detail::Scanned detail::acceptPlain(const Matcher& m, API& t) {
    // scanPlain and applyPlain in one, for the common match that drops nothing.
    PlainMatch match;
    const auto [reader, offset] = Chain::input(t);
    const auto [data, avail] = reader->Stored(offset);
    Scanner s{*reader, offset, data, avail, match};
    if (m.selective && !m.MayMatch(s.look(0))) return Scanned::Failed;
    const size_t end = s.run(m, 0);
    if (s.overflow) return Scanned::Unknown;
    if (end == noMatch) return Scanned::Failed;
    if (match.drops == 0) {
        Chain::acceptStored(t, end);
    } else {
        match.end = end;
        applyPlain(t, match);
    }
    return Scanned::Matched;
}

void detail::applyPlain(API& t, const PlainMatch& match) {
    size_t at = 0;
    for (size_t k = 0; k < match.drops; ++k) {
        Chain::acceptStored(t, match.dropFrom[k] - at);
        Chain::skipStored(t, match.dropTo[k] - match.dropFrom[k]);
        at = match.dropTo[k];
    }
    Chain::acceptStored(t, match.end - at);
}

Handler MatchAny(std::vector<Handler> handlers, Caller caller) {
    detail::requireHandlers("MatchAny", handlers, caller);
    if (handlers.empty()) {
        return detail::analysed([](API&) { return false; }, [](rune) { return false; },
                                [](rune) { return false; }, true, true);
    }
    if (allRunes(handlers)) {
        return Handler::OfRune([handlers = std::move(handlers)](rune r) {
            for (const Handler& h : handlers) {
                if (h.TestRune(r)) return true;
            }
            return false;
        });
    }
    return made(std::make_shared<AnyMatcher>(std::move(handlers)));
}

Handler MatchNot(Handler handler, Caller caller) {
    detail::requireHandler("MatchNot", handler, "handler", caller);
    if (handler.IsRune()) {
        return Handler::OfRune(
            [handler = std::move(handler)](rune r) { return !handler.TestRune(r); });
    }
    return made(std::make_shared<NotMatcher>(std::move(handler)));
}

Handler MatchSeq(std::vector<Handler> handlers, Caller caller) {
    detail::requireHandlers("MatchSeq", handlers, caller);
    return made(std::make_shared<SeqMatcher>(std::move(handlers)));
}

Handler MatchMin(int64_t min, Handler handler, Caller caller) {
    if (min < 0) detail::definitionError("MatchMin", "min must be >= 0", caller);
    detail::requireHandler("MatchMin", handler, "handler", caller);
    return matchMinMax(min, -1, std::move(handler));
}

Handler MatchMax(int64_t max, Handler handler, Caller caller) {
    if (max < 0) detail::definitionError("MatchMax", "max must be >= 0", caller);
    detail::requireHandler("MatchMax", handler, "handler", caller);
    return matchMinMax(0, max, std::move(handler));
}

Handler MatchRep(int64_t times, Handler handler, Caller caller) {
    detail::requireHandler("MatchRep", handler, "handler", caller);
    return matchMinMax(times, times, std::move(handler));
}

Handler MatchOptional(Handler handler, Caller caller) {
    detail::requireHandler("MatchOptional", handler, "handler", caller);
    return matchMinMax(0, 1, std::move(handler));
}

Handler MatchZeroOrMore(Handler handler, Caller caller) {
    detail::requireHandler("MatchZeroOrMore", handler, "handler", caller);
    return matchMinMax(0, -1, std::move(handler));
}

Handler MatchOneOrMore(Handler handler, Caller caller) {
    detail::requireHandler("MatchOneOrMore", handler, "handler", caller);
    return matchMinMax(1, -1, std::move(handler));
}

Handler MatchMinMax(int64_t min, int64_t max, Handler handler, Caller caller) {
    if (max < 0) detail::definitionError("MatchMinMax", "max must be >= 0", caller);
    if (min < 0) detail::definitionError("MatchMinMax", "min must be >= 0", caller);
    if (max < min) {
        detail::definitionError("MatchMinMax", "max %d must not be < min %d", caller, {max, min});
    }
    detail::requireHandler("MatchMinMax", handler, "handler", caller);
    return matchMinMax(min, max, std::move(handler));
}

Handler MatchSeparated(Handler separator, Handler separated, Caller caller) {
    detail::requireHandler("MatchSeparated", separator, "separator", caller);
    detail::requireHandler("MatchSeparated", separated, "separated", caller);
    Handler more = MatchZeroOrMore(MatchSeq({std::move(separator), separated}));
    return MatchSeq({std::move(separated), std::move(more)});
}

Handler MatchExcept(Handler handler, Handler except, Caller caller) {
    detail::requireHandler("MatchExcept", handler, "handler", caller);
    detail::requireHandler("MatchExcept", except, "except", caller);
    const bool appendsOnly = bodyOf(handler).appendsOnly;
    const bool atomic = bodyOf(handler).atomic;
    return detail::wrapping(
        std::move(handler),
        [except = std::move(except)](const Handler& h, API& t) {
            const Matcher& e = bodyOf(except);
            if (e.MayMatch(t.UpcomingRune())) {
                API c = t.Fork();
                if (runOn(e, c)) return false;
            }
            return h(t);
        },
        appendsOnly, atomic);
}

Handler MatchFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchFollowedBy", handler, "handler", caller);
    return detail::wrapping(
        std::move(handler),
        [lookAhead = std::move(lookAhead)](const Handler& h, API& t) {
            API c = t.Fork();
            if (!runOn(bodyOf(h), c)) return false;
            {
                API d = c.Fork();
                if (!runOn(bodyOf(lookAhead), d)) return false;
            }
            c.Merge();
            return true;
        },
        true, true);
}

Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchWhileFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchWhileFollowedBy", handler, "handler", caller);
    return detail::wrapping(
        MatchFollowedBy(std::move(lookAhead), std::move(handler)),
        [](const Handler& f, API& t) {
            int64_t matches = 0;
            for (;;) {
                const int64_t before = t.Result().Cursor().Rune;
                if (!f(t)) break;
                ++matches;
                // A match that took nothing would repeat for ever.
                if (t.Result().Cursor().Rune == before) break;
            }
            return matches > 0;
        },
        true, true);
}

}  // namespace lexloom::tokenize
