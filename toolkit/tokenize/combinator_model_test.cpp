// Random handler trees checked against a plain model that tries every alternative on a copy of
// the input: the fork-free paths and the skipping of attempts that cannot start must never
// change what a handler matches, keeps or tokenizes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/internal/engine.hpp"

namespace {

using namespace lexloom;
using namespace lexloom::tokenize;

// Each kind needs a case in both build and model, and the generator must be able to pick it, or
// the handler behind it goes untested.
enum class Kind {
    Rune,
    AnyRune,
    Invalid,
    End,
    Any,
    Seq,
    Not,
    MinMax,
    Drop,
    Token,
    Except,
    FollowedBy,
    WhileFollowedBy
};

// The order of kids is shared by the generator, build and model: for Except kids[0] is the match
// and kids[1] what it excludes, while both look-ahead kinds hold the look-ahead in kids[0] and the
// match in kids[1].
struct ModelTree {
    Kind kind;
    rune r = 0;
    int min = 0, max = 0;  // max < 0: no upper bound
    std::vector<std::shared_ptr<ModelTree>> kids;
    bool consumes = false;  // every match takes at least one rune
};
using TreeP = std::shared_ptr<ModelTree>;

// The two arrays run in parallel: index c names the same input as a rune and as bytes. The last
// entry is a byte that is not valid UTF-8 and so reads as RuneError, and the two-byte entry makes
// byte and rune counts differ.
constexpr rune alphabet[] = {'a', 'b', '\n', 0xE9, RuneError};
constexpr const char* alphabetBytes[] = {"a", "b", "\n", "\xc3\xa9", "\xff"};

class Generator {
public:
    explicit Generator(unsigned seed) : rng(seed) {}

    // With mustConsume set, each case yields a tree whose consumes is true. The order of the pick
    // calls is part of the result: adding or moving one changes the trees and inputs that a seed
    // produces.
    TreeP tree(int depth, bool mustConsume) {
        auto t = std::make_shared<ModelTree>();
        // At depth 0 only the three leaf kinds can be picked, which ends the recursion. Above that
        // pick(13) gives 0 to 12: Seq has two of the values, and 11 has no label of its own and
        // falls to FollowedBy.
        switch (depth <= 0 ? pick(3) : pick(13)) {
            case 0:
                t->kind = Kind::Rune;
                t->r = alphabet[pick(5)];
                t->consumes = true;
                break;
            case 1:
                t->kind = Kind::AnyRune;
                t->consumes = true;
                break;
            case 2:
                t->kind = mustConsume ? Kind::Invalid : Kind::End;
                t->consumes = mustConsume;
                break;
            case 3: {
                t->kind = Kind::Any;
                t->consumes = true;
                for (int i = 0, n = 1 + pick(3); i < n; ++i) {
                    t->kids.push_back(tree(depth - 1, mustConsume));
                    // An alternative that can match without input is enough to make the whole
                    // choice do so, hence "and" here where Seq uses "or".
                    t->consumes = t->consumes && t->kids.back()->consumes;
                }
                break;
            }
            case 4:
            case 5: {
                t->kind = Kind::Seq;
                for (int i = 0, n = 1 + pick(3); i < n; ++i) {
                    // One consuming part is enough for a sequence, so the demand is passed to the
                    // first part alone.
                    t->kids.push_back(tree(depth - 1, mustConsume && i == 0));
                    t->consumes = t->consumes || t->kids.back()->consumes;
                }
                break;
            }
            case 6:
                t->kind = Kind::Not;
                t->kids.push_back(tree(depth - 1, false));
                // A Not match takes the rune at its position, whatever its kid would have done, so
                // it consumes even over a kid that does not.
                t->consumes = true;
                break;
            case 7: {
                t->kind = Kind::MinMax;
                const bool unbounded = pick(3) == 0;
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->min = mustConsume ? 1 : pick(3);
                // -1 stands for no upper bound. Otherwise max is min plus 0 to 2, so min 2 gives
                // 2, 3 or 4, and 0 to 0 is possible: a repetition that matches without trying its
                // kid.
                t->max = unbounded ? -1 : t->min + pick(3);
                t->consumes = t->min > 0 && t->kids[0]->consumes;
                break;
            }
            case 8:
                t->kind = Kind::Drop;
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->consumes = t->kids[0]->consumes;
                break;
            case 9:
                t->kind = Kind::Token;
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->consumes = t->kids[0]->consumes;
                break;
            case 10:
                t->kind = Kind::Except;
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->kids.push_back(tree(depth - 1, false));
                t->consumes = t->kids[0]->consumes;
                break;
            case 12:
                t->kind = Kind::WhileFollowedBy;
                t->kids.push_back(tree(depth - 1, false));  // the look-ahead
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->consumes = t->kids[1]->consumes;
                break;
            default:
                t->kind = Kind::FollowedBy;
                t->kids.push_back(tree(depth - 1, false));  // the look-ahead
                t->kids.push_back(tree(depth - 1, mustConsume));
                t->consumes = t->kids[1]->consumes;
                break;
        }
        return t;
    }

