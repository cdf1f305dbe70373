#include "toolkit/read/read.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

size_t BufReader::DecodeBuffered(rune* out, size_t max) {
    size_t n = 0;
    while (n < max && pos_ < end_) {
        // Runs of ASCII, the common case, go a byte at a time without the decoder.
        const size_t run = std::min(max - n, end_ - pos_);
        size_t k = 0;
        // Eight bytes at a time while none has its high bit set.
        for (; k + 8 <= run; k += 8) {
            uint64_t word = 0;
            std::memcpy(&word, buf_.data() + pos_ + k, 8);
            if ((word & 0x8080808080808080U) != 0) break;
            for (size_t j = 0; j < 8; ++j) {
                out[n + k + j] = static_cast<unsigned char>(buf_[pos_ + k + j]);
            }
        }
        while (k < run && static_cast<unsigned char>(buf_[pos_ + k]) < 0x80) {
            out[n + k] = static_cast<unsigned char>(buf_[pos_ + k]);
            ++k;
        }
        n += k;
        pos_ += k;
        if (n == max || pos_ == end_) break;
        // A sequence may go on in bytes not read yet; leave it to ReadRune, which reads on.
        if (end_ - pos_ < 4 && !eof_) break;
        int size = 0;
        out[n++] = DecodeRune(std::string_view(buf_.data() + pos_, end_ - pos_), size);
        pos_ += static_cast<size_t>(size);
    }
    return n;
}

// --- Buffer ---

Buffer::Buffer(BufReader owned) : owned_(std::move(owned)) {}
Buffer::Buffer(BufReader* shared) : shared_(shared) {}

// Makes room for need runes from start_. The runes kept from the latest flush move along.
void Buffer::makeRoom(size_t need) {
    if (data_ == nullptr) {
        cap_ = std::max<size_t>(need, 64);
        data_ = std::make_unique<rune[]>(cap_);
        keep_ = start_ = 0;
        return;
    }
    const size_t room = cap_ - start_;
    if (room >= need) return;
    const size_t kept = start_ - keep_;
    const size_t live = kept + len_ + ahead_;
    // Compact in place when that frees enough and the runes moved are few against the room
    // gained, so that moving costs amortised constant time per rune.
    if (kept + need <= cap_ && 2 * live <= cap_) {
        std::memmove(data_.get(), data_.get() + keep_, live * sizeof(rune));
        keep_ = 0;
        start_ = kept;
        return;
    }
    const size_t shortfall = need - len_;
    if (room > (SIZE_MAX / sizeof(rune) - shortfall - kept) / 2) Fatal(ErrTooLarge.Message());
    const size_t newCap = kept + 2 * room + shortfall;
    std::unique_ptr<rune[]> fresh(new (std::nothrow) rune[newCap]);
    if (fresh == nullptr) Fatal(ErrTooLarge.Message());
    std::memcpy(fresh.get(), data_.get() + keep_, live * sizeof(rune));
    data_ = std::move(fresh);
    cap_ = newCap;
    keep_ = 0;
    start_ = kept;
}

std::pair<rune, const Error*> Buffer::runeAtSlow(int64_t offset) {
    if (hasErr_ && offset >= errOffset_) return {RuneError, err()};
    if (static_cast<uint64_t>(offset) < len_) {
        return {data_[start_ + static_cast<size_t>(offset)], nullptr};
    }
    if (static_cast<uint64_t>(offset) < len_ + ahead_) {
        // Already decoded ahead: it only becomes part of the buffer.
        const auto have = static_cast<size_t>(offset) + 1;
        ahead_ -= have - len_;
        len_ = have;
        return {data_[start_ + static_cast<size_t>(offset)], nullptr};
    }
    return fillTo(offset);
}

std::pair<rune, const Error*> Buffer::fillTo(int64_t offset) {
    const auto need = static_cast<size_t>(offset) + 1;
    makeRoom(need);
    BufReader& in = reader();
    rune* base = data_.get() + start_;
    size_t have = len_ + ahead_;
    // A shared reader keeps what is not asked for, so that its next user gets it.
    const size_t limit = shared_ != nullptr ? need : cap_ - start_;
    bool first = !firstReadDone_;
    firstReadDone_ = true;
    while (have < need) {
        if (!first) {
            const size_t got = in.DecodeBuffered(base + have, limit - have);
            if (got > 0) {
                have += got;
                continue;
            }
        }
        int size = 0;
        const Error* err = nullptr;
        rune r = in.ReadRune(size, err);
        // Only the very first code point may be a byte order mark to skip.
        if (first && err == nullptr && r == 0xFEFF) r = in.ReadRune(size, err);
        first = false;
        if (err != nullptr) {
            hasErr_ = true;
            if (err != &ErrEndOfFile) readErr_.emplace(*err);
            errOffset_ = static_cast<int64_t>(have);
            errLimit_ = errOffset_;
            len_ = need;
            ahead_ = 0;
            return {RuneError, this->err()};
        }
        base[have++] = r;
    }
    if (have < limit) have += in.DecodeBuffered(base + have, limit - have);
    len_ = need;
    ahead_ = have - need;
    return {base[offset], nullptr};
}

void Buffer::flushTooMany(int64_t numberOfRunes) const {
    Fatal(Sprintf(
        "lexloom.read.Buffer.Flush(): number of runes to flush (%d) exceeds size of the buffer "
        "(%d)",
        numberOfRunes, static_cast<int64_t>(len_)));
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
