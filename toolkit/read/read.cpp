#include "toolkit/read/read.hpp"

#include <cerrno>
#include <cstring>
#include <new>

#include "toolkit/base/fatal.hpp"

namespace lexloom::read {

// --- BufReader ---

BufReader::BufReader(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))) {}

// Keeps at least four bytes ahead when the source has them, so that every sequence can be
// decoded whole.
bool BufReader::fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < Size && !eof_) {
        size_t got = 0;
        if (text_) {
            got = std::min(Size - end_, text_->size() - textPos_);
            std::memcpy(buf_.data() + end_, text_->data() + textPos_, got);
            textPos_ += got;
            if (textPos_ == text_->size()) eof_ = true;
        } else {
            // The stream keeps no error text of its own; the system's is in errno.
            errno = 0;
            in_->read(buf_.data() + end_, static_cast<std::streamsize>(Size - end_));
            got = static_cast<size_t>(in_->gcount());
            if (in_->bad()) {
                readErr_.emplace(errno != 0 ? std::string("read error: ") + std::strerror(errno)
                                            : std::string("read error"));
                eof_ = true;
            } else if (in_->eof() || got == 0) {
                eof_ = true;
            }
        }
        end_ += got;
        if (got > 0) break;
    }
    return true;
}

rune BufReader::ReadRune(int& size, const Error*& err) {
    err = nullptr;
    if (end_ - pos_ < 4) fill();
    if (pos_ == end_) {
        size = 0;
        err = readErr_ ? &*readErr_ : &ErrEndOfFile;
        return RuneError;
    }
    const auto c = static_cast<unsigned char>(buf_[pos_]);
    if (c < 0x80) {
        size = 1;
        ++pos_;
        return c;
    }
    const rune r = DecodeRune(std::string_view(buf_.data() + pos_, end_ - pos_), size);
    pos_ += static_cast<size_t>(size);
    return r;
}

// --- Buffer ---

Buffer::Buffer(BufReader owned) : owned_(std::move(owned)) {}
Buffer::Buffer(BufReader* shared) : shared_(shared) {}

void Buffer::grow(size_t n) {
    if (data_ == nullptr) {
        cap_ = std::max<size_t>(n, 64);
        data_ = std::make_unique<rune[]>(cap_);
        start_ = 0;
        len_ = n;
        return;
    }
    const size_t cap = cap_ - start_;
    if (cap - len_ >= n) {
        len_ += n;
        return;
    }
    if (cap > (SIZE_MAX / sizeof(rune) - n) / 2) Fatal(ErrTooLarge.Message());
    const size_t newCap = 2 * cap + n;
    std::unique_ptr<rune[]> fresh(new (std::nothrow) rune[newCap]);
    if (fresh == nullptr) Fatal(ErrTooLarge.Message());
    std::memcpy(fresh.get(), data_.get() + start_, len_ * sizeof(rune));
    data_ = std::move(fresh);
    cap_ = newCap;
    start_ = 0;
    len_ += n;
}

std::pair<rune, const Error*> Buffer::fillTo(int64_t offset) {
    auto writeAt = static_cast<int64_t>(len_);
    grow(static_cast<size_t>(offset - writeAt + 1));
    BufReader& in = reader();
    while (writeAt <= offset) {
        int size = 0;
        const Error* err = nullptr;
        rune r = in.ReadRune(size, err);
        if (!firstReadDone_) {
            firstReadDone_ = true;
            // Only the very first code point may be a byte order mark to skip.
            if (err == nullptr && r == 0xFEFF) r = in.ReadRune(size, err);
        }
        if (err != nullptr) {
            hasErr_ = true;
            if (err != &ErrEndOfFile) readErr_.emplace(*err);
            errOffset_ = writeAt;
            return {RuneError, this->err()};
        }
        data_[start_ + static_cast<size_t>(writeAt)] = r;
        ++writeAt;
    }
    return {data_[start_ + static_cast<size_t>(offset)], nullptr};
}

void Buffer::Flush(int64_t numberOfRunes) {
    if (numberOfRunes < 0 || static_cast<uint64_t>(numberOfRunes) > len_) {
        Fatal(
            Sprintf("lexloom.read.Buffer.Flush(): number of runes to flush (%d) exceeds size of "
                    "the buffer (%d)",
                    numberOfRunes, static_cast<int64_t>(len_)));
    }
    start_ += static_cast<size_t>(numberOfRunes);
    len_ -= static_cast<size_t>(numberOfRunes);
    if (hasErr_) errOffset_ -= numberOfRunes;
}

Buffer New(BufReader input) { return Buffer(std::move(input)); }
Buffer New(BufReader* input) { return Buffer(input); }
Buffer New(std::istream& input) { return Buffer(BufReader(input)); }
Buffer New(std::string input) { return Buffer(BufReader(std::move(input))); }
Buffer New(std::string_view input) { return Buffer(BufReader(std::string(input))); }
Buffer New(const char* input) { return Buffer(BufReader(std::string(input))); }
Buffer New(const Any& input) {
    if (input.IsString()) return New(input.String());
    Fatal(Sprintf("lexloom.read.New(): no support for input of type %T", input));
}

}  // namespace lexloom::read