    // n must be above zero. The plain remainder is used because mt19937's output is fixed by the
    // standard while that of the standard distributions is not, so a seed gives the same trees
    // with every library.
    int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

private:
    std::mt19937 rng;
};

// Builds the kids first and then the handler over them, from the leaves up. The result must mean
// the same as model on the same tree.
Handler build(const ModelTree& t) {
    std::vector<Handler> kids;
    for (const auto& k : t.kids) kids.push_back(build(*k));
    switch (t.kind) {
        case Kind::Rune:
            return MatchRune(t.r);
        case Kind::AnyRune:
            return MatchAnyRune();
        case Kind::Invalid:
            return MatchInvalidRune();
        case Kind::End:
            return MatchEndOfFile();
        case Kind::Any:
            return MatchAny(kids);
        case Kind::Seq:
            return MatchSeq(kids);
        case Kind::Not:
            return MatchNot(kids[0]);
        case Kind::MinMax:
            // A negative max selects MatchMin, so the -1 is not passed on as a bound.
            return t.max < 0 ? MatchMin(t.min, kids[0]) : MatchMinMax(t.min, t.max, kids[0]);
        case Kind::Drop:
            return ModifyDrop(kids[0]);
        case Kind::Token:
            return MakeStrLiteralToken("t", kids[0]);
        case Kind::Except:
            return MatchExcept(kids[0], kids[1]);
        case Kind::FollowedBy:
            return MatchFollowedBy(kids[0], kids[1]);
        case Kind::WhileFollowedBy:
            return MatchWhileFollowedBy(kids[0], kids[1]);
    }
    return {};
}

// What a match keeps: its runes and the texts of its tokens, in order.
struct Kept {
    std::vector<rune> runes;
    std::vector<std::string> tokens;

