/*
 * Drives tokenizer nodes through reading, forking, merging, resetting, disposing and flushing, and
 * compares their runes, tokens and cursors with values worked out by hand. The tests build a root
 * with NewAPI, take runes on it or on forks of it, then look at both sides of the merge. Misuse
 * ends the process, so those cases run as death tests that match the exit code and the whole
 * message. Node reuse is seen from outside in two ways: by the addresses of the results, and by a
 * count of allocations kept by replaced global operators.
 */
#include "toolkit/tokenize/api.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fatal_text.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/read/read.hpp"
#include "toolkit/tokenize/callerinfo.hpp"
#include "toolkit/tokenize/result.hpp"

// Counts the allocations of the whole test binary, for the steady-state test below.
namespace {
// Grows with each allocation and is not lowered by a delete, so two equal readings mean that
// nothing was allocated between them, not merely that the totals balance.
long allocations = 0;
}  // namespace

// Out of line, so that the compiler does not pair a new expression with free() and warn.
[[gnu::noinline]] void* operator new(std::size_t n) {
    ++allocations;
    // malloc may return null for a size of zero, which would be taken for exhaustion here, so one
    // byte is asked for instead.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so both the plain and the sized delete have to
// hand it to free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace lexloom::tokenize {
namespace {

// Reads and accepts n runes.
void take(API& t, int n) {
    // The two calls must alternate: a second NextRune without an Accept ends the process. A failed
    // ASSERT_EQ returns from this helper only, so the calling test carries on with fewer runes
    // taken.
    for (int i = 0; i < n; ++i) {
        auto [r, err] = t.NextRune();
        ASSERT_EQ(err, nullptr);
        t.Accept();
    }
}

// The rune at the node's position, read on a throwaway child so the node stays as it was.
rune peekAt(API& t) {
    // Forking still has two effects on t: its pending rune is forgotten and its previous child is
    // detached. A test that wants to merge an earlier child must do so before it peeks.
    API probe = t.Fork();
    return probe.NextRune().first;
}

using fataltext::regexEscape;

// The line is passed in because a misuse case reports the line of its table row, not the line of
// this call.
std::string at(int line) { return fataltext::at(__FILE__, line); }

// --- Reading and accepting ---

TEST(API, NewRootStartsEmptyAtZero) {
    API t = NewAPI("ab");
    EXPECT_EQ(t.Result().RuneCount(), 0u);
    EXPECT_EQ(t.Result().TokenCount(), 0u);
    EXPECT_EQ(t.Result().Cursor(), Cursor{});
    // The root stands at the start of the buffer, so there are zero consumed runes to drop.
    EXPECT_FALSE(t.FlushInput());
}

TEST(API, NextRuneReadsWithoutMovingAndAcceptMoves) {
    API t = NewAPI(
        "a\xc3\xa9\n\xff"
        "b");
    EXPECT_EQ(t.NextRune(), std::make_pair(rune{'a'}, static_cast<const Error*>(nullptr)));
    EXPECT_EQ(t.Result().Cursor(), Cursor{});
    t.Accept();
    take(t, 3);
    EXPECT_EQ(t.Result().String(), "a\xc3\xa9\n\xef\xbf\xbd");
    // The invalid byte counts as the three bytes of U+FFFD.
    EXPECT_EQ(t.Result().Cursor(), (Cursor{.Byte = 7, .Rune = 4, .Column = 1, .Line = 1}));
    EXPECT_EQ(t.NextRune().first, 'b');
}

// Where the node's runes are a view of the input, after other accepts, after a rewrite, up to
// an invalid byte and up to the end of the input.
TEST(API, AcceptWhileIsAcceptAndNextRuneInALoop) {
    // The set mixes plain ASCII, a line feed and a two-byte rune, so a scan has to break its runs
    // of one-byte, one-column steps and still end with the right cursor.
    const auto taken = [](rune r) { return r == 'a' || r == '\n' || r == 0xE9; };
    struct WhileCase {
        const char* what;
        std::string input;
        int before;    // runes accepted one by one first
        bool rewrite;  // the runes accepted first are then rewritten
    };
    const WhileCase cases[] = {
        {"from the start",
         "aa\n\xc3\xa9"
         "a!b",                               0, false},
        {"after accepts",         "xyaa\na!", 2, false},
        {"after a rewrite",       "xyaa\na!", 2, true },
        {"up to an invalid byte", "a\na\xff", 0, false},
        {"up to the end",         "aa\na",    1, false},
        {"nothing taken",         "!a",       0, false},
    };
    for (const WhileCase& c : cases) {
        SCOPED_TRACE(c.what);
        API t = NewAPI(c.input);
        API m = NewAPI(c.input);
        std::pair<rune, const Error*> want;
        // Both roots get the same preparation, and NextRune leaves a rune pending on each, which
        // AcceptWhile requires. The value of want from the second pass replaces an equal one from
        // the first.
        for (API* n : {&t, &m}) {
            take(*n, c.before);
            if (c.rewrite) n->Result().SetRunes({std::string("XY")});
            want = n->NextRune();
        }
        const std::pair<rune, const Error*> got = t.AcceptWhile(taken);
        // The reference loop is the plain form of the contract. In the first case it accepts five
        // runes and stops with '!' pending.
        while (want.second == nullptr && taken(want.first)) {
            m.Accept();
            want = m.NextRune();
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(t.Result().Runes(), m.Result().Runes());
        EXPECT_EQ(t.Result().Cursor(), m.Result().Cursor());
        // The rune that stopped it is pending, as after NextRune.
        if (want.second == nullptr) {
            // Reached only when the stopping rune was read without error, since accepting a failed
            // read ends the process. The invalid byte counts as a good read here.
            t.Accept();
            m.Accept();
            EXPECT_EQ(t.NextRune(), m.NextRune());
        }
    }
}

TEST(API, EndOfInputComesBackUntilForkOrReset) {
    API t = NewAPI("");
    EXPECT_EQ(t.NextRune(), std::make_pair(RuneError, &read::ErrEndOfFile));
    API c = t.Fork();  // forking forgets the pending rune
    // A rune left pending by the first read would make this call end the process. Reading on t
    // also detaches c, which keeps working because a handle holds it.
    EXPECT_EQ(t.NextRune(), std::make_pair(RuneError, &read::ErrEndOfFile));
    t.Reset();
    EXPECT_EQ(t.NextRune(), std::make_pair(RuneError, &read::ErrEndOfFile));
    EXPECT_EQ(c.NextRune().second, &read::ErrEndOfFile);
}

// --- Fork, merge, reset, dispose ---

TEST(API, ForkStartsAtTheParentsPositionWithItsOwnResult) {
    API t = NewAPI("abcd");
    take(t, 1);
    API c = t.Fork();
    EXPECT_EQ(c.Result().RuneCount(), 0u);
    EXPECT_EQ(c.Result().Cursor(), t.Result().Cursor());
    take(c, 2);
    EXPECT_EQ(t.Result().String(), "a");
    EXPECT_EQ(t.Result().Cursor().Rune, 1);
    EXPECT_EQ(c.Result().String(), "bc");
    // The cursor is a position in the whole input, not within the node: one rune taken by the
    // parent plus two by the child.
    EXPECT_EQ(c.Result().Cursor().Rune, 3);
}

TEST(API, MergeAppendsAndKeepsTheChildUsable) {
    API t = NewAPI("xabcd");
    take(t, 1);
    t.Result().AddToken(Token{{'x'}, Any("t"), Any()});
    API c = t.Fork();
    take(c, 2);
    c.Result().AddToken(Token{
        {'a', 'b'},
        Any("u"), Any()
    });
    c.Merge();
    EXPECT_EQ(c.Result().RuneCount(), 0u);
    EXPECT_EQ(c.Result().TokenCount(), 0u);
    // The first merge left c empty at the position it had reached, so this round hands over only
    // 'c' and does not repeat "ab" or its token.
    take(c, 1);
    c.Merge();
    EXPECT_EQ(t.Result().String(), "xabc");
    ASSERT_EQ(t.Result().TokenCount(), 2u);
    EXPECT_EQ(t.Result().Token(0).Type.String(), "t");
    EXPECT_EQ(t.Result().Token(1).Type.String(), "u");
    EXPECT_EQ(t.Result().Cursor(), c.Result().Cursor());
    EXPECT_EQ(t.Result().Cursor().Rune, 4);
    // Peeking comes last because its fork detaches c.
    EXPECT_EQ(peekAt(t), 'd');
}

TEST(API, NestedMergesReachTheRootInOrder) {
    API t = NewAPI("abcdef");
    API a = t.Fork();
    take(a, 1);
    API b = a.Fork();
    take(b, 2);
    API g = b.Fork();
    take(g, 1);
    // Merging runs from the innermost node outwards. g gives 'd' to b, which then holds "bcd", and
    // b gives that to a. Merging a first would detach b and lose its way to the root.
    g.Merge();
    b.Merge();
    take(a, 1);
    a.Merge();
    EXPECT_EQ(t.Result().String(), "abcde");
    EXPECT_EQ(peekAt(t), 'f');
}

TEST(API, ResetThenMergeSkipsInput) {
    API t = NewAPI("abc");
    take(t, 1);
    API c = t.Fork();
    take(c, 1);
    c.Result().AddToken(Token{{'b'}, Any(), Any()});
    // Reset drops the rune and the token but keeps the position after 'b'. The merge then moves
    // the parent there with nothing added, which is how input is skipped.
    c.Reset();
    EXPECT_EQ(c.Result().RuneCount(), 0u);
    EXPECT_EQ(c.Result().TokenCount(), 0u);
    c.Merge();
    EXPECT_EQ(t.Result().String(), "a");
    EXPECT_EQ(t.Result().TokenCount(), 0u);
    EXPECT_EQ(t.Result().Cursor().Rune, 2);
    EXPECT_EQ(peekAt(t), 'c');
}

TEST(API, DisposeLeavesTheParentAsItWas) {
    API t = NewAPI("abc");
    take(t, 1);
    API c = t.Fork();
    take(c, 2);
    // Unlike a Reset followed by a Merge, this cuts the link to the parent, so t stays before 'b'.
    // The handle keeps c's result readable.
    c.Dispose();
    EXPECT_EQ(c.Result().RuneCount(), 0u);
    EXPECT_EQ(t.Result().String(), "a");
    EXPECT_EQ(t.Result().Cursor().Rune, 1);
    EXPECT_EQ(peekAt(t), 'b');
}

TEST(API, SkipsAndRewritesMergeInOrder) {
    API t = NewAPI("abcdefgh");
    API a = t.Fork();
    take(a, 1);
    {
        API skip = a.Fork();
        take(skip, 1);
        skip.Reset();
        skip.Merge();
    }
    API c = a.Fork();
    take(c, 2);
    // The skip left a gap: a's runes end at offset 1 while c's begin at 2. The two views do not
    // join, so this merge cannot just move the parent's end.
    c.Merge();
    EXPECT_EQ(a.Result().String(), "acd");
    // Rewriting a node with a child attached keeps what the child collects for later.
    take(c, 1);
    c.Result().AddToken(Token{{'e'}, Any("child"), Any()});
    // This replaces the "acd" already merged into a, while the 'e' that c holds is not yet part of
    // a and must survive.
    a.Result().SetRunes({"XY"});
    a.Result().AddToken(Token{{'X'}, Any("parent"), Any()});
    EXPECT_EQ(c.Result().String(), "e");
    // Tokens are ordered by when they reach the node, so the parent's token stands first although
    // the child's was added earlier.
    c.Merge();
    EXPECT_EQ(a.Result().String(), "XYe");
    ASSERT_EQ(a.Result().TokenCount(), 2u);
    EXPECT_EQ(a.Result().Token(0).Type, Any("parent"));
    EXPECT_EQ(a.Result().Token(1).Type, Any("child"));
    // A rewritten child merged into a parent that holds input as read.
    API p = a.Fork();
    take(p, 1);
    API q = p.Fork();
    take(q, 1);
    q.Result().SetRunes({"Z"});
    q.Merge();
    EXPECT_EQ(p.Result().String(), "fZ");
    take(p, 1);
    p.Merge();
    a.Merge();
    EXPECT_EQ(t.Result().String(), "XYefZh");
    // The cursor counts the input consumed, eight runes, while the result holds six after the skip
    // and the rewrites.
    EXPECT_EQ(t.Result().Cursor().Rune, 8);
    t.Result().ClearTokens();
    EXPECT_EQ(t.Result().TokenCount(), 0u);
}

TEST(API, FlushInputRebasesTheRoot) {
    API t = NewAPI("abcdefg");
    take(t, 5);
    const Cursor before = t.Result().Cursor();
    // Five runes lie between the start of the buffer and the node's position, so they are dropped.
    // The second call finds that distance to be zero and returns false.
    EXPECT_TRUE(t.FlushInput());
    EXPECT_EQ(t.Result().Cursor(), before);
    // The collected runes must outlive their removal from the buffer.
    EXPECT_EQ(t.Result().String(), "abcde");
    EXPECT_FALSE(t.FlushInput());
    EXPECT_EQ(t.NextRune().first, 'f');
    t.Accept();
    // A fork after a flush has to find its offset from the new start of the buffer: position 6
    // less 5 dropped runes is index 1, which is 'g'.
    API c = t.Fork();
    EXPECT_EQ(c.NextRune().first, 'g');
}

// --- Misuse ---

struct Misuse {
    const char* what;
    // Taken with __LINE__ in the table, so a case and its offending call must stay on one source
    // line. Wrapping a row would make the expected position wrong.
    int line;  // the line of the offending call
    // Held back as a function so that the call runs inside the death test's own process and not
    // while the table is built.
    std::function<void()> run;
    std::string message;  // with POS where the position goes
};

TEST(APIDeathTest, MisuseNamesTheOperationAndTheCall) {
    const std::string nextTwice =
        "tokenize.API.NextRune(): NextRune() called at POS without a prior call to Accept()";
    // AcceptWhile without a pending rune reports this same text, because it shares the check with
    // Accept. Fork and Reset also lead here, as both forget the pending rune.
    const std::string acceptNoRune =
        "tokenize.API.Accept(): Accept() called at POS without first calling NextRune()";
    // A read at the end of the input still leaves something pending: a further NextRune counts as
    // a second read, and an Accept gets this message.
    const std::string acceptFailed =
        "tokenize.API.Accept(): Accept() called at POS, but the prior call to NextRune() failed";
    // The root has no parent, and a detached node has lost its own, so both fail alike. Merging a
    // node detaches its child first, which is why a grandchild cannot merge after its parent has.
    const std::string merge = "tokenize.API.Merge(): Merge() called at POS on a non-forked API";
    // clang-format off
    const Misuse cases[] = {
        {"NextRune twice", __LINE__, [] { API t = NewAPI("ab"); t.NextRune(); t.NextRune(); }, nextTwice},
        {"NextRune twice at the end", __LINE__, [] { API t = NewAPI(""); t.NextRune(); t.NextRune(); }, nextTwice},
        {"Accept without NextRune", __LINE__, [] { API t = NewAPI("ab"); t.Accept(); }, acceptNoRune},
        {"Accept twice", __LINE__, [] { API t = NewAPI("ab"); t.NextRune(); t.Accept(); t.Accept(); }, acceptNoRune},
        {"Accept after Fork", __LINE__, [] { API t = NewAPI("ab"); t.NextRune(); t.Fork(); t.Accept(); }, acceptNoRune},
        {"Accept after Reset", __LINE__, [] { API t = NewAPI("ab"); t.NextRune(); t.Reset(); t.Accept(); }, acceptNoRune},
        {"Accept at the end", __LINE__, [] { API t = NewAPI(""); t.NextRune(); t.Accept(); }, acceptFailed},
        {"AcceptWhile without NextRune", __LINE__, [] { API t = NewAPI("ab"); t.AcceptWhile([](rune) { return true; }); }, acceptNoRune},
        {"Merge on the root", __LINE__, [] { API t = NewAPI("ab"); t.Merge(); }, merge},
        {"Merge after a second fork", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); API b = t.Fork(); a.Merge(); }, merge},
        {"Merge after the parent read", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); t.NextRune(); a.Merge(); }, merge},
        {"Merge after the parent reset", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); t.Reset(); a.Merge(); }, merge},
        {"Merge after Dispose", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); a.Dispose(); a.Merge(); }, merge},
        {"Merge of a grandchild cut off above", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); API b = a.Fork(); t.Fork(); b.Merge(); }, merge},
        {"Merge of a child whose parent merged", __LINE__, [] { API t = NewAPI("ab"); API a = t.Fork(); API b = a.Fork(); a.Merge(); b.Merge(); }, merge},
    };
    // clang-format on
    for (const Misuse& c : cases) {
        SCOPED_TRACE(c.what);
        // The position is put in after the escaping, so what at returns enters the pattern
        // unchanged. The anchors make the message the whole of the output.
        const std::string want =
            "^" + ReplaceAll(regexEscape(c.message), "POS", at(c.line)) + "\n$";
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(2), want);
    }
}

