#include "Inflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Checksums.h"

namespace {

constexpr size_t kWindow = 32768;
constexpr size_t kMaxMatch = 258;
// Made ahead of the reader, after the history: large pieces keep the
// decoding loop long and the sliding of the history rare.
constexpr size_t kSpan = 512 * 1024;
// A match copies eight bytes at a time and may write up to seven past it.
constexpr size_t kSlack = 8;
constexpr size_t kBufferSize = kWindow + kSpan + kMaxMatch + kSlack;
constexpr size_t kInputSize = 256 * 1024;

constexpr unsigned kLengthPrimaryBits = 11;
constexpr unsigned kDistancePrimaryBits = 8;
constexpr unsigned kCodeLengthPrimaryBits = 7;  // the longest code of the code-length code
constexpr unsigned kMaxCodeLength = 15;
// 2048 direct entries and, at most, one 16-entry subtable for each of the
// 288 length codes; the distance tables need less.
constexpr size_t kTableCapacity = (1u << kLengthPrimaryBits) + 288 * (1u << (kMaxCodeLength - kLengthPrimaryBits));

// A table entry says all the decoding loop needs of a symbol, so that a
// literal costs one lookup and one shift, and a length or distance no
// second table:
//   bits 0-4    the bits the symbol takes: its code and its extra bits
//   bits 8-11   the code's own length (where the extra bits start)
//   bits 16-30  the literal, the base of a length or distance, the plain
//               symbol of the code-length code, or a subtable's start
//   bit 31      a literal
constexpr uint32_t kLiteral = 0x80000000u;
constexpr uint32_t kLink = 1u << 12;        // the code goes on in a subtable
constexpr uint32_t kEndOfBlock = 1u << 13;  // symbol 256
constexpr uint32_t kInvalid = 1u << 14;     // a code the lengths left out, or a symbol no stream may use

inline unsigned bitsTaken(uint32_t entry) { return entry & 31; }
inline unsigned codeLength(uint32_t entry) { return (entry >> 8) & 15; }
inline unsigned entryValue(uint32_t entry) { return (entry >> 16) & 0x7FFF; }
inline size_t lowBits(size_t bits, unsigned count) { return bits & ((size_t{1} << count) - 1); }
// The base plus the extra bits that follow the code in `bits` (the bits as
// they were before the symbol was taken).
inline unsigned baseAndExtra(uint32_t entry, size_t bits) {
    return entryValue(entry) + static_cast<unsigned>(lowBits(bits, bitsTaken(entry)) >> codeLength(entry));
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned kWordBits = 8 * sizeof(size_t);
// A refill leaves at least this many bits in the buffer.
constexpr unsigned kRefilled = kWordBits - 8;
// With 64 bits one refill serves a whole match (a code of 15 bits and 5
// extra, a distance code of 15 and 13 extra); with 32 each part asks.
constexpr bool kNarrowWord = kWordBits < 64;
// The decoding loop reads the input a word at a time, with no check of its
// end in a step. It stops this far before the end: a step takes at most
// three refills of three bytes, each of which reads a word.
constexpr ptrdiff_t kStepInput = 16;
// After the input's last byte the loop may go on this far into zeros
// before it stops: a whole stream never takes them, and one that did is
// damaged, however far it went.
constexpr ptrdiff_t kOverrunAllowance = 16;
constexpr size_t kInputPadding = kOverrunAllowance + kStepInput;

// Every target is little-endian: a word is its bytes as they lie.
inline size_t loadWord(const unsigned char* at) {
    size_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

struct GzipInflater::Table {
    enum class Kind { Plain, LiteralLength, Distance };

    uint32_t entries[kTableCapacity];

    static uint32_t entryFor(Kind kind, unsigned symbol, unsigned length) {
        const uint32_t code = length | length << 8;
        switch (kind) {
        case Kind::Plain: return code | symbol << 16;
        case Kind::LiteralLength:
            if (symbol < 256) return kLiteral | symbol << 16 | code;
            if (symbol == 256) return kEndOfBlock | code;
            if (symbol < 257 + 29)
                return (code + kLengthExtra[symbol - 257]) | static_cast<uint32_t>(kLengthBase[symbol - 257]) << 16;
            return kInvalid;
        case Kind::Distance:
            if (symbol < 30) return (code + kDistanceExtra[symbol]) | static_cast<uint32_t>(kDistanceBase[symbol]) << 16;
            return kInvalid;
        }
        return kInvalid;
    }

    // The canonical code of `lengths` (RFC 1951, 3.2.2). False for lengths
    // that give more codes than there are bit patterns.
    bool build(const uint8_t* lengths, unsigned symbols, unsigned primary, Kind kind) {
        unsigned count[kMaxCodeLength + 1] = {};
        for (unsigned s = 0; s < symbols; ++s) ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            left = (left << 1) - static_cast<int>(count[length]);
            if (left < 0) return false;
        }
        unsigned offset[kMaxCodeLength + 2] = {};
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) offset[length + 1] = offset[length] + count[length];
        uint16_t sorted[320];
        for (unsigned s = 0; s < symbols; ++s)
            if (lengths[s]) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);

        const unsigned primarySize = 1u << primary;
        const unsigned subBits = kMaxCodeLength - primary;
        // A complete code fills every entry; only one with codes left
        // over, which a stream must never send, leaves some to mark.
        const bool complete = left == 0;
        if (!complete) std::fill_n(entries, primarySize, kInvalid);
        unsigned nextSub = primarySize;
        uint32_t lastPrefix = primarySize;  // none yet
        // The codes in the order they are assigned, each kept bit-reversed
        // (DEFLATE sends them from their top bit): the next code is the
        // reversed increment of the one before.
        uint32_t reversed = 0;
        unsigned index = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            for (unsigned n = 0; n < count[length]; ++n) {
                const uint32_t entry = entryFor(kind, sorted[index++], length);
                if (length <= primary) {
                    for (uint32_t at = reversed; at < primarySize; at += 1u << length) entries[at] = entry;
                } else {
                    // Canonical codes grow in value, so the long codes of
                    // one prefix come one after another: a new prefix is a
                    // new subtable (the entry there may be a stale one).
                    const uint32_t prefix = reversed & (primarySize - 1);
                    if (prefix != lastPrefix) {
                        if (!complete) std::fill_n(entries + nextSub, 1u << subBits, kInvalid);
                        entries[prefix] = kLink | nextSub << 16;
                        nextSub += 1u << subBits;
                        lastPrefix = prefix;
                    }
                    const uint32_t sub = entryValue(entries[prefix]);
                    for (uint32_t at = reversed >> primary; at < (1u << subBits); at += 1u << (length - primary))
                        entries[sub + at] = entry;
                }
                // The next code is this one plus one: reversed, the carry
                // runs from the top bit down. A code one bit longer starts
                // from it shifted up, which leaves the reversed form as it is.
                uint32_t bit = 1u << (length - 1);
                while (reversed & bit) bit >>= 1;
                reversed = (reversed & (bit - 1)) | bit;
            }
        }
        return true;
    }

    // The entry for the next code in `bits` (at least 15 of them), in a
    // table built with `primary` bits.
    template <unsigned primary>
    uint32_t lookup(size_t bits) const {
        uint32_t entry = entries[bits & ((1u << primary) - 1)];
        if (entry & kLink) entry = entries[entryValue(entry) + ((bits >> primary) & ((1u << (kMaxCodeLength - primary)) - 1))];
        return entry;
    }
};

