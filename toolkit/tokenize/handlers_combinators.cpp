// The combinators (table C): choice, sequence, negation, repetition, exclusion and look-ahead.
// A combinator whose parts are all compiled is compiled too, into one flat program that one
// scan runs over the buffered input and one commit applies to the node. The others run on
// nodes: a compiled part through scan and commit on the node it is given, any other part on a
// child, forked and merged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

using detail::Chain;
using detail::HandlerCore;
using detail::Matcher;
using detail::Op;
using detail::Program;
using detail::Shape;

const Matcher& bodyOf(const Handler& h) { return HandlerCore::body(h); }

bool allCompiled(const std::vector<Handler>& handlers) {
    for (const Handler& h : handlers) {
        if (bodyOf(h).program == nullptr) return false;
    }
    return true;
}

bool runOn(const Matcher& m, API& t);

// False when m cannot match at t's position; looks only when m's start rules anything out.
inline bool mayStart(const Matcher& m, const API& t) {
    return !m.selective || m.MayMatch(t.UpcomingRune());
}

// A sequence or choice of compiled parts as one step: nested sequences (choices) are opened,
// since a sequence of sequences is one sequence of all their elements.
Program compileList(Op op, const std::vector<Handler>& handlers, const Matcher* source) {
    Program p;
    size_t steps = 1;
    size_t inner = 0;  // parts of the parts
    size_t own = 0;    // parts of this step, nested lists of the same kind opened
    for (const Handler& h : handlers) {
        const Program& hp = *bodyOf(h).program;
        const detail::Step& root = hp.steps[hp.root];
        steps += hp.steps.size();
        inner += hp.parts.size();
        own += root.op == op ? root.count : 1;
    }
    p.steps.reserve(steps);
    p.parts.reserve(inner + own);
    std::vector<uint32_t> parts;
    parts.reserve(own);
    for (const Handler& h : handlers) {
        const uint32_t root = p.graft(*bodyOf(h).program);
        const detail::Step& s = p.steps[root];
        if (s.op == op) {
            for (uint32_t k = 0; k < s.count; ++k) parts.push_back(p.parts[s.first + k]);
        } else {
            parts.push_back(root);
        }
    }
    const auto first = static_cast<uint32_t>(p.parts.size());
    p.parts.insert(p.parts.end(), parts.begin(), parts.end());
    p.root = p.add({op, first, static_cast<uint32_t>(parts.size()), 0, 0, source});
    return p;
}

// A step over one compiled part (and, for Except and FollowedBy, a second one).
Program compileOver(Op op, const Matcher& part, const Matcher* source, size_t min = 0,
                    size_t max = 0, const Matcher* second = nullptr) {
    Program p;
    const Program* guard = second != nullptr ? second->program : nullptr;
    p.steps.reserve(part.program->steps.size() + 1 + (guard ? guard->steps.size() : 0));
    p.parts.reserve(part.program->parts.size() + (guard ? guard->parts.size() : 0));
    const uint32_t first = p.graft(*part.program);
    const uint32_t other = second != nullptr ? p.graft(*second->program) : 0;
    p.root = p.add({op, first, other, min, max, source});
    return p;
}

