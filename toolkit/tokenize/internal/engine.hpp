// The matching engine behind handlers: the compiled form of a handler, the scan of it over
// the buffered input and the commit of a match to a node, and the bodies that handlers share.
// Used by the toolkit's own sources and tests; not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handler.hpp"

namespace lexloom::tokenize::detail {

/// The next rune as the start analysis sees it at the end of the input or after a read error.
constexpr rune endOfInput = -1;

/// Which combinator runs on nodes a matcher is, so that they run one another without a
/// virtual call: a one-rune handler, a sequence, a choice, a repetition, or anything else.
enum class Shape : uint8_t { Other, Rune, Seq, Any, Repeat };

struct Matcher;

/// The kinds of step of a compiled handler.
enum class Op : uint8_t {
    Rune,        // one rune that the source's predicate takes
    End,         // the end of the input, taking nothing
    Seq,         // the parts in order
    Any,         // the first part that matches
    Repeat,      // part first, min to max times
    Not,         // one rune where part first does not match
    Drop,        // part first, its runes passed over instead of taken
    Except,      // part first where part second does not match
    FollowedBy,  // part first where part second matches after it, taking nothing of that
};

/// One step of a compiled handler; its parts are other steps of the same program.
struct Step {
    Op op = Op::Rune;
    /// Seq and Any: the parts are the program's parts at [first, first + count). Repeat, Not,
    /// Drop, Except and FollowedBy: the step first; Except and FollowedBy also the step count.
    uint32_t first = 0;
    uint32_t count = 0;
    size_t min = 0;  // Repeat: at least this many matches
    size_t max = 0;  // Repeat: at most this many; SIZE_MAX: no upper bound
    /// The handler this step was compiled from: its start analysis and, for Rune, its
    /// predicate. Kept alive by the handler that owns the program.
    const Matcher* source = nullptr;
    /// The ASCII runes a match may start at (Rune: the ones it takes), as bits, filled in by
    /// Program::add from the source; for runes beyond ASCII and the end the source answers.
    uint64_t ascii[2] = {0, 0};

    /// Whether the step, a Rune, takes r (a rune, not the end or an error).
    bool Takes(rune r) const;
    /// Whether a match of the step may start where the next rune is r (endOfInput: none).
    bool MayStart(rune r) const;
};

/// A handler made only of atoms, combinators and Drop, compiled when it is built into one
/// flat form: the steps, the lists of parts of sequences and choices, and the first step.
struct Program {
    std::vector<Step> steps;
    std::vector<uint32_t> parts;
    uint32_t root = 0;

    /// Copies another program's steps in, its indices moved; returns where its root is now.
    uint32_t graft(const Program& other) {
        const auto stepBase = static_cast<uint32_t>(steps.size());
        const auto partBase = static_cast<uint32_t>(parts.size());
        for (Step s : other.steps) {
            if (s.op == Op::Seq || s.op == Op::Any) {
                s.first += partBase;
            } else if (s.op != Op::Rune && s.op != Op::End) {
                s.first += stepBase;
                if (s.op == Op::Except || s.op == Op::FollowedBy) s.count += stepBase;
            }
            steps.push_back(s);
        }
        for (uint32_t part : other.parts) parts.push_back(part + stepBase);
        return other.root + stepBase;
    }
    /// Adds a step; returns its index. Its bits are filled in when its source is tabulated.
    uint32_t add(Step s);
};

/// The body that copies of one Handler share. Besides matching, it answers for the start of a
/// match, so that combinators skip attempts that cannot start without forking for them.
struct Matcher : MatcherBase {
    explicit Matcher(Shape s) : shape(s) {}
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    /// Only for appendsOnly matchers: runs on a node that its caller drops when this fails,
    /// so that a sequence need not keep t unchanged on failure and may skip its own fork.
    virtual bool MatchOn(API& t) const { return Match(t); }
    /// For Shape::Rune: whether the rune is taken.
    virtual bool TestRune(rune) const { return false; }
    /// False only when no match can start by consuming r (endOfInput: none left).
    virtual bool mayConsume(rune) const { return true; }
    /// False only when no match can be empty where the next rune is r.
    virtual bool mayMatchEmpty(rune) const { return true; }

