// Decoding speed on generated documents; Complexity() exposes growth worse than linear.
#include <benchmark/benchmark.h>

#include <string>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"

namespace {

// Times two steps together: parsing a document and writing its tree as tagged JSON. The benchmarks
// below build their text from range(0) before they call in, so that building it stays outside the
// measured loop. The same range(0) becomes N for the complexity fit, over the sizes that Range
// sets.
void decode(benchmark::State& state, const std::string& doc) {
    for (auto _ : state) {
        auto outcome = toml::read::Run(doc);
        if (outcome.Err) state.SkipWithError(outcome.Err->Message().c_str());
        std::string json = toml::ast::MakeTessel(*outcome.Root);
        // Without this use of json the optimizer could drop work whose result nothing reads.
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(doc.size()));
    // N is the benchmark's argument, not the byte count: 64 pairs give N = 64 however long their
    // text is.
    state.SetComplexityN(state.range(0));
}

void LongArray(benchmark::State& state) {
    std::string doc = "a = [";
    // The comma after the last item stays, which TOML allows in arrays: 3 items give a = [0, 1, 2,
    // ].
    for (int64_t i = 0; i < state.range(0); ++i) doc += std::to_string(i) + ", ";
    doc += "]\n";
    decode(state, doc);
}
BENCHMARK(LongArray)->Range(64, 64 << 10)->Complexity();

void ManyPairs(benchmark::State& state) {
    std::string doc;
    for (int64_t i = 0; i < state.range(0); ++i) {
        doc += "key_" + std::to_string(i) + " = \"value " + std::to_string(i) + "\" # note\n";
    }
    decode(state, doc);
}
BENCHMARK(ManyPairs)->Range(64, 64 << 10)->Complexity();

void ManyHeaders(benchmark::State& state) {
    std::string doc;
    for (int64_t i = 0; i < state.range(0); ++i) {
        doc += "[[servers]]\nname = \"s" + std::to_string(i) + "\"\nport = 8080\n";
    }
    decode(state, doc);
}
BENCHMARK(ManyHeaders)->Range(64, 16 << 10)->Complexity();

void LongString(benchmark::State& state) {
    std::string doc = "s = \"";
    // Steps 0, 64, 128 and so on add a two-character escape, the others one x: 1,024 steps give 16
    // escapes and 1,040 characters.
    for (int64_t i = 0; i < state.range(0); ++i) doc += (i % 64 == 0) ? "\\n" : "x";
    doc += "\"\n";
    decode(state, doc);
}
BENCHMARK(LongString)->Range(1 << 10, 1 << 20)->Complexity();

void DeepDottedKey(benchmark::State& state) {
    std::string doc;
    // Two steps give k.k.v = 1, so nesting grows with N while the document stays one line.
    for (int64_t i = 0; i < state.range(0); ++i) doc += "k.";
    doc += "v = 1\n";
    decode(state, doc);
}
BENCHMARK(DeepDottedKey)->Range(64, 64 << 10)->Complexity();

void NestedArrays(benchmark::State& state) {
    const auto depth = static_cast<size_t>(state.range(0));
    const std::string doc = "a = " + std::string(depth, '[') + std::string(depth, ']') + "\n";
    decode(state, doc);
}
BENCHMARK(NestedArrays)->Range(8, 256)->Complexity();

void MixedConfig(benchmark::State& state) {
    std::string doc;
    for (int64_t i = 0; i < state.range(0); ++i) {
        const std::string n = std::to_string(i);
        doc += "[service_" + n + "]\nname = 'svc " + n + "'\nport = 0x1F90\nratio = 0.75\n";
        doc += "started = 1979-05-27T07:32:00.5-08:00\ntags = [\"a\", \"b\", \"c\"]\n";
        doc += "limits = { cpu = 2, memory = 1_024, burst = true }\n\n";
    }
    decode(state, doc);
}
BENCHMARK(MixedConfig)->Range(16, 4 << 10)->Complexity();

}  // namespace

BENCHMARK_MAIN();
