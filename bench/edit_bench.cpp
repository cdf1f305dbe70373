// The lossless tree against the ordinary parse on a 10 MB document, and 1,000 edits to it.
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>

#include "toml/edit/edit.hpp"
#include "toml/parse/parse.hpp"

namespace {

constexpr int tableCount = 56000;

// About 10 MB of manifest-shaped text: tables of aligned pairs, comments, arrays.
const std::string& document() {
    static const std::string text = [] {
        std::string s = "# generated\ntitle = \"bench\"\n";
        for (int t = 0; t < tableCount; ++t) {
            const std::string n = std::to_string(t);
            s += "\n# table " + n + "\n[pkg" + n + "]\n";
            s += "name    = \"package-" + n + "\"  # its name\n";
            s += "version = \"1." + n + ".0\"\n";
            s += "deps    = [ \"a\", \"b\", \"c\" ]\n";
            s += "opts    = { lto = true, level = " + n + " }\n";
            s += "flags = [\n    \"-O2\",\n    \"-g\",\n]\n";
        }
        return s;
    }();
    return text;
}

void ordinaryParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto result = toml::Parse(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ordinaryParse)->Unit(benchmark::kMillisecond);

void losslessParse(benchmark::State& state) {
    const std::string& text = document();
    for (auto _ : state) {
        auto doc = toml::edit::Document::Parse(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(losslessParse)->Unit(benchmark::kMillisecond);

void losslessWrite(benchmark::State& state) {
    const auto doc = toml::edit::Document::Parse(document());
    for (auto _ : state) {
        auto text = doc.Write();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(losslessWrite)->Unit(benchmark::kMillisecond);

// Format of the whole document and writing it out; the read before is not timed.
void format(benchmark::State& state) {
    std::optional<toml::edit::Document> held;
    for (auto _ : state) {
        state.PauseTiming();
        held.reset();
        held = toml::edit::Document::Parse(document());
        state.ResumeTiming();
        held->Format();
        auto text = held->Write();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(format)->Unit(benchmark::kMillisecond);

// 1,000 edits at random places: assign (at the top and inside an inline table), insert,
// append to a multi-line array, erase an array item. The read before and the freeing after
// are not timed; writing the text back is (losslessWrite times it alone).
void thousandEdits(benchmark::State& state) {
    std::optional<toml::edit::Document> held;
    for (auto _ : state) {
        state.PauseTiming();
        held.reset();
        held = toml::edit::Document::Parse(document());
        toml::edit::Document& doc = *held;
        std::mt19937 rng(1);
        std::uniform_int_distribution<int> table(0, tableCount - 1);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            const std::string t = "pkg" + std::to_string(table(rng));
            switch (i % 5) {
                case 0:
                    benchmark::DoNotOptimize(doc.Assign(t + ".version", "2.0.0"));
                    break;
                case 1:
                    benchmark::DoNotOptimize(doc.Insert(t, "new" + std::to_string(i), i));
                    break;
                case 2:
                    benchmark::DoNotOptimize(doc.Append(t + ".flags", "-Wall"));
                    break;
                case 3:
                    benchmark::DoNotOptimize(doc.Erase(t + ".deps[0]"));
                    break;
                default:
                    benchmark::DoNotOptimize(doc.Assign(t + ".opts.level", 3));
                    break;
            }
        }
        auto text = doc.Write();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(thousandEdits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
