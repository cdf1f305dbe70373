// A small dynamically typed value for token types and values, printf-style arguments and
// toolkit inputs. Builds on the standard library only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lexloom {

/// A Unicode code point as a signed 32-bit integer.
using rune = int32_t;

/// The kinds an Any can hold; each has the type name that %T prints.
enum class Kind : uint8_t {
    None,
    String,
    Bool,
    Int,
    Int8,
    Int16,
    Int32,
    Int64,
    Uint,
    Uint8,
    Uint16,
    Uint32,
    Uint64,
    Float32,
    Float64,
    Runes,
};

/// A value of any of the kinds above, or none; cheap to copy for the scalar kinds.
class Any {
public:
    Any() = default;
    Any(std::string s) : kind_(Kind::String), v_(std::move(s)) {}
    Any(std::string_view s) : kind_(Kind::String), v_(std::string(s)) {}
    Any(const char* s) : kind_(Kind::String), v_(std::string(s)) {}
    Any(bool b) : kind_(Kind::Bool), v_(b) {}
    Any(int8_t i) : kind_(Kind::Int8), v_(int64_t{i}) {}
    Any(int16_t i) : kind_(Kind::Int16), v_(int64_t{i}) {}
    /// A 32-bit signed integer is a rune.
    Any(int32_t i) : kind_(Kind::Int32), v_(int64_t{i}) {}
    /// A 64-bit signed integer is the default integer kind ("int"). Both long and long long
    /// are taken, since int64_t is one or the other depending on the platform.
    Any(long i) : kind_(Kind::Int), v_(static_cast<int64_t>(i)) {}
    Any(long long i) : kind_(Kind::Int), v_(static_cast<int64_t>(i)) {}
    Any(uint8_t u) : kind_(Kind::Uint8), v_(uint64_t{u}) {}
    Any(uint16_t u) : kind_(Kind::Uint16), v_(uint64_t{u}) {}
    Any(uint32_t u) : kind_(Kind::Uint32), v_(uint64_t{u}) {}
    Any(unsigned long u) : kind_(Kind::Uint), v_(static_cast<uint64_t>(u)) {}
    Any(unsigned long long u) : kind_(Kind::Uint), v_(static_cast<uint64_t>(u)) {}
    Any(float f) : kind_(Kind::Float32), v_(double{f}) {}
    Any(double d) : kind_(Kind::Float64), v_(d) {}
    Any(std::vector<rune> r) : kind_(Kind::Runes), v_(std::move(r)) {}

    /// An integer of an explicit width kind, such as Kind::Int64 or Kind::Uint64.
    static Any Signed(Kind k, int64_t i);
    static Any Unsigned(Kind k, uint64_t u);

    Kind kind() const { return kind_; }
    bool HasValue() const { return kind_ != Kind::None; }
    explicit operator bool() const { return HasValue(); }
    /// The %T name of the held kind ("string", "int32", "float64", ...).
    std::string_view TypeName() const;

    bool IsString() const { return kind_ == Kind::String; }
    bool IsSigned() const;
    bool IsUnsigned() const;
    bool IsFloat() const { return kind_ == Kind::Float32 || kind_ == Kind::Float64; }

    const std::string& String() const { return std::get<std::string>(v_); }
    bool Bool() const { return std::get<bool>(v_); }
    int64_t Int() const { return std::get<int64_t>(v_); }
    uint64_t Uint() const { return std::get<uint64_t>(v_); }
    double Float() const { return std::get<double>(v_); }
    const std::vector<rune>& Runes() const { return std::get<std::vector<rune>>(v_); }

    /// The default text form (%v).
    std::string Text() const;

    friend bool operator==(const Any& a, const Any& b) {
        return a.kind_ == b.kind_ && a.v_ == b.v_;
    }

private:
    Kind kind_ = Kind::None;
    std::variant<std::monostate, std::string, bool, int64_t, uint64_t, double, std::vector<rune>>
        v_;
};

}  // namespace lexloom
