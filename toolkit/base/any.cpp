/*
 * Classifies, names and prints an Any by switching on its kind tag, while the payload sits in one
 * wide variant slot per family: int64_t, uint64_t or double. The tag therefore decides which
 * accessor is valid, and std::get throws std::bad_variant_access when tag and slot disagree.
 */
#include "toolkit/base/any.hpp"

#include "toolkit/base/text.hpp"

namespace lexloom {

// The constructor fills the int64_t slot and tags it Int, then the tag is replaced. k must be a
// signed kind, or Text() reads the wrong slot. The number isn't narrowed: Signed(Kind::Int8, 300)
// still prints 300.
Any Any::Signed(Kind k, int64_t i) {
    Any a(i);
    a.kind_ = k;
    return a;
}

Any Any::Unsigned(Kind k, uint64_t u) {
    Any a(u);
    a.kind_ = k;
    return a;
}

bool Any::IsSigned() const {
    switch (kind_) {
        case Kind::Int:
        case Kind::Int8:
        case Kind::Int16:
        case Kind::Int32:
        case Kind::Int64:
            return true;
        default:
            return false;
    }
}

bool Any::IsUnsigned() const {
    switch (kind_) {
        case Kind::Uint:
        case Kind::Uint8:
        case Kind::Uint16:
        case Kind::Uint32:
        case Kind::Uint64:
            return true;
        default:
            return false;
    }
}

std::string_view Any::TypeName() const {
    switch (kind_) {
        case Kind::None:
            return "<nil>";
        case Kind::String:
            return "string";
        case Kind::Bool:
            return "bool";
        case Kind::Int:
            return "int";
        case Kind::Int8:
            return "int8";
        case Kind::Int16:
            return "int16";
        case Kind::Int32:
            return "int32";
        case Kind::Int64:
            return "int64";
        case Kind::Uint:
            return "uint";
        case Kind::Uint8:
            return "uint8";
        case Kind::Uint16:
            return "uint16";
        case Kind::Uint32:
            return "uint32";
        case Kind::Uint64:
            return "uint64";
        case Kind::Float32:
            return "float32";
        case Kind::Float64:
            return "float64";
        case Kind::Runes:
            return "[]int32";
    }
    // Reached only when kind_ holds a value outside the enumerators.
    return "<unknown>";
}

std::string Any::Text() const {
    switch (kind_) {
        case Kind::None:
            return "<nil>";
        case Kind::String:
            return String();
        case Kind::Bool:
            return Bool() ? "true" : "false";
        case Kind::Float32:
            // Both float kinds are stored as double, so the width is passed along to tell them
            // apart.
            return FloatText(Float(), 32);
        case Kind::Float64:
            return FloatText(Float(), 64);
        case Kind::Runes: {
            // Runes print as numbers: {97, 98} gives "[97 98]", and an empty vector gives "[]".
            std::string out = "[";
            for (size_t i = 0; i < Runes().size(); ++i) {
                if (i > 0) out += ' ';
                out += std::to_string(Runes()[i]);
            }
            return out + "]";
        }
        default:
            return IsSigned() ? std::to_string(Int()) : std::to_string(Uint());
    }
}

}  // namespace lexloom