GzipInflater::GzipInflater(ReadInput read, void* context) : readInput_(read), context_(context) {
    input_ = static_cast<unsigned char*>(std::malloc(kInputSize + kInputPadding));
    buffer_ = static_cast<unsigned char*>(std::malloc(kBufferSize));
    lengths_ = static_cast<Table*>(std::malloc(sizeof(Table)));
    distances_ = static_cast<Table*>(std::malloc(sizeof(Table)));
    if (!input_ || !buffer_ || !lengths_ || !distances_) {
        std::free(buffer_);
        buffer_ = nullptr;
    }
    inNext_ = inEnd_ = input_;
}

GzipInflater::~GzipInflater() {
    std::free(input_);
    std::free(buffer_);
    std::free(lengths_);
    std::free(distances_);
}

// Keeps the bytes not yet taken and reads more after them. At the input's
// end the padding after the last byte is zeroed, so that the decoding loop
// may read words there; what it takes of them shows as overrun.
bool GzipInflater::refillInput() {
    if (inputEnded_) return false;
    const size_t kept = static_cast<size_t>(inEnd_ - inNext_);
    std::memmove(input_, inNext_, kept);
    inNext_ = input_;
    inEnd_ = input_ + kept;
    const int32_t got = readInput_(context_, input_ + kept, static_cast<uint32_t>(kInputSize - kept));
    if (got <= 0) {
        inputEnded_ = true;
        inputFailed_ = got < 0;
        std::memset(input_ + kept, 0, kInputPadding);
        return false;
    }
    consumed_ += static_cast<uint32_t>(got);
    inEnd_ += got;
    return true;
}

