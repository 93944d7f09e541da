// The decoder of a runtime archive's compression: gzip members (RFC 1952)
// holding DEFLATE data (RFC 1951), one member after another, read from any
// byte source and taken out piece by piece. Written for the unpacking the
// user waits on: table-driven, a machine-word bit buffer, the input pulled
// in large pieces and the output made ahead into a buffer that keeps the
// 32 KiB of history that DEFLATE refers back to.
#pragma once

#include <cstddef>
#include <cstdint>

class GzipInflater {
public:
    // Fills `into` with up to `capacity` bytes of the compressed stream;
    // returns how many (0 at its end), or -1 when it cannot be read.
    using ReadInput = int32_t (*)(void* context, unsigned char* into, uint32_t capacity);

    GzipInflater(ReadInput read, void* context);
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Whether the allocation of the buffers succeeded.
    bool ready() const { return buffer_ != nullptr; }

    // Up to `count` bytes of the decompressed stream: how many, 0 after the
    // last member (trailing zeros, or anything that is no gzip header, end
    // the stream as they end gzip's), -1 for damaged or unreadable input
    // (a bad header, code, distance, checksum or length, or an early end).
    int32_t read(void* into, uint32_t count);

    // Bytes of compressed input taken from the source so far.
    uint64_t consumed() const { return consumed_ - static_cast<uint64_t>(inEnd_ - inNext_); }

    struct Table;  // a Huffman code's lookup table

private:
    enum class Stage { Header, Block, Stored, Huffman, Trailer, Ended, Damaged };

    bool refillInput();
    bool need(unsigned bits);
    uint32_t take(unsigned bits);
    bool alignedBytes(unsigned char* into, size_t count);
    bool readHeader();
    bool readBlockHeader();
    bool readDynamicTables();
    bool decodeHuffman();
    bool copyStored();
    bool readTrailer();
    void checkMade();
    void makeRoom();
    bool decodeMore();

    ReadInput readInput_;
    void* context_;
    unsigned char* input_ = nullptr;
    const unsigned char* inNext_ = nullptr;
    const unsigned char* inEnd_ = nullptr;
    bool inputEnded_ = false;
    bool inputFailed_ = false;
    uint64_t consumed_ = 0;
    // The bit buffer is a machine word: 64 bits where the processor has
    // them, 32 on x86, where wider shifts cost more than extra refills.
    size_t bits_ = 0;
    unsigned bitCount_ = 0;
    // Bits taken past the end of the input: zeros that a whole stream
    // never needs.
    unsigned overrun_ = 0;

    unsigned char* buffer_ = nullptr;
    size_t made_ = 0;      // bytes made in the buffer
    size_t taken_ = 0;     // of them, bytes handed out
    size_t checked_ = 0;   // of them, bytes in the member's CRC
    size_t memberStart_ = 0;  // where the current member's bytes start (0 once that slid out)

    Stage stage_ = Stage::Header;
    bool finalBlock_ = false;
    uint32_t storedLeft_ = 0;
    uint32_t crc_ = 0;
    uint32_t memberSize_ = 0;
    Table* lengths_ = nullptr;
    Table* distances_ = nullptr;
};
