/*
 * Pins down how a Buffer turns bytes into runes: the decoding itself, where an error stands, how
 * flushing shifts offsets, how storage grows or compacts, and who owns the reader. The tests that
 * compare whole inputs walk RuneAt from offset 0 to the first error through readAll. Others check
 * Len, Cap and ErrOffset after a fixed order of reads and flushes, so their steps depend on the
 * ones before and cannot be reordered.
 */
#include "toolkit/read/read.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

namespace lexloom::read {
namespace {

constexpr rune bad = RuneError;

// Reads runes from offset 0 until the first error; returns them and that error.
std::vector<rune> readAll(Buffer& b, const Error** errOut = nullptr) {
    // The loop must end on the error and not on the rune, because an invalid byte in mid-input
    // also yields U+FFFD, but with a null error.
    std::vector<rune> out;
    for (int64_t i = 0;; ++i) {
        auto [r, err] = b.RuneAt(i);
        if (err != nullptr) {
            EXPECT_EQ(r, bad);
            if (errOut != nullptr) *errOut = err;
            return out;
        }
        out.push_back(r);
    }
}

TEST(Buffer, DecodesTextAndStreams) {
    struct Case {
        const char* name;
        std::string in;
        std::vector<rune> want;
    };
    // An invalid sequence costs one U+FFFD per byte, so the three-byte surrogate gives three. The
    // "bom skipped" literal is split because a and b are hex digits and would otherwise join the
    // \xbf escape.
    const Case cases[] = {
        {"empty",            "",                                     {}                     },
        {"ascii",            "abc",                                  {'a', 'b', 'c'}        },
        {"multibyte",        "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", {0xE9, 0x20AC, 0x1F600}},
        {"bom skipped",
         "\xef\xbb\xbf"
         "ab",                                                       {'a', 'b'}             },
        {"bom only",         "\xef\xbb\xbf",                         {}                     },
        {"two boms",         "\xef\xbb\xbf\xef\xbb\xbf",             {0xFEFF}               },
        {"later bom kept",   "a\xef\xbb\xbf",                        {'a', 0xFEFF}          },
        {"surrogate",        "\xed\xa0\x80x",                        {bad, bad, bad, 'x'}   },
        {"overlong",         "\xc0\xaf",                             {bad, bad}             },
        {"stray bytes",      "\x80\xff",                             {bad, bad}             },
        {"cut off at end",   "a\xe2\x82",                            {'a', bad, bad}        },
        {"cut off 4-byte",   "\xf0\x9f\x98",                         {bad, bad, bad}        },
        {"invalid then bom", "\xff\xef\xbb\xbf",                     {bad, 0xFEFF}          },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer text = New(c.in);
        const Error* err = nullptr;
        EXPECT_EQ(readAll(text, &err), c.want);
        EXPECT_EQ(err, &ErrEndOfFile);
        // A skipped byte order mark is not stored and takes no offset: "bom only" puts the error
        // at 0, and "two boms" puts it at 1.
        EXPECT_EQ(text.ErrOffset(), static_cast<int64_t>(c.want.size()));

        std::istringstream in(c.in);
        Buffer stream = New(in);
        EXPECT_EQ(readAll(stream), c.want);
    }
}

TEST(Buffer, SequencesAcrossTheChunkBoundaryOfAStream) {
    // Every multi-byte sequence lands across the 4096-byte boundary at some phase.
    const std::string unit = "ab\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff";
    // The unit is 12 bytes long, so pads 0 to 11 bring each of its bytes in turn to position 4096.
    for (size_t pad = 0; pad < unit.size(); ++pad) {
        std::string s(pad, '.');
        while (s.size() < 3 * BufReader::Size) s += unit;
        SCOPED_TRACE(pad);
        std::istringstream in(s);
        Buffer b = New(in);
        ASSERT_EQ(readAll(b), DecodeRunes(s));
    }
    // A sequence cut off right at the boundary, and one cut off at the end of the stream.
    std::string cut(BufReader::Size - 1, 'a');
    // The 4095 letters leave one place in the first chunk: \xe2 is its last byte and \x82 opens
    // the next. DecodeBuffered stops before that lone byte, and ReadRune refills before judging
    // it.
    cut += "\xe2\x82z\xe2\x82";
    std::istringstream in(cut);
    Buffer b = New(in);
    std::vector<rune> want(BufReader::Size - 1, 'a');
    want.insert(want.end(), {bad, bad, 'z', bad, bad});
    EXPECT_EQ(readAll(b), want);
}

TEST(Buffer, ErrorStaysAtItsOffset) {
    Buffer b = New("abc");
    // Asking past the end sets the length to 6 although three runes exist; the error offset, not
    // Len(), marks where valid runes stop.
    auto [r5, e5] = b.RuneAt(5);
    EXPECT_EQ(r5, bad);
    EXPECT_EQ(e5, &ErrEndOfFile);
    EXPECT_EQ(b.ErrOffset(), 3);
    EXPECT_EQ(b.RuneAt(2), std::make_pair(rune{'c'}, static_cast<const Error*>(nullptr)));
    EXPECT_EQ(b.RuneAt(3).second, &ErrEndOfFile);
    EXPECT_EQ(b.RuneAt(4).second, &ErrEndOfFile);

    // The flush moves the error along with the runes: 3 - 2 = 1.
    b.Flush(2);
    EXPECT_EQ(b.RuneAt(0), std::make_pair(rune{'c'}, static_cast<const Error*>(nullptr)));
    EXPECT_EQ(b.RuneAt(1).second, &ErrEndOfFile);
    EXPECT_EQ(b.ErrOffset(), 1);

    Buffer empty = New("");
    EXPECT_EQ(empty.RuneAt(0).second, &ErrEndOfFile);
    EXPECT_EQ(empty.RuneAt(5), std::make_pair(bad, &ErrEndOfFile));
    EXPECT_EQ(empty.ErrOffset(), 0);
}

TEST(Buffer, FlushRebasesOffsets) {
    Buffer b = New("abcdef");
    EXPECT_EQ(b.RuneAt(3).first, 'd');
    b.Flush(0);
    // All six runes are decoded by now, but e and f count as decoded ahead, not as part of Len().
    EXPECT_EQ(b.Len(), 4u);
    EXPECT_EQ(b.RuneAt(0).first, 'a');
    b.Flush(1);
    EXPECT_EQ(b.Len(), 3u);
    EXPECT_EQ(b.RuneAt(0).first, 'b');
    // This read also claims the remaining runes. Without it Len() would stay 3 and the Flush(5)
    // below would be fatal.
    EXPECT_EQ(b.RuneAt(4).first, 'f');
    b.Flush(5);
    EXPECT_EQ(b.Len(), 0u);
    EXPECT_EQ(b.RuneAt(0).second, &ErrEndOfFile);
}

TEST(Buffer, GrowsFrom64ToTwiceCapacityPlusShortfall) {
    Buffer b = New(std::string(2000, 'x'));
    b.RuneAt(0);
    EXPECT_EQ(b.Cap(), 64u);
    b.RuneAt(63);
    EXPECT_EQ(b.Cap(), 64u);
    EXPECT_EQ(b.Len(), 64u);
    b.RuneAt(64);
    // Offset 64 needs 65 runes and 64 are held, so the shortfall is 1.
    EXPECT_EQ(b.Cap(), 2 * 64u + 1);
    b.Flush(10);  // no copy: the room shrinks with the start
    EXPECT_EQ(b.Cap(), 129u - 10);
    EXPECT_EQ(b.Len(), 55u);
    b.RuneAt(200);  // 146 more needed, 64 free
    // The ten flushed runes are still kept, so the storage is 10 + 238 + 146 = 394, while Cap()
    // counts from the new start and gives 384.
    EXPECT_EQ(b.Cap(), 2 * 119u + 146);
    EXPECT_EQ(b.Len(), 201u);
    EXPECT_EQ(b.RuneAt(200).first, 'x');

    Buffer far = New(std::string(500, 'y'));
    far.RuneAt(99);
    // A first request above 64 is allocated exactly, without doubling.
    EXPECT_EQ(far.Cap(), 100u);
}

TEST(Buffer, SteadyStateCompactsInPlace) {
    // Small look-ahead and a flush after every few runes, as a parse goes: the storage keeps
    // the size it first had, and every rune comes out as decoded, across chunk boundaries.
    const std::string unit = "key = \"v\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff\"\n";
    std::string s;
    while (s.size() < 5 * BufReader::Size) s += unit;
    const std::vector<rune> want = DecodeRunes(s);
    std::istringstream in(s);
    Buffer b = New(in);
    std::vector<rune> got;
    for (;;) {
        if (b.RuneAt(9).second != nullptr) break;  // look ahead, then take the first seven
        for (int64_t i = 0; i < 7; ++i) got.push_back(b.RuneAt(i).first);
        b.Flush(7);
        // What the latest flush dropped stays readable until the next one.
        ASSERT_EQ(*b.Absolute(b.Base() - 7), got[got.size() - 7]);
        // For instance, with the start at 56, room for 8 is left and 10 are needed. The 7 kept and
        // 8 stored runes move to the front, since 7 + 10 and 2 * 15 both fit in 64.
        ASSERT_LE(b.Storage(), 64u);
    }
    // At most nine runes are left when offset 9 fails, and they remain readable below the error.
    for (int64_t i = 0; b.RuneAt(i).second == nullptr; ++i) got.push_back(b.RuneAt(i).first);
    EXPECT_EQ(got, want);
}

TEST(Buffer, SharedReaderKeepsWhatItBuffered) {
    std::istringstream in("abcdef");
    BufReader r(in);
    // With a shared reader the buffer decodes no further than asked, here two runes, so the
    // reader's position stays at c for the next buffer. The reader must outlive both.
    Buffer first = New(&r);
    EXPECT_EQ(first.RuneAt(1).first, 'b');  // the reader now holds the whole stream
    Buffer second = New(&r);
    EXPECT_EQ(readAll(second), (std::vector<rune>{'c', 'd', 'e', 'f'}));
}

TEST(Buffer, ReaderByValueIsACopy) {
    BufReader r(std::string("xyz"));
    Buffer copy = New(r);
    EXPECT_EQ(readAll(copy), (std::vector<rune>{'x', 'y', 'z'}));
    int size = 0;
    const Error* err = nullptr;
    // The copies share the text itself but not the read positions, so draining one leaves the
    // other at x.
    EXPECT_EQ(r.ReadRune(size, err), 'x');
    EXPECT_EQ(size, 1);
    EXPECT_EQ(err, nullptr);
}

TEST(Buffer, AnyTextIsRead) {
    Buffer b = New(Any("hi"));
    EXPECT_EQ(readAll(b), (std::vector<rune>{'h', 'i'}));
}

// A source that serves one full chunk and then fails.
class failingBuf : public std::streambuf {
protected:
    int_type underflow() override {
        // The istream catches this exception and sets its bad bit, which the reader turns into a
        // read error.
        if (served_) throw std::runtime_error("disk on fire");
        served_ = true;
        // Exactly one reader buffer is served, so the first read is met in full and the failure
        // falls in a later one.
        data_.assign(BufReader::Size, 'o');
        setg(data_.data(), data_.data(), data_.data() + data_.size());
        return traits_type::to_int_type(data_[0]);
    }

private:
    std::string data_;
    bool served_ = false;
};

TEST(Buffer, SourceErrorIsNotEndOfFile) {
    failingBuf sb;
    std::istream in(&sb);
    Buffer b = New(in);
    const Error* err = nullptr;
    EXPECT_EQ(readAll(b, &err), std::vector<rune>(BufReader::Size, 'o'));
    ASSERT_NE(err, nullptr);
    // The pointer leads to the error held inside b, so it must not be used after b is gone.
    EXPECT_NE(err, &ErrEndOfFile);
    EXPECT_EQ(b.ErrOffset(), static_cast<int64_t>(BufReader::Size));
    // Later offsets return the same stored error without reading the source again.
    EXPECT_EQ(b.RuneAt(BufReader::Size + 7).second, err);
}

TEST(BufferDeathTest, MisuseIsFatal) {
    // The statement runs in a child process because the fatal error ends it. RuneAt(2) makes the
    // length 3, so flushing 4 is one too many.
    EXPECT_EXIT(
        {
            Buffer b = New("abc");
            b.RuneAt(2);
            b.Flush(4);
        },
        testing::ExitedWithCode(2),
        "^lexloom\\.read\\.Buffer\\.Flush\\(\\): number of runes to flush \\(4\\) exceeds size of "
        "the buffer \\(3\\)\n$");
    EXPECT_EXIT(New(Any(int64_t{1})), testing::ExitedWithCode(2),
                "^lexloom\\.read\\.New\\(\\): no support for input of type int\n$");
    EXPECT_EXIT(New(Any(true)), testing::ExitedWithCode(2), "input of type bool\n$");
}

}  // namespace
}  // namespace lexloom::read