    void add(const Kept& o) {
        runes.insert(runes.end(), o.runes.begin(), o.runes.end());
        tokens.insert(tokens.end(), o.tokens.begin(), o.tokens.end());
    }
};

// The model: the end position of a match at pos, adding what it keeps to out.
std::optional<size_t> model(const ModelTree& t, const std::vector<rune>& in, size_t pos,
                            Kept& out) {
    // False at the end of the input, where End is the one leaf that matches. A failed call leaves
    // out as it was, which the cases below keep by collecting into a local Kept or by adding only
    // after success.
    const bool more = pos < in.size();
    switch (t.kind) {
        case Kind::Rune:
        case Kind::AnyRune:
        case Kind::Invalid: {
            if (!more) return std::nullopt;
            const bool fits =
                t.kind == Kind::AnyRune || in[pos] == (t.kind == Kind::Rune ? t.r : RuneError);
            if (!fits) return std::nullopt;
            out.runes.push_back(in[pos]);
            return pos + 1;
        }
        case Kind::End:
            return more ? std::nullopt : std::optional<size_t>(pos);
        case Kind::Any:
            for (const auto& k : t.kids) {
                // Each alternative starts with an empty Kept and at the same pos, and the first
                // that matches wins even if a later one would take more.
                Kept kept;
                if (auto end = model(*k, in, pos, kept)) {
                    out.add(kept);
                    return end;
                }
            }
            return std::nullopt;
        case Kind::Seq: {
            // Gathers the parts privately: if the third part fails, what the first two kept is
            // lost with this local and out stays unchanged.
            Kept kept;
            size_t p = pos;
            for (const auto& k : t.kids) {
                auto end = model(*k, in, p, kept);
                if (!end) return std::nullopt;
                p = *end;
            }
            out.add(kept);
            return p;
        }
        case Kind::Not: {
            Kept ignored;
            // Fails at the end of the input even though the kid does not match there, since there
            // is no rune to take.
            if (model(*t.kids[0], in, pos, ignored) || !more) return std::nullopt;
            out.runes.push_back(in[pos]);
            return pos + 1;
        }
        case Kind::MinMax: {
            Kept kept;
            size_t p = pos;
            int total = 0;
            for (; total < t.min; ++total) {
                // The required matches may write straight to kept, because a failure here fails
                // the whole repetition. The optional ones below use a separate attempt, as their
                // failure only ends the loop.
                auto end = model(*t.kids[0], in, p, kept);
                if (!end) return std::nullopt;
                p = *end;
            }
            for (; t.max < 0 || total < t.max; ++total) {
                Kept attempt;
                auto end = model(*t.kids[0], in, p, attempt);
                if (!end) break;
                kept.add(attempt);
                // Unbounded, a match that took nothing is taken once.
                const bool stuck = *end == p;
                p = *end;
                // Without this stop an unbounded repetition of an empty match would not end. A
                // bounded one ends by its count: with min 0, max 2 and a token around an empty
                // match it keeps two empty tokens, where the unbounded form keeps one.
                if (t.max < 0 && stuck) break;
            }
            out.add(kept);
            return p;
        }
        case Kind::Drop: {
            // The end position is still returned, so dropped runes move the cursor but leave
            // neither runes nor tokens.
            Kept ignored;
            return model(*t.kids[0], in, pos, ignored);
        }
        case Kind::Token: {
            Kept kept;
            auto end = model(*t.kids[0], in, pos, kept);
            if (!end) return std::nullopt;
            // The token goes in before the tokens of its kid, so an outer token precedes the inner
            // ones. Its text leaves out what was dropped inside it, and the runes stay in out
            // beside the token.
            out.tokens.push_back(EncodeRunes(kept.runes.data(), kept.runes.size()));
            out.add(kept);
            return end;
        }
        case Kind::Except: {
            Kept ignored;
            // The exclusion is tried first, at the same position, and what it matched is ignored.
            // It need not cover the same length: excluding 'a' rejects any match that starts with
            // 'a'.
            if (model(*t.kids[1], in, pos, ignored)) return std::nullopt;
            return model(*t.kids[0], in, pos, out);
        }
        case Kind::FollowedBy: {
            Kept kept, ignored;
            auto end = model(*t.kids[1], in, pos, kept);
            // The look-ahead starts where the match ended and only decides: the returned end is
            // that of the match, and the runes looked at are not kept.
            if (!end || !model(*t.kids[0], in, *end, ignored)) return std::nullopt;
            out.add(kept);
            return end;
        }
        case Kind::WhileFollowedBy: {
            Kept kept;
            size_t p = pos;
            int matches = 0;
            for (;;) {
                Kept attempt, ignored;
                auto end = model(*t.kids[1], in, p, attempt);
                // The look-ahead must hold after every repetition, not just the last. With 'a'
                // followed by 'b', "ab" matches one rune, while "aab" fails: after its first 'a'
                // comes another 'a', so there are no matches.
                if (!end || !model(*t.kids[0], in, *end, ignored)) break;
                kept.add(attempt);
                ++matches;
                const bool stuck = *end == p;
                p = *end;
                if (stuck) break;
            }
            if (matches == 0) return std::nullopt;
            out.add(kept);
            return p;
        }
    }
    return std::nullopt;
}

// Up to five runes of the alphabet, as text and as the runes the model reads.
void randomInput(Generator& gen, std::string& text, std::vector<rune>& in) {
    // n runs from 0 to 5, so empty input is among the cases.
    for (int k = 0, n = gen.pick(6); k < n; ++k) {
        const int c = gen.pick(5);
        text += alphabetBytes[c];
        in.push_back(alphabet[c]);
    }
}

// Runs each handler on a fork and compares the verdict first, then after the merge the position,
// runes and tokens in the root. One generator feeds trees and inputs, so reaching tree i again
// means replaying the seed from its start.
TEST(CombinatorModel, RandomTreesMatchAsTheModelSays) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Generator gen(seed);
        for (int i = 0; i < 2000; ++i) {
            const TreeP tree = gen.tree(2 + gen.pick(4), false);
            const Handler h = build(*tree);
            for (int j = 0; j < 10; ++j) {
                std::string text;
                std::vector<rune> in;
                randomInput(gen, text, in);
                Kept want;
                const std::optional<size_t> end = model(*tree, in, 0, want);

                API root = NewAPI(text);
                API child = root.Fork();
                const bool ok = h(child);
                SCOPED_TRACE("seed " + std::to_string(seed) + ", tree " + std::to_string(i) +
                             ", input " + Quote(text));
                // Stops the test at the first disagreement. Past this line ok and end agree, so
                // reading *end is valid when ok is true.
                ASSERT_EQ(ok, end.has_value());
                if (!ok) continue;
                child.Merge();
                // The model's positions are indexes into the runes and start at 0, so its end
                // equals the cursor's rune count.
                EXPECT_EQ(root.Result().Cursor().Rune, static_cast<int64_t>(*end));
                EXPECT_EQ(root.Result().runeList(), want.runes);
                std::vector<std::string> tokens;
                for (const Token& tk : root.Result().tokenList())
                    tokens.push_back(tk.Value.String());
                EXPECT_EQ(tokens, want.tokens);
            }
        }
    }
}

