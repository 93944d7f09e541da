// system/: the Win32 helpers every step uses, with no knowledge of the
// configuration: handles, paths, the registry, code pages, the trace,
// window texts.
//
// Owning wrappers for Win32 handles.
#pragma once

#include <windows.h>

template <typename Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    Handle get() const { return handle_; }
    // CreateFile and FindFirstFile fail with INVALID_HANDLE_VALUE, most
    // other calls with null: both count as empty.
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    Handle release() {
        Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(Handle handle = nullptr) {
        if (valid()) Traits::close(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = nullptr;
};

struct KernelHandleTraits {
    using Handle = HANDLE;
    static void close(Handle handle) { CloseHandle(handle); }
};
struct FindHandleTraits {
    using Handle = HANDLE;
    static void close(Handle handle) { FindClose(handle); }
};
struct RegistryKeyTraits {
    using Handle = HKEY;
    static void close(Handle handle) { RegCloseKey(handle); }
};

using FileHandle = UniqueHandle<KernelHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;  // threads, events
using FindHandle = UniqueHandle<FindHandleTraits>;
using RegistryKey = UniqueHandle<RegistryKeyTraits>;
