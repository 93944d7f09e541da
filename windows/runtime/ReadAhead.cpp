/*
 * Hands out a byte stream through read and skip while a thread runs produce_ to fill a ring of
 * four one-megabyte blocks ahead of the reader. The two sides share only the counters filled_ and
 * returned_: the thread fills block index % 4 while index - returned_ < 4, and the reader gives a
 * block back by raising returned_. Each side sleeps on its own event and is woken only when it has
 * set its waits flag. The first read calls start; without events or a thread, the reader fills
 * each block itself.
 */
#include "windows/runtime/ReadAhead.h"

#include <cstdlib>
#include <cstring>

namespace {

// A blocked side looks again this often, whatever it was told.
constexpr DWORD kWaitSliceMs = 50;

// Waits without spinning: with blocks of a megabyte each side wakes the
// other a few hundred times for a whole runtime, and only when it sleeps.
template <typename Ready>
void waitUntil(Ready ready, std::atomic<bool>& waits, HANDLE wake) {
    while (!ready()) {
        // Said before looking again, so that the other side, which clears
        // the flag after it delivers, cannot miss it.
        waits.store(true);
        if (ready()) break;
        WaitForSingleObject(wake, kWaitSliceMs);
    }
}

void wakeIfWaiting(std::atomic<bool>& waits, HANDLE wake) {
    // The exchange clears the flag, so one sleep costs the other side at most one SetEvent.
    if (waits.exchange(false)) SetEvent(wake);
}

}  // namespace

ReadAhead::ReadAhead(Produce produce, Position position, void* context)
    : produce_(produce), position_(position), context_(context) {}

ReadAhead::~ReadAhead() {
    if (thread_.valid()) {
        // Raising stopping_ and then the event wakes a producer that is waiting for room. The
        // memory is freed only after the thread has ended, because the thread writes into it.
        stopping_.store(true);
        SetEvent(roomReady_.get());
        WaitForSingleObject(thread_.get(), INFINITE);
    }
    std::free(memory_);
}

bool ReadAhead::start() {
    started_ = true;
    memory_ = static_cast<unsigned char*>(std::malloc(size_t{kBlocks} * kBlockSize));
    // With no memory, current returns null and read reports -1.
    if (!memory_) return false;
    for (uint32_t i = 0; i < kBlocks; ++i) blocks_[i] = Block{memory_ + size_t{i} * kBlockSize, 0, End::More, 0};
    dataReady_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    roomReady_.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (dataReady_.valid() && roomReady_.valid())
        thread_.reset(CreateThread(nullptr, 0, run, this, 0, nullptr));
    direct_ = !thread_.valid();
    return true;
}

DWORD WINAPI ReadAhead::run(void* self) {
    static_cast<ReadAhead*>(self)->produceAll();
    return 0;
}

void ReadAhead::produceAll() {
    for (uint32_t index = 0;; ++index) {
        // Unsigned subtraction stays right when the counters wrap: with index 5 and returned_ 2
        // the result is 3, so the thread fills.
        waitUntil([&] { return index - returned_.load() < kBlocks || stopping_.load(); }, producerWaits_,
                  roomReady_.get());
        if (stopping_.load()) return;
        Block& block = blocks_[index % kBlocks];
        fill(block);
        filled_.store(index + 1);
        wakeIfWaiting(readerWaits_, dataReady_.get());
        // The thread ends after the block that carries Ended or Failed.
        if (block.end != End::More) return;
    }
}

void ReadAhead::fill(Block& block) {
    uint32_t size = 0;
    int32_t got = 0;
    // For example, produce returns 300000 and then 0: size becomes 300000 and end becomes Ended.
    while (size < kBlockSize && (got = produce_(context_, block.bytes + size, kBlockSize - size)) > 0)
        size += static_cast<uint32_t>(got);
    block.size = size;
    block.end = got > 0 ? End::More : got < 0 ? End::Failed : End::Ended;
    // The position is taken after the whole block, which is why position() rounds up.
    block.position = position_(context_);
}

// The block being read, with bytes left in it; null at the stream's end.
const ReadAhead::Block* ReadAhead::current() {
    if (!started_ && !start()) return nullptr;
    for (;;) {
        const uint32_t index = returned_.load();
        Block& block = blocks_[index % kBlocks];
        if (holding_) {
            if (at_ < block.size) return &block;
            // A block that is used up but marked More is given back to the producer. The reader
            // then moves on to the next block.
            if (block.end != End::More) return nullptr;
            holding_ = false;
            returned_.store(index + 1);
            wakeIfWaiting(producerWaits_, roomReady_.get());
            continue;
        }
        if (direct_) fill(block);
        else waitUntil([&] { return filled_.load() > index; }, readerWaits_, dataReady_.get());
        holding_ = true;
        at_ = 0;
    }
}

int32_t ReadAhead::read(void* into, uint32_t count) {
    const Block* block = current();
    // A null block gives 0 only at a clean end. A failed produce, or a failed start (memory_
    // null), gives -1.
    if (!block) return memory_ && blocks_[returned_.load() % kBlocks].end == End::Ended ? 0 : -1;
    const uint32_t n = count < block->size - at_ ? count : block->size - at_;
    std::memcpy(into, block->bytes + at_, n);
    at_ += n;
    produced_ += n;
    return static_cast<int32_t>(n);
}

bool ReadAhead::skip(uint64_t count) {
    while (count > 0) {
        const Block* block = current();
        if (!block) return false;
        const uint32_t left = block->size - at_;
        const uint32_t n = count < left ? static_cast<uint32_t>(count) : left;
        at_ += n;
        produced_ += n;
        count -= n;
    }
    return true;
}

uint64_t ReadAhead::position() const {
    // Before the first block is held, the position is 0.
    return holding_ ? blocks_[returned_.load() % kBlocks].position : 0;
}