    bool MayConsume(rune r) const {
        if (r >= 0 && r < 128) return ((consume[r >> 6] >> (r & 63)) & 1) != 0;
        if (r == endOfInput) return endConsume;
        return !known || mayConsume(r);
    }
    bool MayMatchEmpty(rune r) const {
        if (r >= 0 && r < 128) return ((empty[r >> 6] >> (r & 63)) & 1) != 0;
        if (r == endOfInput) return endEmpty;
        return !known || mayMatchEmpty(r);
    }
    bool MayMatch(rune r) const { return MayConsume(r) || MayMatchEmpty(r); }

    /// Tabulates mayConsume and mayMatchEmpty for ASCII and the end of the input; called once
    /// the matcher is fully built.
    /// Fills consume and empty for ASCII from the matcher's structure (its parts' tables, its
    /// predicate) in one call, as the rune by rune questions would; false where it cannot.
    virtual bool tabulateASCII() { return false; }

    void Tabulate() {
        if (!tabulateASCII()) {
            for (rune r = 0; r < 128; ++r) {
                const uint64_t bit = uint64_t{1} << (r & 63);
                if (!mayConsume(r)) consume[r >> 6] &= ~bit;
                if (!mayMatchEmpty(r)) empty[r >> 6] &= ~bit;
            }
        }
        endConsume = mayConsume(endOfInput);
        endEmpty = mayMatchEmpty(endOfInput);
        known = true;
        constexpr uint64_t all = ~uint64_t{0};
        selective = (consume[0] | empty[0]) != all || (consume[1] | empty[1]) != all ||
                    !(endConsume || endEmpty);
        if (program) {
            // The root step is this matcher's own; the others came tabulated from its parts.
            Step& root = program->steps[program->root];
            const bool rune = root.op == Op::Rune;
            for (int half = 0; half < 2; ++half) {
                root.ascii[half] = rune ? consume[half] : consume[half] | empty[half];
            }
        }
    }

