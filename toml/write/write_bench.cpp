// Writing speed of the TOML writer beside the tagged JSON writer on the same generated trees;
// Complexity() exposes growth worse than linear.
#include <benchmark/benchmark.h>

#include <string>

#include "toml/ast/tessel.hpp"
#include "toml/parse/parse.hpp"
#include "toml/write/write.hpp"

namespace {

enum class Writer { TOML, TaggedJSON };

// Parses doc once before the timed loop, so the timings cover writing alone. Every pass starts
// from a fresh, empty string, which puts the string's growth inside the measurement for both
// writers.
void write(benchmark::State& state, const std::string& doc, Writer writer) {
    const toml::read::Outcome tree = toml::read::Run(doc);
    if (tree.Err) {
        // A document that does not parse ends the run here, since there is no tree to write.
        state.SkipWithError(tree.Err->Message().c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        std::string out;
        if (writer == Writer::TOML) {
            // The overload without options sorts keys by their bytes, so the cost of sorting is
            // part of the TOML figure.
            if (toml::write::Document(out, *tree.Root)) state.SkipWithError("write failed");
        } else {
            out = toml::ast::MakeTessel(*tree.Root);
        }
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_bytes"] = static_cast<double>(bytes);
    // Throughput counts the bytes of the parsed document for both writers. Their outputs differ in
    // length, so a rate over output would favour the wordier one; out_bytes reports that length
    // apart.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(doc.size()));
    state.SetComplexityN(state.range(0));
}

std::string pairs(int64_t n) {
    std::string doc;
    for (int64_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        doc += "key_" + k + " = \"value " + k + "\"\nint_" + k + " = " + k + "\nfloat_" + k +
               " = " + k + ".25e-3\n";
    }
    return doc;
}

std::string arrays(int64_t n) {
    std::string doc = "ints = [";
    for (int64_t i = 0; i < n; ++i) doc += std::to_string(i * 7919) + ", ";
    doc += "]\nfloats = [";
    for (int64_t i = 0; i < n; ++i) doc += std::to_string(i) + ".5, ";
    doc += "]\n";
    return doc;
}

std::string tables(int64_t n) {
    std::string doc;
    for (int64_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        // [servers.limits] belongs to the latest [[servers]] item, so n items give 2n headers.
        doc += "[[servers]]\nname = \"s" + k + "\"\nport = 8080\nup = 1979-05-27T07:32:00Z\n" +
               "[servers.limits]\ncpu = 2.5\nmem = \"4 GiB\"\n";
    }
    return doc;
}

std::string strings(int64_t n) {
    std::string doc = "s = \"";
    // Every 64th step adds three escapes, the others an x and a two-byte character. When written
    // back, an escape ends the run of bytes copied as one block, and the two-byte character takes
    // the decoding path.
    for (int64_t i = 0; i < n; ++i) doc += (i % 64 == 0) ? "\\n\\t\\\"" : "x\u00e9";
    doc += "\"\n";
    return doc;
}

std::string inlines(int64_t n) {
    std::string doc = "points = [";
    for (int64_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        doc += "{ x = " + k + ", y = " + k + ", tags = [\"a\", \"b\"] }, ";
    }
    doc += "]\n";
    return doc;
}

#define WRITE_BENCH(name, gen, lo, hi)                                                             \
    void name##_TOML(benchmark::State& s) { write(s, gen(s.range(0)), Writer::TOML); }             \
    void name##_TaggedJSON(benchmark::State& s) { write(s, gen(s.range(0)), Writer::TaggedJSON); } \
    BENCHMARK(name##_TOML)->Range(lo, hi)->Complexity()->Unit(benchmark::kMillisecond);            \
    BENCHMARK(name##_TaggedJSON)->Range(lo, hi)->Complexity()->Unit(benchmark::kMillisecond)

WRITE_BENCH(Pairs, pairs, 1 << 10, 64 << 10);
WRITE_BENCH(Arrays, arrays, 1 << 12, 256 << 10);
WRITE_BENCH(Tables, tables, 1 << 10, 32 << 10);
WRITE_BENCH(Strings, strings, 1 << 14, 2 << 20);
WRITE_BENCH(Inlines, inlines, 1 << 10, 64 << 10);

}  // namespace

BENCHMARK_MAIN();
