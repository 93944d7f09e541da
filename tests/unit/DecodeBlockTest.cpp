/*
 * Drives config::decodeBlock over blocks built in memory. A block holds a magic word, a count and
 * that many narrow entries, then a count and that many wide entries. Each entry is an id word, a
 * length word and that many bytes, and words are written in the host's byte order. The tests check
 * what lands in the store, the source offset after decoding, and which DecodeError names the read
 * that ran out of data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/ConfigFormat.h"

namespace {

// A source over its own copy of the bytes.
class BytesSource : public config::MemoryBlockSource {
public:
    // The delegating constructor makes the heap copy first, so the base can be given its pointer
    // before kept_ takes ownership of the same string for the source's lifetime.
    explicit BytesSource(std::string bytes) : BytesSource(new std::string(std::move(bytes))) {}
    size_t at() const { return offset(); }

private:
    explicit BytesSource(std::string* kept) : MemoryBlockSource(kept->data(), kept->size()), kept_(kept) {}
    std::unique_ptr<std::string> kept_;
};

std::string word(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Lays out id, length, then the bytes themselves.
std::string entry(int32_t id, const std::string& bytes) {
    return word(id) + word(static_cast<int32_t>(bytes.size())) + bytes;
}

const std::string kMagic = word(static_cast<int32_t>(config::kMagic));

TEST(DecodeBlock, ReadsTheDocumentedExample) {
    // One narrow entry 122 = "a.Main", no wide entry: 26 bytes.
    const std::string block("\xD5\x13\xE4\xE8\x01\0\0\0\x7A\0\0\0\x06\0\0\0a.Main\0\0\0\0", 26);
    BytesSource source(block);
    ConfigStore store;
    ASSERT_EQ(config::decodeBlock(source, store), config::DecodeError::None);
    EXPECT_STREQ(store.narrow(122), "a.Main");
    EXPECT_EQ(source.at(), 26u);
}

TEST(DecodeBlock, NonPositiveCountsMeanNoEntries) {
    // Zero and negative counts are read as no entries rather than as errors.
    for (int32_t count : {0, -1, INT32_MIN}) {
        BytesSource source(kMagic + word(count) + word(count));
        ConfigStore store;
        EXPECT_EQ(config::decodeBlock(source, store), config::DecodeError::None) << count;
        EXPECT_TRUE(store.narrowEntries().empty());
    }
}

TEST(DecodeBlock, OddWideLengthKeepsWholeUnitsAndStaysInStep) {
    // The wide length 3 keeps one UTF-16 unit, "A", and drops the odd byte. All three bytes are
    // still consumed, so entry 20012 is read from its true start.
    BytesSource source(kMagic + word(0) + word(2) + entry(20013, std::string("A\0B", 3)) +
                       entry(20012, std::string("C\0", 2)));
    ConfigStore store;
    ASSERT_EQ(config::decodeBlock(source, store), config::DecodeError::None);
    EXPECT_EQ(std::u16string(store.wide(20013)), u"A");
    EXPECT_EQ(std::u16string(store.wide(20012)), u"C");
}

TEST(DecodeBlock, ReportsTheReaderThatHitTheEnd) {
    // Offsets: magic 0–3, narrow count 4–7, id 8–11, length 12–15, "Caption" 16–22, then the wide
    // part. A cut at 19 leaves 3 of the 7 text bytes.
    const std::string full = kMagic + word(1) + entry(1000, "Caption") + word(1) + entry(20013, std::string("T\0", 2));
    const struct {
        size_t keep;
        config::DecodeError error;
    } cases[] = {
        {2, config::DecodeError::ReadInt},          // inside the magic
        {6, config::DecodeError::ReadInt},          // inside the narrow count
        {10, config::DecodeError::ReadInt},         // inside the id
        {14, config::DecodeError::ReadInt},         // inside the length
        {19, config::DecodeError::ReadString},      // inside the narrow text
        {full.size() - 1, config::DecodeError::ReadWString},
    };
    for (const auto& c : cases) {
        BytesSource source(full.substr(0, c.keep));
        ConfigStore store;
        EXPECT_EQ(config::decodeBlock(source, store), c.error) << "cut at " << c.keep;
    }
    // What was read before the failure stays in the store.
    BytesSource source(full.substr(0, full.size() - 1));
    ConfigStore store;
    config::decodeBlock(source, store);
    EXPECT_STREQ(store.narrow(1000), "Caption");
}

TEST(DecodeBlock, RejectsWrongMagicAndNegativeLengths) {
    BytesSource wrong(word(0x12345678) + word(0) + word(0));
    ConfigStore store;
    EXPECT_EQ(config::decodeBlock(wrong, store), config::DecodeError::Magic);

    BytesSource negative(kMagic + word(1) + word(122) + word(-5));
    // A negative length is reported by the narrow string reader.
    EXPECT_EQ(config::decodeBlock(negative, store), config::DecodeError::ReadString);

    // A huge length fails at the end of the data instead of allocating it.
    BytesSource huge(kMagic + word(1) + word(122) + word(0x7FFFFFFF) + "abc");
    EXPECT_EQ(config::decodeBlock(huge, store), config::DecodeError::ReadString);
}

}  // namespace
