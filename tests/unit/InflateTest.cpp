// The stub's gzip reader against zlib's compressor: every kind of block,
// streams longer than its buffer, input in odd pieces, several members,
// the optional header fields, and damaged streams, which must fail
// cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Inflate.h"

namespace {

std::string gzip(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, strategy), Z_OK);
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Hands the compressed bytes over in pieces of changing, odd sizes.
struct PieceSource {
    const std::string* bytes;
    size_t at = 0;
    uint32_t piece = 1;
    static int32_t read(void* context, unsigned char* into, uint32_t capacity) {
        auto* self = static_cast<PieceSource*>(context);
        self->piece = self->piece * 7 % 9973 + 1;
        size_t n = self->bytes->size() - self->at;
        if (n > self->piece) n = self->piece;
        if (n > capacity) n = capacity;
        std::memcpy(into, self->bytes->data() + self->at, n);
        self->at += n;
        return static_cast<int32_t>(n);
    }
};

// The whole output, or "<damaged>" when the reader said so.
std::string inflateAll(const std::string& compressed) {
    PieceSource source{&compressed};
    GzipInflater inflater(PieceSource::read, &source);
    std::string out;
    std::vector<char> piece(70000);
    for (uint32_t ask = 1;; ask = ask * 13 % 65521 + 1) {
        const int32_t got = inflater.read(piece.data(), ask);
        if (got < 0) return "<damaged>";
        if (got == 0) return out;
        out.append(piece.data(), static_cast<size_t>(got));
    }
}

std::string sample(const std::string& kind, size_t size) {
    std::string data(size, '\0');
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (kind == "random") data[i] = static_cast<char>(state);
        if (kind == "text") data[i] = "the quick brown fox jumps over the lazy dog\n"[(i * 7 + (state % 3)) % 44];
        if (kind == "runs") data[i] = static_cast<char>((i / 5000) % 3 == 0 ? 0 : "ab"[i % 2]);
    }
    return data;
}

}  // namespace

TEST(Inflate, EveryKindOfBlockInStreamsLongerThanTheBuffer) {
    struct Level {
        int level;
        int strategy;
    } levels[] = {{6, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {9, Z_DEFAULT_STRATEGY}, {0, Z_DEFAULT_STRATEGY},
                  {6, Z_FILTERED},         {6, Z_HUFFMAN_ONLY},      {6, Z_RLE},              {6, Z_FIXED}};
    const std::pair<const char*, size_t> samples[] = {
        {"text", 1500000}, {"random", 300000}, {"runs", 2100000}, {"text", 0}, {"random", 1}};
    for (const Level& level : levels)
        for (const auto& kind : samples) {
            const std::string data = sample(kind.first, kind.second);
            const std::string out = inflateAll(gzip(data, level.level, level.strategy));
            ASSERT_EQ(out.size(), data.size()) << kind.first << " level " << level.level << " strategy " << level.strategy;
            ASSERT_TRUE(out == data) << kind.first << " level " << level.level << " strategy " << level.strategy;
        }
}

TEST(Inflate, MembersFollowEachOtherAndTrailingZerosEndTheStream) {
    const std::string first = sample("text", 70000), second = sample("random", 5000);
    EXPECT_EQ(inflateAll(gzip(first, 6) + gzip(second, 1)), first + second);
    EXPECT_EQ(inflateAll(gzip(first, 6) + std::string(1024, '\0')), first);
    EXPECT_EQ(inflateAll(""), "<damaged>");
}

TEST(Inflate, TheHeadersOptionalFieldsArePassedOver) {
    const std::string data = sample("text", 20000);
    const std::string plain = gzip(data, 6);
    // FEXTRA, FNAME, FCOMMENT and FHCRC around the same deflate data.
    std::string header("\x1f\x8b\x08\x1e\0\0\0\0\0\x03", 10);
    header += std::string("\x04\0abcd", 6) + "name.tar" + '\0' + "a comment" + '\0' + "\x12\x34";
    EXPECT_EQ(inflateAll(header + plain.substr(10)), data);
}

TEST(Inflate, DamageFailsCleanly) {
    const std::string data = sample("text", 200000);
    const std::string good = gzip(data, 6);
    // Cut anywhere: the stream ends early.
    for (size_t length = 0; length < good.size(); length += good.size() / 97 + 1)
        EXPECT_EQ(inflateAll(good.substr(0, length)), "<damaged>") << length;
    struct Change {
        size_t at;
        char value;
    } changes[] = {
        {0, 0x1e},                  // not a gzip member
        {2, 7},                     // another compression method
        {3, '\xe0'},                // reserved flags
        {good.size() - 8, 0},       // the CRC
        {good.size() - 1, 1},       // the length
        {10, '\x07'},               // a block type that does not exist
    };
    for (const Change& change : changes) {
        std::string bad = good;
        if (bad[change.at] == change.value) bad[change.at] ^= 0x40;
        else bad[change.at] = change.value;
        EXPECT_EQ(inflateAll(bad), "<damaged>") << change.at;
    }
    // Bytes flipped inside the data: damage is found, or the CRC fails;
    // never a crash or a read out of bounds.
    for (size_t at = 11; at < good.size() - 8; at += 1009) {
        std::string bad = good;
        bad[at] ^= 0x5A;
        EXPECT_EQ(inflateAll(bad), "<damaged>") << at;
    }
}