struct SeqMatcher final : Matcher {
    explicit SeqMatcher(std::vector<Handler> hs) : Matcher(Shape::Seq), handlers(std::move(hs)) {
        parts.reserve(handlers.size());
        for (const Handler& h : handlers) parts.push_back(&bodyOf(h));
        appendsOnly = true;
        if (allCompiled(handlers)) Compile(compileList(Op::Seq, handlers, this));
    }
    // Called from outside, the node gains nothing from a failed attempt.
    bool Match(API& t) const override {
        if (program) return detail::scanCommit(*program, t);
        API s = t.Fork();
        if (!run(s)) return false;
        s.Merge();
        return true;
    }
    bool MatchOn(API& t) const override { return run(t); }
    bool run(API& s) const {
        if (program) return detail::scanCommit(*program, s);
        for (const Matcher* m : parts) {
            if (m->program) {
                // Appends only, and s is dropped anyway when the part fails.
                if (!detail::scanCommit(*m->program, s)) return false;
                continue;
            }
            if (!mayStart(*m, s)) return false;
            if (m->appendsOnly) {
                // Same as a child merged into s; s is dropped anyway when the element fails.
                if (!runOn(*m, s)) return false;
                HandlerAccess::forgetPendingRune(s);
                continue;
            }
            API c = s.Fork();
            if (!runOn(*m, c)) return false;
            c.Merge();
        }
        return true;
    }
    // The first element that may consume r decides; one that can only match empty here lets
    // the next one see the same rune.
    bool mayConsume(rune r) const override {
        for (const Matcher* m : parts) {
            if (m->MayConsume(r)) return true;
            if (!m->MayMatchEmpty(r)) return false;
        }
        return false;
    }
    bool mayMatchEmpty(rune r) const override {
        for (const Matcher* m : parts) {
            if (!m->MayMatchEmpty(r)) return false;
        }
        return true;
    }
    bool tabulateASCII() override {
        for (int half = 0; half < 2; ++half) {
            uint64_t reach = ~uint64_t{0};  // runes every earlier part may match empty at
            uint64_t takes = 0;
            for (const Matcher* m : parts) {
                takes |= reach & m->consume[half];
                reach &= m->empty[half];
            }
            consume[half] = takes;
            empty[half] = reach;
        }
        return true;
    }
    std::vector<Handler> handlers;  // owns the bodies that parts point at
    std::vector<const Matcher*> parts;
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
        if (allCompiled(handlers)) Compile(compileList(Op::Any, handlers, this));
    }
    bool Match(API& t) const override { return run(t, false); }
    bool MatchOn(API& t) const override { return run(t, true); }
    // With dropOnFailure, the last alternative that may start here runs on t itself: if it
    // fails, so does t.
    bool run(API& t, bool dropOnFailure) const {
        if (program) return detail::scanCommit(*program, t);
        HandlerAccess::forgetPendingRune(t);
        const rune next = screens ? t.UpcomingRune() : 0;
        size_t last = alternatives.size() - 1;
        if (dropOnFailure && screens) {
            while (last > 0 && !alternatives[last]->MayMatch(next)) --last;
        }
        for (size_t i = 0; i <= last; ++i) {
            const Matcher& m = *alternatives[i];
            if (screens && !m.MayMatch(next)) continue;
            // A compiled alternative that fails leaves t as it was.
            if (m.program) {
                if (detail::scanCommit(*m.program, t)) return true;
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
    bool tabulateASCII() override {
        for (int half = 0; half < 2; ++half) {
            consume[half] = empty[half] = 0;
            for (const Matcher* m : alternatives) {
                consume[half] |= m->consume[half];
                empty[half] |= m->empty[half];
            }
        }
        return true;
    }
    std::vector<Handler> handlers;  // owns the bodies that alternatives point at
    std::vector<const Matcher*> alternatives;
    bool screens = false;  // some alternative's start rules runes out
};

// Not(h) for an h that is not a one-rune handler: one rune where h does not match.
struct NotMatcher final : Matcher {
    explicit NotMatcher(Handler h) : Matcher(Shape::Other), handler(std::move(h)) {
        appendsOnly = true;
        atomic = true;
        const Matcher& m = bodyOf(handler);
        if (m.program) Compile(compileOver(Op::Not, m, this));
    }
    bool Match(API& t) const override {
        if (program) return detail::scanCommit(*program, t);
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
        : Matcher(Shape::Repeat), min(mn), max(mx), handler(std::move(h)), m(&bodyOf(handler)) {
        appendsOnly = true;
        atomic = min <= 0 || max == 0;  // then it never fails
        if (m->program) {
            Compile(compileOver(Op::Repeat, *m, this, mn > 0 ? static_cast<size_t>(mn) : 0,
                                mx < 0 ? SIZE_MAX : static_cast<size_t>(mx)));
            // Short of min, the matches it made are what at most min - 1 of them make.
            if (mn > 1) {
                short_ = std::make_unique<Program>(
                    compileOver(Op::Repeat, *m, this, 0, static_cast<size_t>(mn - 1)));
                // It matches everywhere, empty where nothing else.
                detail::Step& root = short_->steps[short_->root];
                root.ascii[0] = root.ascii[1] = ~uint64_t{0};
            }
        }
    }
    bool Match(API& t) const override { return run(t); }
    bool run(API& t) const {
        if (program) {
            if (detail::scanCommit(*program, t)) return true;
            // A failed repetition leaves its successful attempts merged into t, as the
            // repetition does that runs on nodes.
            if (short_) detail::scanCommit(*short_, t);
            return false;
        }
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
    bool tabulateASCII() override {
        for (int half = 0; half < 2; ++half) {
            consume[half] = max != 0 ? m->consume[half] : 0;
            empty[half] = min <= 0 || max == 0 ? ~uint64_t{0} : m->empty[half];
        }
        return true;
    }
    int64_t min;
    int64_t max;
    Handler handler;
    const Matcher* m;
    std::unique_ptr<Program> short_;  // compiled, for min > 1: at most min - 1 matches
};

// Except(h, e) and FollowedBy(l, h): the start is h's.
struct GuardMatcher final : Matcher {
    GuardMatcher(Op o, Handler h, Handler g)
        : Matcher(Shape::Other), op(o), handler(std::move(h)), guard(std::move(g)) {
        const Matcher& hm = bodyOf(handler);
        appendsOnly = op == Op::FollowedBy || hm.appendsOnly;
        atomic = op == Op::FollowedBy || hm.atomic;
        if (hm.program && bodyOf(guard).program) {
            Compile(compileOver(op, hm, this, 0, 0, &bodyOf(guard)));
        }
    }
    bool Match(API& t) const override {
        if (program) return detail::scanCommit(*program, t);
        const Matcher& g = bodyOf(guard);
        if (op == Op::Except) {
            if (g.MayMatch(t.UpcomingRune())) {
                API c = t.Fork();
                if (runOn(g, c)) return false;
            }
            return handler(t);
        }
        API c = t.Fork();
        if (!runOn(bodyOf(handler), c)) return false;
        {
            API d = c.Fork();
            if (!runOn(g, d)) return false;
        }
        c.Merge();
        return true;
    }
    bool mayConsume(rune r) const override { return bodyOf(handler).MayConsume(r); }
    bool mayMatchEmpty(rune r) const override { return bodyOf(handler).MayMatchEmpty(r); }
    Op op;
    Handler handler;
    Handler guard;  // the exception, or the look-ahead
};

// The hot combinators are run without a virtual call; t is dropped by the caller on failure.
bool runOn(const Matcher& m, API& t) {
    if (m.program) return detail::scanCommit(*m.program, t);
    switch (m.shape) {
        case Shape::Seq:
            return static_cast<const SeqMatcher&>(m).run(t);
        case Shape::Any:
            return static_cast<const AnyMatcher&>(m).run(t, true);
        case Shape::Repeat:
            return static_cast<const RepeatMatcher&>(m).run(t);
        case Shape::Rune:
        case Shape::Other:
            break;
    }
    return m.MatchOn(t);
}

// --- The scan of a compiled handler over the buffered input ---

constexpr size_t noMatch = SIZE_MAX;
// What the scan reads where the input fails other than by ending.
constexpr rune readError = -2;

// Runs a program over the runes from a node's position, as offsets from there, with no node,
// fork or merge. The dropped pieces are recorded in order; an attempt that fails may leave
// pieces behind, which whoever goes on after it forgets.
struct Scan {
    const detail::Step* steps;
    const uint32_t* parts;
    read::Buffer& reader;
    int64_t offset;
    const rune* data;
    size_t avail;
    std::vector<std::pair<size_t, size_t>>& drops;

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
    bool takes(const detail::Step& rs, size_t i) {
        const rune r = at(i);
        return r >= 0 && rs.Takes(r);
    }
    const detail::Step& step(uint32_t k) const { return steps[k]; }
    const detail::Step& part(const detail::Step& s, uint32_t k) const {
        return steps[parts[s.first + k]];
    }

    // Small, so that the recursion through it is cheap; the combinators are out of line.
    size_t run(const detail::Step& s, size_t i) {
        switch (s.op) {
            case Op::Rune:
                return takes(s, i) ? i + 1 : noMatch;
            case Op::End:
                return at(i) == detail::endOfInput ? i : noMatch;
            case Op::Seq:
                return seq(s, i);
            case Op::Any:
                return any(s, i);
            case Op::Repeat:
                if (step(s.first).op == Op::Rune) return repeatRune(s, i);
                return repeat(s, i);
            case Op::Not:
                return notRune(step(s.first), i);
            case Op::Drop:
                return drop(step(s.first), i);
            case Op::Except:
                return except(s, i);
            case Op::FollowedBy:
                return followedBy(s, i);
        }
        return noMatch;
    }

    [[gnu::noinline]] size_t seq(const detail::Step& s, size_t i) {
        for (uint32_t k = 0; k < s.count; ++k) {
            const detail::Step& e = part(s, k);
            if (e.op == Op::Rune) {
                if (!takes(e, i)) return noMatch;
                ++i;
                continue;
            }
            // Runs of blanks and the like, the most common element, without a call.
            if (e.op == Op::Repeat && step(e.first).op == Op::Rune) {
                i = runes(step(e.first), i, e.min, e.max);
            } else {
                i = run(e, i);
            }
            if (i == noMatch) return noMatch;
        }
        return i;
    }

    [[gnu::noinline]] size_t repeatRune(const detail::Step& s, size_t i) {
        return runes(step(s.first), i, s.min, s.max);
    }

    [[gnu::noinline]] size_t notRune(const detail::Step& inner, size_t i) {
        const rune r = at(i);
        if (inner.MayStart(r < 0 ? detail::endOfInput : r)) {
            const size_t saved = drops.size();
            const size_t e = run(inner, i);
            drops.resize(saved);
            if (e != noMatch) return noMatch;
        }
        return r >= 0 ? i + 1 : noMatch;
    }

    [[gnu::noinline]] size_t drop(const detail::Step& inner, size_t i) {
        const size_t saved = drops.size();
        const size_t e = run(inner, i);
        if (e == noMatch) return noMatch;
        // The pieces inside lie within this one.
        drops.resize(saved);
        if (e != i) drops.emplace_back(i, e);
        return e;
    }

    [[gnu::noinline]] size_t any(const detail::Step& s, size_t i) {
        const rune next = look(i);
        const size_t saved = drops.size();
        for (uint32_t k = 0; k < s.count; ++k) {
            const detail::Step& alt = part(s, k);
            if (!alt.MayStart(next)) continue;
            const size_t e = run(alt, i);
            if (e != noMatch) return e;
            drops.resize(saved);
        }
        return noMatch;
    }

    [[gnu::noinline]] size_t except(const detail::Step& s, size_t i) {
        const detail::Step& exception = step(s.count);
        if (exception.MayStart(look(i))) {
            const size_t saved = drops.size();
            const size_t e = run(exception, i);
            drops.resize(saved);
            if (e != noMatch) return noMatch;
        }
        return run(step(s.first), i);
    }

    [[gnu::noinline]] size_t followedBy(const detail::Step& s, size_t i) {
        const size_t e = run(step(s.first), i);
        if (e == noMatch) return noMatch;
        const size_t saved = drops.size();
        const size_t ahead = run(step(s.count), e);
        drops.resize(saved);
        return ahead == noMatch ? noMatch : e;
    }

    [[gnu::noinline]] size_t repeat(const detail::Step& s, size_t i) {
        const detail::Step& m = step(s.first);
        // A choice led by a one-rune alternative takes such a rune as a match of its own, and
        // Not(h) a rune where h cannot even start: runs of them need no call.
        const detail::Step* lead = nullptr;
        if (m.op == Op::Any && part(m, 0).op == Op::Rune) lead = &part(m, 0);
        const detail::Step* notOf = m.op == Op::Not ? &step(m.first) : nullptr;
        size_t total = 0;
        for (; total < s.max; ++total) {
            const rune r = at(i);
            if (r >= 0 && lead != nullptr && lead->Takes(r)) {
                // And the rest of a run of them, stored, at once: each is a match of m.
                ++i;
                const size_t from = i;
                const size_t stop = i + std::min(avail - i, s.max - total - 1);
                while (i < stop && lead->Takes(data[i])) ++i;
                total += i - from;
                continue;
            }
            if (r >= 0 && notOf != nullptr && !notOf->MayStart(r)) {
                ++i;
                continue;
            }
            const size_t saved = drops.size();
            const size_t e = run(m, i);
            if (e == noMatch) {
                if (total < s.min) return noMatch;
                drops.resize(saved);
                return i;
            }
            // Without an upper bound, a match that took nothing would repeat for ever.
            const bool stuck = e == i;
            i = e;
            if (stuck && s.max == SIZE_MAX && total >= s.min) return i;
        }
        return i;
    }

    // At most atMost runes that rm takes, at least atLeast of them.
    [[gnu::always_inline]] size_t runes(const detail::Step& rm, size_t i, size_t atLeast,
                                        size_t atMost) {
        const size_t from = i;
        const size_t end = atMost > SIZE_MAX - i ? SIZE_MAX : i + atMost;
        for (;;) {
            const size_t stop = std::min(avail, end);
            while (i < stop && rm.Takes(data[i])) ++i;
            // Stopped by a rune or by the limit; otherwise the stored runes ran out.
            if (i < stop || i == end) break;
            const rune r = more(i);
            if (r < 0 || !rm.Takes(r)) break;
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

bool detail::scan(const Program& program, const API& t, size_t& end) {
    const auto [reader, offset] = Chain::input(t);
    const auto [data, avail] = reader->Stored(offset);
    std::vector<std::pair<size_t, size_t>>& drops = Chain::drops(t);
    const detail::Step& root = program.steps[program.root];
    Scan s{program.steps.data(), program.parts.data(), *reader, offset, data, avail, drops};
    if (root.source->selective && !root.MayStart(s.look(0))) return false;
    end = s.run(root, 0);
    if (end != noMatch) return true;
    // Pieces of the attempts that failed.
    drops.clear();
    return false;
}

void detail::commitDrops(API& t, size_t end) {
    const std::vector<std::pair<size_t, size_t>>& drops = Chain::drops(t);
    size_t at = 0;
    for (const auto& [from, to] : drops) {
        Chain::acceptStored(t, from - at);
        Chain::skipStored(t, to - from);
        at = to;
    }
    Chain::acceptStored(t, end - at);
    Chain::drops(t).clear();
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
    return made(std::make_shared<GuardMatcher>(Op::Except, std::move(handler), std::move(except)));
}

Handler MatchFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchFollowedBy", handler, "handler", caller);
    return made(
        std::make_shared<GuardMatcher>(Op::FollowedBy, std::move(handler), std::move(lookAhead)));
}

Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchWhileFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchWhileFollowedBy", handler, "handler", caller);
    Handler followed = MatchFollowedBy(std::move(lookAhead), std::move(handler));
    // Compiled, it is one or more matches, a match that took nothing ending the run.
    if (bodyOf(followed).program) return matchMinMax(1, -1, std::move(followed));
    return detail::wrapping(
        std::move(followed),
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