TEST(APIDeathTest, CallerPanicFormatsThenFillsNameAndCaller) {
    // Formatting comes first and filling second, so the argument "{name}" is itself replaced and
    // comes out as "Op". A caller with a null file is shown as unknown.
    EXPECT_EXIT(detail::callerPanic("Op", "x.{name}() at {caller}: %d of %s", Caller{nullptr, 0},
                                    {int64_t{3}, "{name}"}),
                testing::ExitedWithCode(2), "^x\\.Op\\(\\) at unknown caller: 3 of Op\n$");
    EXPECT_EXIT(detail::callerPanic("Op", "{caller}", Caller{"f.cpp", 7}),
                testing::ExitedWithCode(2), "^f\\.cpp:7\n$");
}

// --- Node reuse ---

TEST(API, DetachedNodeStillHeldKeepsItsState) {
    API t = NewAPI("abcdef");
    API a = t.Fork();
    take(a, 2);
    API b = t.Fork();  // detaches a, which a handle still holds
    for (int i = 0; i < 4; ++i) {
        // Each fork detaches the child of the round before. That node is no longer held and may
        // come back here, but a must not, since its handle is still alive.
        API n = t.Fork();
        EXPECT_FALSE(n == a);
        take(n, 1);
    }
    EXPECT_EQ(a.Result().String(), "ab");
    EXPECT_EQ(a.Result().Cursor().Rune, 2);
    // It still reads on at its own position.
    EXPECT_EQ(a.NextRune().first, 'c');
}

