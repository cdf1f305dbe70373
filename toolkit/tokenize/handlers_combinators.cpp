// The combinators (table C): choice, sequence, negation, repetition, exclusion and look-ahead.
#include "toolkit/tokenize/handlers_builtin.hpp"
#include "toolkit/tokenize/handlers_detail.hpp"

namespace lexloom::tokenize {

namespace {

bool acceptRune(API& t, const Handler& h) {
    auto [r, err] = t.NextRune();
    if (err != nullptr || !h.TestRune(r)) return false;
    t.Accept();
    return true;
}

bool allRunes(const std::vector<Handler>& handlers) {
    for (const Handler& h : handlers) {
        if (!h.IsRune()) return false;
    }
    return true;
}

}  // namespace

Handler MatchAny(std::vector<Handler> handlers, Caller caller) {
    detail::requireHandlers("MatchAny", handlers, caller);
    if (!handlers.empty() && allRunes(handlers)) {
        return Handler::OfRune([handlers = std::move(handlers)](rune r) {
            for (const Handler& h : handlers) {
                if (h.TestRune(r)) return true;
            }
            return false;
        });
    }
    auto may = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (h.MayConsume(r)) return true;
        }
        return false;
    };
    auto mayEmpty = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (h.MayMatchEmpty(r)) return true;
        }
        return false;
    };
    return Handler::Analysed(
        [handlers = std::move(handlers)](API& t) {
            const rune next = t.UpcomingRune();
            for (const Handler& h : handlers) {
                if (!h.MayMatch(next)) continue;
                API c = t.Fork();
                if (h(c)) {
                    c.Merge();
                    return true;
                }
            }
            return false;
        },
        std::move(may), std::move(mayEmpty), true);
}

Handler MatchNot(Handler handler, Caller caller) {
    detail::requireHandler("MatchNot", handler, "handler", caller);
    if (handler.IsRune()) {
        return Handler::OfRune(
            [handler = std::move(handler)](rune r) { return !handler.TestRune(r); });
    }
    return Handler::Analysed(
        [handler = std::move(handler)](API& t) {
            if (handler.MayMatch(t.UpcomingRune())) {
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

Handler MatchSeq(std::vector<Handler> handlers, Caller caller) {
    detail::requireHandlers("MatchSeq", handlers, caller);
    // The first element that may consume r decides; one that can only match empty here
    // lets the next one see the same rune.
    auto may = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (h.MayConsume(r)) return true;
            if (!h.MayMatchEmpty(r)) return false;
        }
        return false;
    };
    auto mayEmpty = [handlers](rune r) {
        for (const Handler& h : handlers) {
            if (!h.MayMatchEmpty(r)) return false;
        }
        return true;
    };
    // How each element runs is fixed by its kind, decided once here rather than per match.
    struct Step {
        Handler h;
        bool rune;
        bool appendsOnly;
    };
    std::vector<Step> steps;
    steps.reserve(handlers.size());
    for (const Handler& h : handlers) steps.push_back({h, h.IsRune(), h.AppendsOnly()});
    return Handler::Analysed(
        [steps = std::move(steps)](API& t) {
            API s = t.Fork();
            for (const Step& step : steps) {
                if (step.rune) {
                    if (!acceptRune(s, step.h)) return false;
                    continue;
                }
                if (!step.h.MayMatch(s.UpcomingRune())) return false;
                if (step.appendsOnly) {
                    // Same as a child merged into s; s is dropped anyway when h fails.
                    if (!step.h(s)) return false;
                    HandlerAccess::forgetPendingRune(s);
                    continue;
                }
                API c = s.Fork();
                if (!step.h(c)) return false;
                c.Merge();
            }
            s.Merge();
            return true;
        },
        std::move(may), std::move(mayEmpty), true);
}

namespace {

Handler matchMinMax(int64_t min, int64_t max, Handler handler) {
    const bool optional = min <= 0 || max == 0;
    auto may = [max, handler](rune r) { return max != 0 && handler.MayConsume(r); };
    auto mayEmpty = [optional, handler](rune r) { return optional || handler.MayMatchEmpty(r); };
    if (handler.IsRune()) {
        return Handler::Analysed(
            [min, max, handler = std::move(handler)](API& t) {
                if (max == 0) return true;
                HandlerAccess::forgetPendingRune(t);
                int64_t total = 0;
                for (; total < min; ++total) {
                    if (!acceptRune(t, handler)) return false;
                }
                for (; max < 0 || total < max; ++total) {
                    if (!acceptRune(t, handler)) {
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
                API c = t.Fork();
                if (!handler(c)) return false;
                c.Merge();
                ++total;
            }
            while (max < 0 || total < max) {
                if (!handler.MayMatch(t.UpcomingRune())) break;
                const int64_t before = t.Result().Cursor().Rune;
                API c = t.Fork();
                if (!handler(c)) break;
                c.Merge();
                ++total;
                // Without an upper bound, a match that took nothing would repeat for ever.
                if (max < 0 && t.Result().Cursor().Rune == before) break;
            }
            return true;
        },
        std::move(may), std::move(mayEmpty), true);
}

}  // namespace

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
    return Handler::Wrapping(
        handler,
        [handler, except = std::move(except)](API& t) {
            if (except.MayMatch(t.UpcomingRune())) {
                API c = t.Fork();
                if (except(c)) return false;
            }
            return handler(t);
        },
        handler.AppendsOnly());
}

Handler MatchFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchFollowedBy", handler, "handler", caller);
    return Handler::Wrapping(
        handler,
        [lookAhead = std::move(lookAhead), handler](API& t) {
            API c = t.Fork();
            if (!handler(c)) return false;
            {
                API d = c.Fork();
                if (!lookAhead(d)) return false;
            }
            c.Merge();
            return true;
        },
        true);
}

Handler MatchWhileFollowedBy(Handler lookAhead, Handler handler, Caller caller) {
    detail::requireHandler("MatchWhileFollowedBy", lookAhead, "lookAhead", caller);
    detail::requireHandler("MatchWhileFollowedBy", handler, "handler", caller);
    Handler f = MatchFollowedBy(std::move(lookAhead), std::move(handler));
    return Handler::Wrapping(
        f,
        [f](API& t) {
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
        true);
}

}  // namespace lexloom::tokenize