// At least `bits` (up to kRefilled) in the bit buffer; past the input's end
// zeros come in and are counted, so that taking them shows as damage.
bool GzipInflater::need(unsigned bits) {
    while (bitCount_ < bits) {
        if (inNext_ == inEnd_ && !refillInput()) {
            if (inputFailed_) return false;
            overrun_ += 8;
        } else {
            bits_ |= static_cast<size_t>(*inNext_++) << bitCount_;
        }
        bitCount_ += 8;
    }
    return true;
}

uint32_t GzipInflater::take(unsigned bits) {
    const uint32_t value = static_cast<uint32_t>(bits_ & ((size_t{1} << bits) - 1));
    bits_ >>= bits;
    bitCount_ -= bits;
    return value;
}

// Whole bytes at a byte boundary: from the bit buffer, then straight from
// the input (the bit buffer is then empty, and must hold nothing stale).
bool GzipInflater::alignedBytes(unsigned char* into, size_t count) {
    take(bitCount_ & 7);
    while (count > 0 && bitCount_ >= 8) {
        if (bitCount_ < overrun_ + 8) return false;
        *into++ = static_cast<unsigned char>(take(8));
        --count;
    }
    if (bitCount_ == 0) bits_ = 0;
    while (count > 0) {
        if (inNext_ == inEnd_ && !refillInput()) return false;
        const size_t n = static_cast<size_t>(inEnd_ - inNext_) < count ? static_cast<size_t>(inEnd_ - inNext_) : count;
        std::memcpy(into, inNext_, n);
        inNext_ += n;
        into += n;
        count -= n;
    }
    return true;
}

bool GzipInflater::readHeader() {
    unsigned char fixed[10];
    if (!alignedBytes(fixed, sizeof fixed)) return false;
    const unsigned flags = fixed[3];
    if (fixed[0] != 0x1F || fixed[1] != 0x8B || fixed[2] != 8 || (flags & 0xE0)) return false;
    if (flags & 4) {  // extra field
        unsigned char size[2];
        if (!alignedBytes(size, 2)) return false;
        for (unsigned left = size[0] | size[1] << 8u; left > 0; --left)
            if (!alignedBytes(size, 1)) return false;
    }
    for (unsigned text = 8; text <= 16; text <<= 1) {  // name, comment
        if (!(flags & text)) continue;
        unsigned char c = 1;
        while (c != 0)
            if (!alignedBytes(&c, 1)) return false;
    }
    if (flags & 2) {  // header CRC
        unsigned char crc[2];
        if (!alignedBytes(crc, 2)) return false;
    }
    crc_ = 0;
    memberSize_ = 0;
    checked_ = made_;
    memberStart_ = made_;
    return true;
}

bool GzipInflater::readDynamicTables() {
    if (!need(14)) return false;
    const unsigned lengthCodes = take(5) + 257, distanceCodes = take(5) + 1, codeLengthCodes = take(4) + 4;
    if (lengthCodes > 286 || distanceCodes > 30) return false;
    uint8_t codeLengths[19] = {};
    for (unsigned i = 0; i < codeLengthCodes; ++i) {
        if (!need(3)) return false;
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(take(3));
    }
    // The code-length code is short: the distance table serves it first.
    if (!distances_->build(codeLengths, 19, kCodeLengthPrimaryBits, Table::Kind::Plain)) return false;
    uint8_t lengths[286 + 30];
    for (unsigned i = 0; i < lengthCodes + distanceCodes;) {
        if (!need(7 + 7)) return false;  // a code of up to 7 bits, up to 7 extra
        const uint32_t entry = distances_->lookup<kCodeLengthPrimaryBits>(bits_);
        if (entry & kInvalid) return false;
        take(bitsTaken(entry));
        const unsigned symbol = entryValue(entry);
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        unsigned repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + take(2);
        } else if (symbol == 17) {
            repeat = 3 + take(3);
        } else {
            repeat = 11 + take(7);
        }
        if (i + repeat > lengthCodes + distanceCodes) return false;
        while (repeat--) lengths[i++] = value;
    }
    if (bitCount_ < overrun_) return false;
    // Without a code for the end of the block, no block could end.
    if (lengths[256] == 0) return false;
    return lengths_->build(lengths, lengthCodes, kLengthPrimaryBits, Table::Kind::LiteralLength) &&
           distances_->build(lengths + lengthCodes, distanceCodes, kDistancePrimaryBits, Table::Kind::Distance);
}

