// The modifiers (table M): rewrite or drop what a handler matched.
#include "toolkit/base/text.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

// The last code point of s (not empty) and its size in bytes; an undecodable byte counts as
// one U+FFFD, as it does when decoding forwards.
rune lastRune(std::string_view s, size_t& size) {
    const size_t n = s.size();
    // Walks back over at most three continuation bytes to the start of the last sequence. Since n
    // - 1 would wrap for an empty s, callers test for that first.
    size_t p = n - 1;
    while (p > 0 && n - p < 4 && (static_cast<unsigned char>(s[p]) & 0xC0) == 0x80) --p;
    int used = 0;
    const rune r = DecodeRune(s.substr(p), used);
    // For "a\x80" the walk back lands on 'a', whose single byte ends short of n. The stray last
    // byte is then taken alone as U+FFFD with size 1, so trimming goes on at the byte before it.
    if (p + static_cast<size_t>(used) != n) {
        size = 1;
        return RuneError;
    }
    size = n - p;
    return r;
}

// The result is a view into s, so it lives no longer than the text behind s. The ends are cut by
// whole code points, which keeps a multi-byte rune from being split.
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
        // The left pass may already have used up s, as with "abba" and the cutset "ab", and
        // lastRune must not be given an empty view.
        while (!s.empty()) {
            size_t size = 0;
            if (!remove(lastRune(s, size))) break;
            s.remove_suffix(size);
        }
    }
    return s;
}

Handler modifyTrim(Handler handler, std::string_view cutset, bool trimLeft, bool trimRight,
                   std::string_view name, Caller caller) {
    detail::requireHandler(name, handler, "handler", caller);
    // The cutset is decoded once, when the handler is built, and the code points are owned by the
    // predicate, so the cutset view may end after this call. An empty cutset gives a predicate
    // that removes nothing.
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

// The mapping is a template argument, so an instance such as mapRunes<ToLower> is a plain function
// that can serve as the callback. One code point goes in and one comes out, though its encoded
// length may change, which makes the reserved size just an estimate.
template <rune (*mapRune)(rune)>
std::string mapRunes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        int size = 0;
        AppendRune(out, mapRune(DecodeRune(s, size)));
        s.remove_prefix(static_cast<size_t>(size));
    }
    return out;
}

}  // namespace

Handler ModifyDrop(Handler handler, Caller caller) {
    detail::requireHandler("ModifyDrop", handler, "handler", caller);
    return detail::wrapping(
        std::move(handler),
        [](const Handler& h, API& t) {
            API c = t.Fork();
            if (!detail::runFresh(h, c)) return false;
            // Resetting the child before the merge discards its text and tokens but keeps the
            // input it has read, so t moves on without gaining output. When h fails, the child is
            // never merged.
            c.Reset();
            c.Merge();
            return true;
        },
        true, true, true);
}

Handler ModifyTrim(Handler handler, std::string_view cutset, Caller caller) {
    return modifyTrim(std::move(handler), cutset, true, true, "ModifyTrim", caller);
}

Handler ModifyTrimLeft(Handler handler, std::string_view cutset, Caller caller) {
    return modifyTrim(std::move(handler), cutset, true, false, "ModifyTrimLeft", caller);
}

Handler ModifyTrimRight(Handler handler, std::string_view cutset, Caller caller) {
    return modifyTrim(std::move(handler), cutset, false, true, "ModifyTrimRight", caller);
}

Handler ModifyTrimSpace(Handler handler, Caller caller) {
    detail::requireHandler("ModifyTrimSpace", handler, "handler", caller);
    return ModifyByCallback(std::move(handler), [](std::string_view s) {
        return std::string(trimRunes(s, IsWhiteSpace, true, true));
    });
}

Handler ModifyToLower(Handler handler, Caller caller) {
    detail::requireHandler("ModifyToLower", handler, "handler", caller);
    return ModifyByCallback(std::move(handler), mapRunes<ToLower>);
}

Handler ModifyToUpper(Handler handler, Caller caller) {
    detail::requireHandler("ModifyToUpper", handler, "handler", caller);
    return ModifyByCallback(std::move(handler), mapRunes<ToUpper>);
}

// The replacement is copied into the callback, so the view passed in need not outlive this call.
// It stands for the whole match, whatever the length: "abc" replaced by "x" still moves the cursor
// three runes.
Handler ModifyReplace(Handler handler, std::string_view replaceWith, Caller caller) {
    detail::requireHandler("ModifyReplace", handler, "handler", caller);
    return ModifyByCallback(std::move(handler),
                            [with = std::string(replaceWith)](std::string_view) { return with; });
}

Handler ModifyByCallback(Handler handler, TextFunc modfunc, Caller caller) {
    detail::requireHandler("ModifyByCallback", handler, "handler", caller);
    if (!modfunc) detail::definitionError("ModifyByCallback", "modfunc is absent", caller);
    return detail::wrapping(
        std::move(handler),
        [modfunc = std::move(modfunc)](const Handler& h, API& t) {
            API c = t.Fork();
            if (!detail::runFresh(h, c)) return false;
            // The callback has finished before SetRunes starts, so it sees the text as matched.
            // Just the runes of the child are replaced; its tokens and its place in the input are
            // merged into t unchanged.
            c.Result().SetRunes({Any(modfunc(c.Result().String()))});
            c.Merge();
            return true;
        },
        true, true);
}

}  // namespace lexloom::tokenize
