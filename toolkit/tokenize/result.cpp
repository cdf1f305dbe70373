/*
 * Reads and edits the runes and tokens of one node, whichever of three places holds them: lists
 * the result owns, a range of the input buffer (runes only), or ranges of stacks shared by the
 * whole chain. Reads go through runeList and tokenList, which pick the place and hand out a view
 * without copying. Edits on a node with no child just move the end of its range. Once a child
 * exists its range lies further up the same stack, so an edit that changes the length goes through
 * replaceRunes or replaceTokens, which shift everything above and correct the indices of each
 * descendant.
 */
#include "toolkit/tokenize/result.hpp"

#include <cstring>

#include "toolkit/base/fatal.hpp"
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/callerinfo.hpp"

namespace lexloom::tokenize {

using detail::callerPanic;

// An unset Type gives empty text and an unset Value drops the value part, so type text word with
// runes ab and no value prints as word("ab").
std::string Token::String() const {
    std::string typeText = Type ? Type.Text() : "";
    std::string valueText = Value ? Sprintf(", value = (%T)%v", Value, Value) : "";
    return Sprintf("%v(%q%s)", typeText, EncodeRunes(Runes.data(), Runes.size()), valueText);
}

namespace {
[[noreturn]] void indexPanic(std::string_view name, int64_t idx, size_t size, Caller caller) {
    callerPanic(name, "tokenize.Result.{name}(): index %d out of range [0, %d) at {caller}", caller,
                {idx, static_cast<int64_t>(size)});
}

// Appends the runes of the items to out; the first unsupported item is a fatal error.
void appendItems(std::vector<rune>& out, std::string_view name, std::initializer_list<Any> items,
                 Caller caller) {
    for (const Any& item : items) {
        switch (item.kind()) {
            case Kind::String: {
                std::string_view s = item.String();
                while (!s.empty()) {
                    int size = 0;
                    out.push_back(DecodeRune(s, size));
                    // The decoder reports how many bytes the rune took, and dropping them is what
                    // moves the loop towards its end.
                    s.remove_prefix(static_cast<size_t>(size));
                }
                break;
            }
            case Kind::Runes:
                out.insert(out.end(), item.Runes().begin(), item.Runes().end());
                break;
            case Kind::Int32:
                out.push_back(static_cast<rune>(item.Int()));
                break;
            default:
                callerPanic(name,
                            "tokenize.Result.{name}(): unsupported type '%T' used at {caller}",
                            caller, {item});
        }
    }
}
}  // namespace

// The own flag must be tested first, because a result made on its own has no node to follow.
RuneView Result::runeList() const {
    if (own) return RuneView(ownRunes.data(), ownRunes.size());
    if (view) {
        // An empty view returns before the reader is asked for an address, as there is no rune to
        // point at.
        if (vb == ve) return {};
        return RuneView(node->tree->reader.Absolute(vb), static_cast<size_t>(ve - vb));
    }
    return RuneView(node->tree->runes.data() + rb, re - rb);
}

TokenView Result::tokenList() const {
    if (own) return TokenView(ownTokens.data(), ownTokens.size());
    return TokenView(node->tree->tokens.data() + tb, te - tb);
}

rune Result::Rune(int64_t idx, Caller caller) const {
    const RuneView runes = runeList();
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (idx < 0 || static_cast<size_t>(idx) >= runes.size())
        indexPanic("Rune", idx, runes.size(), caller);
    return runes[static_cast<size_t>(idx)];
}

std::string Result::String() const {
    const RuneView runes = runeList();
    return EncodeRunes(runes.data(), runes.size());
}

// On the chain: the runes of a view become a range of the rune stack. Only for a node with
// nothing attached below it, whose range may grow.
void Result::materialize() {
    if (!view) return;
    detail::Tree& tree = *node->tree;
    const auto n = static_cast<size_t>(ve - vb);
    // Room is made before data() is taken, because growing the stack may move it. With vb 10, ve
    // 14 and rb 3, four runes land at [3, 7).
    tree.ensureRunes(rb + n);
    if (n > 0) std::memcpy(tree.runes.data() + rb, tree.reader.Absolute(vb), n * sizeof(rune));
    re = rb + n;
    view = false;
}

void Result::appendRune(rune r) {
    if (own) {
        ownRunes.push_back(r);
        return;
    }
    // A view has to be copied to the stack first, as the new rune need not be the next one in the
    // input buffer.
    materialize();
    node->tree->ensureRunes(re + 1);
    node->tree->runes[re++] = r;
}

// On the chain: the node's runes become with; the ranges of the nodes attached below move
// along. with must not lie in the rune stack.
void Result::replaceRunes(std::span<const rune> with) {
    detail::Tree& tree = *node->tree;
    const size_t oldLen = re - rb;
    const size_t newLen = with.size();
    // With no child nothing lies above the range, and with equal lengths nothing above has to
    // move, so both cases simply overwrite in place.
    if (node->child != nullptr && oldLen != newLen) {
        const size_t end = detail::Chain::stackEnds(node).first;
        tree.ensureRunes(end - oldLen + newLen);
        // With rb 2, re 5, end 9 and one new rune, the four runes at [5, 9) move to [3, 7), and a
        // child that began at 5 begins at 3. The two areas may overlap, hence memmove.
        std::memmove(tree.runes.data() + rb + newLen, tree.runes.data() + re,
                     (end - re) * sizeof(rune));
        for (detail::Node* d = node->child; d != nullptr; d = d->child) {
            d->result.rb = d->result.rb - oldLen + newLen;
            d->result.re = d->result.re - oldLen + newLen;
        }
    } else {
        tree.ensureRunes(rb + newLen);
    }
    if (newLen > 0) std::memcpy(tree.runes.data() + rb, with.data(), newLen * sizeof(rune));
    re = rb + newLen;
    // An emptied node becomes an empty view at the read position, the same state ClearRunes gives
    // a childless node.
    view = newLen == 0;
    vb = ve = pos;
}

// On the chain: the node's tokens become with; the ranges below move along.
void Result::replaceTokens(std::span<const tokenize::Token> with) {
    detail::Tree& tree = *node->tree;
    const size_t oldLen = te - tb;
    const size_t newLen = with.size();
    if (node->child != nullptr && oldLen != newLen) {
        const size_t end = detail::Chain::stackEnds(node).second;
        tree.ensureTokens(end - oldLen + newLen);
        auto first = tree.tokens.begin() + static_cast<ptrdiff_t>(te);
        auto last = tree.tokens.begin() + static_cast<ptrdiff_t>(end);
        // The copy direction matters because the areas can overlap: moving [4, 7) up by one from
        // the front would overwrite the token at 5 before it was moved, so growth runs back to
        // front and shrinking front to back.
        if (newLen > oldLen) {
            std::move_backward(first, last, last + static_cast<ptrdiff_t>(newLen - oldLen));
        } else {
            std::move(first, last, first - static_cast<ptrdiff_t>(oldLen - newLen));
        }
        for (detail::Node* d = node->child; d != nullptr; d = d->child) {
            d->result.tb = d->result.tb - oldLen + newLen;
            d->result.te = d->result.te - oldLen + newLen;
        }
    } else {
        tree.ensureTokens(tb + newLen);
    }
    std::copy(with.begin(), with.end(), tree.tokens.begin() + static_cast<ptrdiff_t>(tb));
    te = tb + newLen;
}

void Result::ClearRunes() {
    if (own) {
        ownRunes.clear();
    } else if (node->child == nullptr) {
        view = true;
        vb = ve = pos;
        re = rb;
    } else {
        // The child's runes sit directly in the shared stack, so the gap has to be closed and its
        // indices moved.
        replaceRunes({});
    }
}

void Result::SetRunes(std::initializer_list<Any> items, Caller caller) {
    addRunes("SetRunes", items, caller);
}

// Replaces the runes rather than adding to them; name only serves the panic text.
void Result::addRunes(std::string_view name, std::initializer_list<Any> items, Caller caller) {
    if (own) {
        ownRunes.clear();
        appendItems(ownRunes, name, items, caller);
        return;
    }
    // The new runes are gathered outside the rune stack, as replaceRunes requires, because it may
    // move the stack before copying them in.
    std::vector<rune>& scratch = node->tree->scratch;
    scratch.clear();
    appendItems(scratch, name, items, caller);
    replaceRunes(scratch);
}

// The reference points into the token storage itself, so it must not be held across a change to
// the tokens.
const Token& Result::Token(int64_t idx, Caller caller) const {
    const TokenView tokens = tokenList();
    if (idx < 0 || static_cast<size_t>(idx) >= tokens.size())
        indexPanic("Token", idx, tokens.size(), caller);
    return tokens[static_cast<size_t>(idx)];
}

const Any& Result::Value(int64_t idx, Caller caller) const {
    const TokenView tokens = tokenList();
    if (idx < 0 || static_cast<size_t>(idx) >= tokens.size())
        indexPanic("Value", idx, tokens.size(), caller);
    return tokens[static_cast<size_t>(idx)].Value;
}

void Result::ClearTokens() {
    if (own) {
        ownTokens.clear();
    } else if (node->child == nullptr) {
        // Only the range shrinks; the old tokens stay in their slots until something overwrites
        // them.
        te = tb;
    } else {
        replaceTokens({});
    }
}

void Result::AddToken(tokenize::Token item) {
    if (own) {
        ownTokens.push_back(std::move(item));
    } else if (node->child == nullptr) {
        node->tree->ensureTokens(te + 1);
        node->tree->tokens[te++] = std::move(item);
    } else {
        // Extending te here would run into the child's tokens. The list is copied out first
        // because replaceTokens may move the stack that a view of it would point into.
        std::vector<tokenize::Token> with(tokenList().begin(), tokenList().end());
        with.push_back(std::move(item));
        replaceTokens(with);
    }
}

void Result::AddTokens(std::initializer_list<tokenize::Token> items) {
    // Tokens go in one by one in order, so on a node with a child the whole list is rebuilt for
    // each item.
    for (const tokenize::Token& t : items) AddToken(t);
}

}  // namespace lexloom::tokenize