bool GzipInflater::readBlockHeader() {
    if (!need(3)) return false;
    finalBlock_ = take(1) != 0;
    const unsigned type = take(2);
    if (type == 0) {
        unsigned char sizes[4];
        if (!alignedBytes(sizes, 4)) return false;
        const unsigned length = sizes[0] | sizes[1] << 8u, complement = sizes[2] | sizes[3] << 8u;
        if (length != (~complement & 0xFFFFu)) return false;
        storedLeft_ = length;
        stage_ = Stage::Stored;
        return true;
    }
    if (type == 1) {
        uint8_t lengths[288 + 30];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 30);
        if (!lengths_->build(lengths, 288, kLengthPrimaryBits, Table::Kind::LiteralLength) ||
            !distances_->build(lengths + 288, 30, kDistancePrimaryBits, Table::Kind::Distance))
            return false;
    } else if (type != 2 || !readDynamicTables()) {
        return false;
    }
    stage_ = Stage::Huffman;
    return true;
}

bool GzipInflater::copyStored() {
    const size_t room = kWindow + kSpan - made_;
    const size_t count = storedLeft_ < room ? storedLeft_ : room;
    if (!alignedBytes(buffer_ + made_, count)) return false;
    made_ += count;
    storedLeft_ -= static_cast<uint32_t>(count);
    if (storedLeft_ == 0) stage_ = finalBlock_ ? Stage::Trailer : Stage::Block;
    return true;
}

// The loop the time goes into: a literal is one lookup; a match two, and
// a copy a word at a time where it does not overlap itself. The bit buffer
// is refilled a word at a time without looking at the input's end: the
// loop stops a step's bytes before it, and goes on after more is read.
bool GzipInflater::decodeHuffman() {
    unsigned char* out = buffer_ + made_;
    unsigned char* const limit = buffer_ + kWindow + kSpan;
    const unsigned char* const memberStart = buffer_ + memberStart_;
    const Table& lengthTable = *lengths_;
    const Table& distanceTable = *distances_;
    if (inEnd_ - inNext_ < kStepInput) refillInput();
    const unsigned char* in = inNext_;
    size_t bits = bits_;
    unsigned count = bitCount_;
    bool ok = true;
    bool blockEnded = false;
    // Bits that lie past `count` are those of the next input bytes, loaded
    // again alike: the buffer stays consistent without masking.
    auto refill = [&]() {
        bits |= loadWord(in) << count;
        in += (kWordBits - 1 - count) >> 3;
        count |= kRefilled;
    };
    auto drop = [&](unsigned n) {
        bits >>= n;
        count -= n;
    };
    while (out < limit) {
        const unsigned char* const inLimit = inputEnded_ ? inEnd_ + kOverrunAllowance : inEnd_ - kStepInput;
        if (in >= inLimit) {
            if (inputEnded_) {
                ok = false;
                break;
            }
            inNext_ = in;
            refillInput();
            in = inNext_;
            if (inputFailed_) {
                ok = false;
                break;
            }
            continue;
        }
        do {
            refill();
            uint32_t entry = lengthTable.lookup<kLengthPrimaryBits>(bits);
            size_t before = bits;
            drop(bitsTaken(entry));
            if (entry & kLiteral) {
                *out++ = static_cast<unsigned char>(entryValue(entry));
                continue;
            }
            if (entry & (kEndOfBlock | kInvalid)) {
                ok = !(entry & kInvalid);
                blockEnded = true;
                break;
            }
            const unsigned matchLength = baseAndExtra(entry, before);
            if (kNarrowWord) refill();
            entry = distanceTable.lookup<kDistancePrimaryBits>(bits);
            if (entry & kInvalid) {
                ok = false;
                break;
            }
            size_t distance;
            if (!kNarrowWord || count >= bitsTaken(entry)) {
                before = bits;
                drop(bitsTaken(entry));
                distance = baseAndExtra(entry, before);
            } else {
                // A long code with many extra bits, more than the word holds.
                drop(codeLength(entry));
                refill();
                const unsigned extra = bitsTaken(entry) - codeLength(entry);
                distance = entryValue(entry) + lowBits(bits, extra);
                drop(extra);
            }
            if (distance > static_cast<size_t>(out - memberStart)) {
                ok = false;
                break;
            }
            const unsigned char* from = out - distance;
            unsigned char* const end = out + matchLength;
            if (distance >= 8) {
                do {
                    std::memcpy(out, from, 8);
                    out += 8;
                    from += 8;
                } while (out < end);
            } else if (distance >= 4) {
                do {
                    std::memcpy(out, from, 4);
                    out += 4;
                    from += 4;
                } while (out < end);
            } else if (distance == 1) {
                std::memset(out, *from, matchLength);
            } else {
                do {
                    *out++ = *from++;
                } while (out < end);
            }
            out = end;
        } while (out < limit && in < inLimit);
        if (!ok || blockEnded) break;
    }
    if (blockEnded && ok) stage_ = finalBlock_ ? Stage::Trailer : Stage::Block;
    // Zeros taken past the input's end count as overrun, as need() counts
    // them.
    if (in > inEnd_) {
        overrun_ += static_cast<unsigned>(in - inEnd_) * 8;
        in = inEnd_;
    }
    inNext_ = in;
    bits_ = bits;
    bitCount_ = count;
    made_ = static_cast<size_t>(out - buffer_);
    return ok && bitCount_ >= overrun_;
}

