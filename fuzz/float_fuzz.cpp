// The float text must read back to the same double.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(double)) return 0;
    double d = 0;
    std::memcpy(&d, data, sizeof d);
    const std::string text = lexloom::FloatText(d);
    if (std::isnan(d)) {
        if (text != "NaN") __builtin_trap();
        return 0;
    }
    if (std::isinf(d)) {
        if (text != (d > 0 ? "+Inf" : "-Inf")) __builtin_trap();
        return 0;
    }
    double back = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), back);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) __builtin_trap();
    // Bit for bit, so that -0 must come back as -0.
    if (std::bit_cast<uint64_t>(back) != std::bit_cast<uint64_t>(d)) __builtin_trap();
    return 0;
}