// Handlers that only take or drop input are compiled, worked out over the buffer without a node
// and applied to the node in one step: that path must match what the model says too, dropped
// pieces included.
TEST(CombinatorModel, CompiledTreesScannedOverTheBufferMatchAsTheModelSays) {
    int scanned = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Generator gen(seed);
        for (int i = 0; i < 2000; ++i) {
            const TreeP tree = gen.tree(2 + gen.pick(4), false);
            const Handler h = build(*tree);
            const tokenize::detail::Matcher& body = tokenize::detail::HandlerCore::body(h);
            // Handlers without a program are left out here.
            if (body.program == nullptr) continue;
            for (int j = 0; j < 10; ++j) {
                std::string text;
                std::vector<rune> in;
                randomInput(gen, text, in);
                Kept want;
                const std::optional<size_t> end = model(*tree, in, 0, want);

                API root = NewAPI(text);
                const bool got = tokenize::detail::scanCommit(*body.program, root);
                SCOPED_TRACE("seed " + std::to_string(seed) + ", tree " + std::to_string(i) +
                             ", input " + Quote(text));
                ASSERT_EQ(got, end.has_value());
                ++scanned;
                if (!end) {
                    // A failed scan must leave the root where it started, since it ran on the root
                    // itself and not on a fork.
                    EXPECT_EQ(root.Result().Cursor().Rune, 0);
                    continue;
                }
                Cursor at;
                // Built from all the runes consumed, not from want.runes, because dropped ones
                // move the cursor too. An invalid byte is encoded as U+FFFD and so counts as three
                // bytes, as in Cursor::moveRune.
                at.move(EncodeRunes(in.data(), *end));
                EXPECT_EQ(root.Result().Cursor().String(), at.String());
                EXPECT_EQ(root.Result().Cursor().Rune, at.Rune);
                EXPECT_EQ(root.Result().Cursor().Byte, at.Byte);
                EXPECT_EQ(root.Result().runeList(), want.runes);
            }
        }
    }
    // Keeps the test from passing with nearly nothing checked: should handlers stop being
    // compiled, the loop above would skip them silently.
    EXPECT_GT(scanned, 10000);
}

}  // namespace
