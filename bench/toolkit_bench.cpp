// Costs of the toolkit's hot path, per rune: fork and merge of tokenizer nodes, Peek and
// Accept of a one-rune handler through the parser, and the grammar's per-rune string loops;
// per token: Accept of a handler built from atoms and combinators. bench/toolkit_callgrind
// counts the instructions of one run of each of these.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"
#include "toolkit/parse/api.hpp"
#include "toolkit/tokenize/api.hpp"
#include "toolkit/tokenize/handlers_builtin.hpp"

namespace {

namespace tk = lexloom::tokenize;
namespace lp = lexloom::parse;

constexpr int64_t inputRunes = 16 << 10;

void perRune(benchmark::State& state, int64_t runes) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * runes);
}

// Every rune taken as the parser takes it: a chain of forks as deep as the argument, the
// rune accepted at the deepest node and merged level by level, then the root reset and
// flushed.
void ForkMerge(benchmark::State& state) {
    const auto depth = static_cast<size_t>(state.range(0));
    const std::string input(static_cast<size_t>(inputRunes), 'a');
    std::vector<tk::API> chain(depth + 1);
    for (auto _ : state) {
        chain[0] = tk::NewAPI(input);
        for (int64_t i = 0; i < inputRunes; ++i) {
            for (size_t d = 1; d <= depth; ++d) chain[d] = chain[d - 1].Fork();
            tk::API& leaf = chain[depth];
            if (leaf.NextRune().second != nullptr) state.SkipWithError("input ended early");
            leaf.Accept();
            for (size_t d = depth; d >= 1; --d) {
                chain[d].Merge();
                chain[d].Dispose();
            }
            chain[0].Reset();
            chain[0].FlushInput();
        }
        // The root must outlive every handle to its nodes.
        for (size_t d = depth; d >= 1; --d) chain[d] = tk::API();
    }
    perRune(state, inputRunes);
}
BENCHMARK(ForkMerge)->Arg(1)->Arg(4)->Arg(16);

// One run of a parser over one input, kept out of line so that its instructions can be
// counted on their own.
[[gnu::noinline]] std::optional<lexloom::Error> measuredRun(const lp::Func& run,
                                                            const std::string& input) {
    return run(input);
}

void runParser(benchmark::State& state, const lp::Func& run) {
    const std::string input(static_cast<size_t>(inputRunes), 'a');
    for (auto _ : state) {
        auto err = measuredRun(run, input);
        if (err) state.SkipWithError(err->Message().c_str());
    }
    perRune(state, inputRunes);
    state.counters["items_per_run"] = static_cast<double>(inputRunes);
}

void AcceptOneRune(benchmark::State& state) {
    const tk::Handler a = tk::A.Rune('a');
    runParser(state, lp::New([&a](lp::API& p) {
                  while (p.Accept(a)) {
                  }
                  p.ExpectEndOfFile();
              }));
}
BENCHMARK(AcceptOneRune);

void PeekThenAcceptOneRune(benchmark::State& state) {
    const tk::Handler a = tk::A.Rune('a');
    runParser(state, lp::New([&a](lp::API& p) {
                  // Loop detection keys on the call's line: each call on a line of its own.
                  while (p.Peek(a)) {
                      p.Accept(a);
                  }
                  p.ExpectEndOfFile();
              }));
}
BENCHMARK(PeekThenAcceptOneRune);

// Tokens of a word of two to four letters, an optional digit and one blank, the size of most
// tokens in a configuration file, each taken by one Accept: the fixed cost per token of a
// handler built from atoms and combinators.
void AcceptToken(benchmark::State& state) {
    const tk::Handler token =
        tk::C.Seq(tk::C.MinMax(2, 4, tk::A.ASCIILower), tk::A.Digit.Optional(), tk::A.Blank);
    const std::string units[] = {"ab ", "abc1 ", "abcd "};
    std::string input;
    int64_t tokens = 0;
    while (input.size() < static_cast<size_t>(inputRunes)) {
        input += units[tokens % 3];
        ++tokens;
    }
    const lp::Func run = lp::New([&token](lp::API& p) {
        while (p.Accept(token)) {
        }
        p.ExpectEndOfFile();
    });
    for (auto _ : state) {
        auto err = measuredRun(run, input);
        if (err) state.SkipWithError(err->Message().c_str());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tokens);
    state.counters["items_per_run"] = static_cast<double>(tokens);
}
BENCHMARK(AcceptToken);

// A string value of inputRunes runes in one of the string forms, decoded and written.
void StringLoop(benchmark::State& state, const std::string& open, const std::string& unit,
                const std::string& close) {
    std::string doc = "s = " + open;
    int64_t runes = 0;
    while (runes < inputRunes) {
        doc += unit;
        for (const char c : unit) runes += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    doc += close + "\n";
    for (auto _ : state) {
        auto outcome = toml::read::Run(doc);
        if (outcome.Err) state.SkipWithError(outcome.Err->Message().c_str());
        std::string json = toml::ast::MakeTessel(*outcome.Root);
        benchmark::DoNotOptimize(json);
    }
    perRune(state, runes);
}
BENCHMARK_CAPTURE(StringLoop, basic_ascii, "\"", "plain text ", "\"");
BENCHMARK_CAPTURE(StringLoop, basic_non_ascii, "\"", "é日本語 ", "\"");
BENCHMARK_CAPTURE(StringLoop, basic_escapes, "\"", "\\t\\n\\u00e9\\\"", "\"");
BENCHMARK_CAPTURE(StringLoop, literal, "'", "plain text ", "'");
BENCHMARK_CAPTURE(StringLoop, multi_line_basic, "\"\"\"\n", "plain text\n", "\"\"\"");
BENCHMARK_CAPTURE(StringLoop, multi_line_literal, "'''\n", "plain text\n", "'''");

}  // namespace
