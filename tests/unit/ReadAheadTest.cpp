// The read-ahead thread between the inflater and the tar reader: every
// byte in order across its blocks, whatever the pieces; the end or the
// failure of the stream only after the bytes before it; skipping; and a
// reader that stops early, which must stop the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "windows/runtime/ReadAhead.h"

namespace {

// A stream of `length` bytes (byte i is i * 7 mod 251) handed out in odd
// pieces, then 0, or -1 when `fails`.
struct CountingSource {
    uint64_t length;
    bool fails = false;
    uint64_t at = 0;
    uint32_t piece = 1;
    std::atomic<int> calls{0};

    static uint8_t byteAt(uint64_t i) { return static_cast<uint8_t>(i * 7 % 251); }
    static int32_t produce(void* context, unsigned char* into, uint32_t capacity) {
        auto* self = static_cast<CountingSource*>(context);
        ++self->calls;
        if (self->at == self->length) return self->fails ? -1 : 0;
        self->piece = self->piece * 31 % 200003 + 1;
        uint64_t n = self->length - self->at;
        if (n > self->piece) n = self->piece;
        if (n > capacity) n = capacity;
        for (uint64_t i = 0; i < n; ++i) into[i] = byteAt(self->at + i);
        self->at += n;
        return static_cast<int32_t>(n);
    }
    static uint64_t position(void* context) { return static_cast<CountingSource*>(context)->at; }
};

// Reads the whole stream in pieces of changing sizes; the last result.
int32_t readAll(ReadAhead& stream, std::vector<unsigned char>& out) {
    std::vector<unsigned char> piece(70000);
    for (uint32_t ask = 1;; ask = ask * 13 % 65521 + 1) {
        const int32_t got = stream.read(piece.data(), ask);
        if (got <= 0) return got;
        out.insert(out.end(), piece.begin(), piece.begin() + got);
    }
}

bool isTheStream(const std::vector<unsigned char>& bytes, uint64_t from = 0) {
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != CountingSource::byteAt(from + i)) return false;
    return true;
}

}  // namespace

TEST(ReadAhead, HandsOutEveryByteInOrderThenItsEnd) {
    // Empty, within one block, exactly blocks, and many blocks with a rest
    // (the thread fills four blocks of 1 MiB ahead).
    for (const uint64_t length : {uint64_t{0}, uint64_t{1000}, uint64_t{4} << 20, (uint64_t{9} << 20) + 12345}) {
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(testing::Message() << length << (fails ? " failing" : " ending"));
            CountingSource source{length, fails};
            ReadAhead stream(CountingSource::produce, CountingSource::position, &source);
            std::vector<unsigned char> out;
            EXPECT_EQ(readAll(stream, out), fails ? -1 : 0);
            EXPECT_EQ(out.size(), length);
            EXPECT_TRUE(isTheStream(out));
            EXPECT_EQ(stream.produced(), length);
            // It stays ended.
            unsigned char byte;
            EXPECT_EQ(stream.read(&byte, 1), fails ? -1 : 0);
        }
    }
}

TEST(ReadAhead, SkipsAcrossBlocks) {
    const uint64_t length = (uint64_t{6} << 20) + 777;
    CountingSource source{length};
    ReadAhead stream(CountingSource::produce, CountingSource::position, &source);
    unsigned char bytes[100];
    ASSERT_EQ(stream.read(bytes, 10), 10);
    ASSERT_TRUE(stream.skip((uint64_t{3} << 20) + 5));
    ASSERT_EQ(stream.read(bytes, 1), 1);
    EXPECT_EQ(bytes[0], CountingSource::byteAt(10 + (uint64_t{3} << 20) + 5));
    EXPECT_GE(stream.position(), stream.produced());
    EXPECT_FALSE(stream.skip(length));
}

TEST(ReadAhead, AReaderThatStopsEarlyStopsTheThread) {
    // A stream far longer than the blocks ahead: leaving it must not wait
    // for its end.
    CountingSource source{uint64_t{1} << 40};
    {
        ReadAhead stream(CountingSource::produce, CountingSource::position, &source);
        unsigned char bytes[4096];
        ASSERT_EQ(stream.read(bytes, sizeof bytes), static_cast<int32_t>(sizeof bytes));
    }
    // The thread has ended with the reader: it filled its blocks at most.
    EXPECT_LE(source.at, uint64_t{5} << 20);
}