    const Shape shape;
    /// The compiled form; none for a handler that makes tokens, rewrites runes or runs code of
    /// its own, and for any handler holding one. Points at compiled, held in place.
    Program* program = nullptr;
    /// Makes p the compiled form.
    void Compile(Program p) {
        compiled = std::move(p);
        program = &compiled;
    }
    Program compiled;
    /// The matcher only adds to the node it is given (by accepting runes or merging children)
    /// and reads nothing the node held before, so it may run on a node that holds earlier
    /// matches instead of on a fresh child.
    bool appendsOnly = false;
    /// A failed match leaves the node as it was, but for a pending rune, so a caller may run
    /// it on its own node instead of a child.
    bool atomic = false;
    bool known = false;
    /// MayMatch rules out some rune of ASCII or the end of the input.
    bool selective = false;
    bool endConsume = true;
    bool endEmpty = true;
    uint64_t consume[2] = {~uint64_t{0}, ~uint64_t{0}};
    uint64_t empty[2] = {~uint64_t{0}, ~uint64_t{0}};
};

inline bool Step::Takes(rune r) const {
    if (r < 128) return ((ascii[r >> 6] >> (r & 63)) & 1) != 0;
    return source->TestRune(r);
}

inline bool Step::MayStart(rune r) const {
    if (r >= 0 && r < 128) return ((ascii[r >> 6] >> (r & 63)) & 1) != 0;
    return source->MayMatch(r);
}

inline uint32_t Program::add(Step s) {
    steps.push_back(s);
    return static_cast<uint32_t>(steps.size() - 1);
}

/// A handler made from a callable: its code decides, and nothing is known of its start.
struct OpaqueMatcher final : Matcher {
    explicit OpaqueMatcher(std::unique_ptr<const Code> c)
        : Matcher(Shape::Other), code(std::move(c)) {}
    bool Match(API& t) const override { return code->Run(t); }
    // Straight to the code, not through Match: a dispatch less per run.
    bool MatchOn(API& t) const override { return code->Run(t); }
    std::unique_ptr<const Code> code;
};

/// A handler of one rune that a predicate takes, compiled as the one step it is.
struct RuneMatcher final : Matcher {
    explicit RuneMatcher(std::unique_ptr<const RuneTest> p)
        : Matcher(Shape::Rune), pred(std::move(p)) {
        Program one;
        one.root = one.add({Op::Rune, 0, 0, 0, 0, this});
        Compile(std::move(one));
    }
    bool Match(API& t) const override {
        auto [r, err] = t.NextRune();
        if (err != nullptr || !Takes(r)) return false;
        t.Accept();
        return true;
    }
    /// Whether r is taken: ASCII from the table, the rest from the predicate.
    bool Takes(rune r) const {
        if (r >= 0 && r < 128) return ((consume[r >> 6] >> (r & 63)) & 1) != 0;
        return pred->Test(r);
    }
    bool TestRune(rune r) const override { return Takes(r); }
    bool mayConsume(rune r) const override { return r != endOfInput && pred->Test(r); }
    bool mayMatchEmpty(rune) const override { return false; }
    bool tabulateASCII() override {
        consume[0] = consume[1] = empty[0] = empty[1] = 0;
        if (!pred->ASCII(consume)) {
            for (rune r = 0; r < 128; ++r) {
                if (pred->Test(r)) consume[r >> 6] |= uint64_t{1} << (r & 63);
            }
        }
        return true;
    }
    std::unique_ptr<const RuneTest> pred;
};

/// Works out where program matches at t's position without changing t (the buffer may read
/// on): true and the end, as a rune count from t's position, when it matched. The pieces it
/// drops are kept in t's tree for the commit that must follow; none are kept otherwise.
bool scan(const Program& program, const API& t, size_t& end);
/// scan with the one-rune handler's case, the most common token of all, inline.
inline bool scanFast(const Program& program, const API& t, size_t& end) {
    const Step& root = program.steps[program.root];
    if (root.op == Op::Rune) {
        const auto [reader, offset] = Chain::input(t);
        const auto [data, avail] = reader->Stored(offset);
        if (avail > 0) {
            end = 1;
            return root.Takes(data[0]);
        }
    }
    return scan(program, t, end);
}
/// commit of a match that drops pieces.
void commitDrops(API& t, size_t end);
/// Makes t, which stands where the last scan on its tree ran and has neither a pending rune nor
/// a child, what running the program on it leaves: the kept runes taken, the dropped ones
/// passed over.
inline void commit(API& t, size_t end) {
    if (Chain::drops(t).empty()) {
        Chain::acceptStored(t, end);
    } else {
        commitDrops(t, end);
    }
}
/// commit on a node that holds nothing, on the chain: the root after a Reset, or a child just
/// forked from it.
inline void commitFresh(API& t, size_t end) {
    if (Chain::drops(t).empty()) {
        Chain::acceptStoredFresh(t, end);
    } else {
        commitDrops(t, end);
    }
}
/// scan and, when it matched, commit on t: the compiled handler run on t.
inline bool scanCommit(const Program& program, API& t) {
    size_t end = 0;
    if (!scanFast(program, t, end)) return false;
    // As a fork from t would find it.
    Chain::settle(t);
    commit(t, end);
    return true;
}

/// The library's way into handler bodies.
struct HandlerCore {
    static Handler make(std::shared_ptr<const Matcher> body) {
        Handler h;
        h.body_ = std::move(body);
        return h;
    }
    static const Matcher& body(const Handler& h) { return static_cast<const Matcher&>(*h.body_); }
    /// Runs h on a node that the caller has just forked for it and drops when h fails, so
    /// that a sequence need not fork a node of its own.
    static bool runFresh(const Handler& h, API& c) { return body(h).MatchOn(c); }
};

/// AcceptOnFresh, inline for the parser driver.
inline bool acceptOnFresh(const Handler& handler, API& t) {
    const Matcher& body = HandlerCore::body(handler);
    if (body.program) {
        // A match worked out on the buffer is applied to t, and a failure leaves it as it is.
        size_t end = 0;
        if (!scanFast(*body.program, t, end)) return false;
        commitFresh(t, end);
        return true;
    }
    if (!body.MayMatch(t.UpcomingRune())) return false;
    // t holds nothing and stands where a child forked from it would start, so the handler
    // runs on t itself, as on a child merged into it; a failure is undone by moving t back.
    const Chain::Mark start = Chain::mark(t);
    if (!HandlerCore::runFresh(handler, t)) {
        Chain::rewind(t, start);
        return false;
    }
    forgetPendingRune(t);
    return true;
}

/// MatchOnChild, inline for the parser driver.
inline API matchOnChild(const Handler& handler, API& t) {
    const Matcher& body = HandlerCore::body(handler);
    if (body.program) {
        // Worked out on the buffer first, so that a failure needs no node.
        size_t end = 0;
        if (!scanFast(*body.program, t, end)) return {};
        API child = t.Fork();
        commitFresh(child, end);
        return child;
    }
    // A handler that cannot start with the next rune fails without a node to fail on.
    if (!body.MayMatch(t.UpcomingRune())) return {};
    API child = t.Fork();
    if (!HandlerCore::runFresh(handler, child)) return {};
    return child;
}

}  // namespace lexloom::tokenize::detail
