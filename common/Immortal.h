// Storage for an object that lives until the process ends: it is built
// during static initialisation and never destroyed, so threads that still
// run while the C runtime's exit processing goes on can keep reading it.
#pragma once

#include <new>
#include <utility>

template <typename T>
class Immortal {
public:
    Immortal() { new (storage_) T(); }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() { return *get(); }
    T* operator->() { return get(); }

private:
    T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

    alignas(T) unsigned char storage_[sizeof(T)];
};