// Adds the bytes made since the last call to the member's CRC and size.
void GzipInflater::checkMade() {
    crc_ = crc32Update(crc_, buffer_ + checked_, made_ - checked_);
    memberSize_ += static_cast<uint32_t>(made_ - checked_);
    checked_ = made_;
}

bool GzipInflater::readTrailer() {
    checkMade();
    unsigned char trailer[8];
    if (!alignedBytes(trailer, sizeof trailer)) return false;
    const uint32_t crc = trailer[0] | trailer[1] << 8u | trailer[2] << 16u | static_cast<uint32_t>(trailer[3]) << 24u;
    const uint32_t size = trailer[4] | trailer[5] << 8u | trailer[6] << 16u | static_cast<uint32_t>(trailer[7]) << 24u;
    if (crc != crc_ || size != memberSize_) return false;
    // Another member may follow; anything else (trailing zeros) ends the
    // stream.
    unsigned char next = 0;
    if (bitCount_ >= overrun_ + 8) {
        next = static_cast<unsigned char>(bits_ & 0xFF);
    } else {
        if (inNext_ == inEnd_ && !refillInput()) {
            stage_ = inputFailed_ ? Stage::Damaged : Stage::Ended;
            return !inputFailed_;
        }
        next = *inNext_;
    }
    stage_ = next == 0x1F ? Stage::Header : Stage::Ended;
    return true;
}

// Keeps the history a match may reach back into and drops what was handed
// out before it, once the buffer has no room for the longest match.
void GzipInflater::makeRoom() {
    if (made_ < kWindow + kSpan - kMaxMatch || taken_ < made_) return;
    checkMade();
    const size_t keep = kWindow;
    const size_t shift = made_ - keep;
    std::memmove(buffer_, buffer_ + shift, keep);
    made_ = taken_ = checked_ = keep;
    memberStart_ = memberStart_ > shift ? memberStart_ - shift : 0;
}

bool GzipInflater::decodeMore() {
    makeRoom();
    const size_t before = made_;
    while (made_ == before || (stage_ != Stage::Ended && made_ < kWindow + kSpan - kMaxMatch)) {
        bool ok = true;
        switch (stage_) {
        case Stage::Header:
            ok = readHeader();
            stage_ = Stage::Block;
            break;
        case Stage::Block: ok = readBlockHeader(); break;
        case Stage::Stored: ok = copyStored(); break;
        case Stage::Huffman: ok = decodeHuffman(); break;
        case Stage::Trailer: ok = readTrailer(); break;
        case Stage::Ended: return true;
        case Stage::Damaged: return false;
        }
        if (!ok) {
            stage_ = Stage::Damaged;
            return false;
        }
        if (made_ >= kWindow + kSpan - kMaxMatch) break;
    }
    return true;
}

int32_t GzipInflater::read(void* into, uint32_t count) {
    if (!buffer_) return -1;
    while (taken_ == made_) {
        if (stage_ == Stage::Ended) return 0;
        if (stage_ == Stage::Damaged || !decodeMore()) return -1;
    }
    const size_t available = made_ - taken_;
    const size_t n = count < available ? count : available;
    std::memcpy(into, buffer_ + taken_, n);
    taken_ += n;
    return static_cast<int32_t>(n);
}
