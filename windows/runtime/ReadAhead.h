// A byte stream produced on a thread of its own, a few blocks ahead of its
// reader: unpacking inflates the archive on one processor while it writes
// the files on another.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "windows/system/Handles.h"

class ReadAhead {
public:
    // Fills `into` with up to `capacity` bytes of the stream: how many, 0 at
    // its end, -1 when it fails. Called on the read-ahead thread only.
    using Produce = int32_t (*)(void* context, unsigned char* into, uint32_t capacity);
    // Where the producer stands in its own input (for progress).
    using Position = uint64_t (*)(void* context);

    ReadAhead(Produce produce, Position position, void* context);
    // Stops the thread, if it runs, and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Up to `count` bytes of the stream, in order: how many, 0 at its end,
    // -1 when it failed (after every byte produced before the failure).
    int32_t read(void* into, uint32_t count);
    bool skip(uint64_t count);

    // Bytes handed out so far, and the producer's position after them
    // (rounded up to the block they came in).
    uint64_t produced() const { return produced_; }
    uint64_t position() const;

private:
    enum class End : uint8_t { More, Ended, Failed };
    struct Block {
        unsigned char* bytes;
        uint32_t size;
        End end;
        uint64_t position;
    };
    static constexpr uint32_t kBlocks = 4;
    static constexpr uint32_t kBlockSize = 1024 * 1024;

    static DWORD WINAPI run(void* self);
    void produceAll();
    void fill(Block& block);
    bool start();
    const Block* current();

    Produce produce_;
    Position position_;
    void* context_;
    unsigned char* memory_ = nullptr;
    Block blocks_[kBlocks];
    KernelHandle thread_;
    KernelHandle dataReady_;
    KernelHandle roomReady_;
    bool started_ = false;
    // Without a thread (none could be made) the reader produces in turn,
    // one block at a time.
    bool direct_ = false;
    // Blocks filled and blocks given back since the start: the thread
    // fills while filled - returned < kBlocks.
    std::atomic<uint32_t> filled_{0};
    std::atomic<uint32_t> returned_{0};
    std::atomic<bool> readerWaits_{false};
    std::atomic<bool> producerWaits_{false};
    std::atomic<bool> stopping_{false};
    // The reader's side.
    bool holding_ = false;  // block `returned_` is being read
    uint32_t at_ = 0;
    uint64_t produced_ = 0;
};