TEST(API, ParentOfAHeldChildIsNotReused) {
    API t = NewAPI("abc");
    API c;
    {
        API p = t.Fork();
        (void)t.Fork();  // detaches p
        c = p.Fork();
    }  // p is no longer held, but c may still merge into it
    std::vector<API> fresh;
    fresh.reserve(4);
    for (int i = 0; i < 4; ++i) fresh.push_back(t.Fork());
    take(c, 2);
    // The runes go to p, which only c keeps alive. Had p's node been handed out again, one of the
    // fresh nodes would now show two runes and a moved cursor.
    c.Merge();
    for (API& n : fresh) {
        EXPECT_EQ(n.Result().RuneCount(), 0u);
        EXPECT_EQ(n.Result().Cursor().Rune, 0);
    }
    EXPECT_EQ(t.Result().RuneCount(), 0u);
    EXPECT_EQ(fresh.back().NextRune().first, 'a');
}

TEST(API, NodesAreReusedInTheSteadyState) {
    API t = NewAPI(std::string(1000, 'x'));
    // A result lives inside its node, so its address identifies the node and a repeated address
    // means reuse.
    std::set<const void*> seen;
    for (int i = 0; i < 200; ++i) {
        API c = t.Fork();
        API g = c.Fork();
        take(g, 1);
        g.Merge();
        c.Merge();
        // Even rounds detach c by hand, and odd rounds leave it attached until the next fork from
        // t detaches it. Both ways must lead back to reuse.
        if (i % 2 == 0) c.Dispose();
        seen.insert(&c.Result());
        seen.insert(&g.Result());
    }
    EXPECT_EQ(t.Result().RuneCount(), 200u);
    // Two hundred rounds with two nodes each would show 400 addresses if nodes were not reused.
    EXPECT_LE(seen.size(), 4u);
}

