// The rune input buffer: turns a byte stream, a text or a buffered reader into runes that
// callers address by offset. Builds on toolkit/base.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/base/any.hpp"
#include "toolkit/base/error.hpp"
#include "toolkit/base/text.hpp"

namespace lexloom::read {

/// The one error a read returns at the end of the input; recognise it by identity.
inline const Error ErrEndOfFile{"EOF"};
/// Raised as a fatal error when the rune array cannot be made larger.
inline const Error ErrTooLarge{"lexloom.read.Buffer: too large"};

/// A buffered reader with a 4096-byte buffer that hands out one decoded code point at a time.
/// A byte that does not begin a valid, complete, shortest-form UTF-8 sequence yields U+FFFD
/// with a size of one byte.
class BufReader {
public:
    static constexpr size_t Size = 4096;

    /// Reads from a byte stream, which must outlive the reader.
    explicit BufReader(std::istream& in) : in_(&in) {}
    /// Reads the bytes of a text.
    explicit BufReader(std::string text);

    /// The next code point and its size in bytes; at the end of input U+FFFD, size 0 and
    /// ErrEndOfFile; when the source fails U+FFFD, size 0 and the source's error.
    rune ReadRune(int& size, const Error*& err);
    /// Decodes up to max code points from the bytes already buffered, without reading from
    /// the source; stops early where a sequence may continue in bytes not read yet. Returns
    /// how many it stored in out.
    size_t DecodeBuffered(rune* out, size_t max);

private:
    bool fill();

    std::istream* in_ = nullptr;
    std::shared_ptr<const std::string> text_;
    size_t textPos_ = 0;
    std::array<char, Size> buf_{};
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    std::optional<Error> readErr_;
};

/// The rune input buffer over one input, shared by all tokenizer nodes of a parse.
///
/// Runes live in one array: flushed runes before start_ (the latest flushed run is kept
/// readable until the next flush, so that what was just consumed can still be viewed), the
/// len_ runes callers have asked for, and runes decoded ahead from bytes the reader already
/// holds. When the array is full it is compacted in place if that frees enough room, and grown
/// only when the runes still needed do not fit: in the steady state nothing is allocated.
class Buffer {
public:
    explicit Buffer(BufReader owned);
    explicit Buffer(BufReader* shared);

    /// The rune at offset (counted from the last flush) and no error, or U+FFFD and the read
    /// error that stands at or before that offset.
    std::pair<rune, const Error*> RuneAt(int64_t offset) {
        // Stored, either asked for before or decoded ahead, and before any error.
        const auto o = static_cast<uint64_t>(offset);
        if (o < len_ + ahead_ && offset < errLimit_) {
            Claim(o + 1);
            return {data_[start_ + o], nullptr};
        }
        return runeAtSlow(offset);
    }

    /// The runes stored from offset on that RuneAt would return without reading or an error:
    /// a pointer to them and their number, possibly zero. Valid until the next read that needs
    /// more room or the next flush. Reading them through the pointer does not count them as
    /// asked for; Claim does.
    std::pair<const rune*, size_t> Stored(int64_t offset) const {
        const auto o = static_cast<uint64_t>(offset);
        const uint64_t end = std::min<uint64_t>(
            len_ + ahead_, static_cast<uint64_t>(std::max<int64_t>(errLimit_, 0)));
        if (o >= end) return {nullptr, 0};
        return {data_.get() + start_ + o, static_cast<size_t>(end - o)};
    }
    /// Counts the stored runes below offset end as asked for, as RuneAt on each would.
    void Claim(uint64_t end) {
        if (end > len_) {
            ahead_ -= end - len_;
            len_ = end;
        }
    }

    /// Drops the first numberOfRunes runes without copying.
    void Flush(int64_t numberOfRunes) {
        if (numberOfRunes < 0 || static_cast<uint64_t>(numberOfRunes) > len_) {
            flushTooMany(numberOfRunes);
        }
        if (numberOfRunes == 0) return;
        keep_ = start_;
        start_ += static_cast<size_t>(numberOfRunes);
        len_ -= static_cast<size_t>(numberOfRunes);
        base_ += numberOfRunes;
        if (hasErr_) errLimit_ = errOffset_ -= numberOfRunes;
    }

    /// The number of runes flushed so far: the absolute position of offset 0.
    int64_t Base() const { return base_; }
    /// The rune at an absolute position. Valid for the runes not yet flushed below Len() and
    /// for those dropped by the latest flush, until the next read that needs more room.
    const rune* Absolute(int64_t position) const {
        // Positions of the latest flush lie below base_: add the signed distance to start_
        // first, so that no pointer is moved out of the storage on the way.
        const int64_t index = static_cast<int64_t>(start_) + (position - base_);
        return data_.get() + static_cast<size_t>(index);
    }

    // Introspection for tests.
    size_t Len() const { return len_; }
    size_t Cap() const { return cap_ - start_; }
    size_t Storage() const { return cap_; }
    int64_t ErrOffset() const { return errOffset_; }

private:
    std::pair<rune, const Error*> runeAtSlow(int64_t offset);
    [[noreturn]] void flushTooMany(int64_t numberOfRunes) const;
    std::pair<rune, const Error*> fillTo(int64_t offset);
    void makeRoom(size_t need);
    BufReader& reader() { return shared_ != nullptr ? *shared_ : *owned_; }
    const Error* err() const { return readErr_ ? &*readErr_ : &ErrEndOfFile; }

    std::optional<BufReader> owned_;
    BufReader* shared_ = nullptr;
    std::unique_ptr<rune[]> data_;
    size_t keep_ = 0;   // index of the first rune of the latest flush, kept readable
    size_t start_ = 0;  // index of offset 0 in data_
    size_t len_ = 0;    // runes from start_, valid or not
    size_t ahead_ = 0;  // runes decoded after them
    size_t cap_ = 0;    // size of the whole storage
    int64_t base_ = 0;
    bool hasErr_ = false;
    std::optional<Error> readErr_;  // the source's error; none for the end of input
    int64_t errOffset_ = 0;
    int64_t errLimit_ = INT64_MAX;  // errOffset_ once an error is met
    bool firstReadDone_ = false;
};

/// A copy of a buffered reader, used by value.
Buffer New(BufReader input);
/// An existing buffered reader, shared with the caller; bytes it already buffered come first.
Buffer New(BufReader* input);
/// Any byte stream, wrapped in a new 4096-byte reader; the stream must outlive the buffer.
Buffer New(std::istream& input);
/// A text.
Buffer New(std::string input);
Buffer New(std::string_view input);
Buffer New(const char* input);
/// A value of any type: a text is read as such; anything else is a fatal error.
Buffer New(const Any& input);

}  // namespace lexloom::read