TEST(API, SteadyStateAllocatesNothing) {
    // The parser's round: reset the root, fork, match on nested children, merge, read the
    // result, flush. Once the storage has its size, no round allocates.
    API t = NewAPI(std::string(20000, 'x'));
    auto round = [&t](int i) {
        t.Reset();
        API c = t.Fork();
        {
            // This attempt is dropped without a merge. Its node stays attached when the handle
            // goes and is taken back when c forks again, so g starts where c stands, not two runes
            // on.
            API failed = c.Fork();
            take(failed, 2);
        }
        API g = c.Fork();
        take(g, 1 + i % 5);
        g.Merge();
        take(c, 1);
        c.Merge();
        // g takes one to five runes and c one more: for i = 7 that is 3 + 1 = 4, the same as 2 + 7
        // % 5.
        EXPECT_EQ(t.Result().RuneCount(), static_cast<size_t>(2 + i % 5));
        t.FlushInput();
    };
    // These rounds let the stacks, the node storage and the buffer reach their size before
    // counting starts. At four runes a round on average, all 1100 rounds use 4400 of the 20000
    // runes.
    for (int i = 0; i < 100; ++i) round(i);
    const long before = allocations;
    for (int i = 0; i < 1000; ++i) round(i);
    EXPECT_EQ(allocations, before);
}

TEST(API, UnheldDetachedChainIsReclaimed) {
    API t = NewAPI("abcdef");
    std::set<const void*> seen;
    for (int i = 0; i < 50; ++i) {
        API p = t.Fork();
        API c = p.Fork();
        (void)t.Fork();  // cuts p and c off while both are held
        // p is already cut off from the root, so this fork is made away from the chain, and it
        // detaches c from p as well.
        API d = p.Fork();
        seen.insert(&p.Result());
        seen.insert(&d.Result());
    }
    // With no reuse, fifty rounds would record 100 different results. A small bound shows that
    // nodes cut off while held come back once their handles are gone.
    EXPECT_LE(seen.size(), 8u);
}

}  // namespace
}  // namespace lexloom::tokenize
