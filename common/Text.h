// Owned, zero-terminated text of 8-bit or UTF-16 code units.
//
// The stub is built without exceptions, so it avoids std::basic_string
// (whose library instantiation drags in the exception runtime). This is the
// one text type the configuration store and the message lists hold.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

template <typename Char>
class BasicText {
public:
    BasicText() = default;
    BasicText(const Char* text, size_t length) { assign(text, length); }
    explicit BasicText(const Char* text) { assign(text, lengthOf(text)); }
    BasicText(BasicText&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    BasicText& operator=(BasicText&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    BasicText(const BasicText&) = delete;
    BasicText& operator=(const BasicText&) = delete;
    ~BasicText() { std::free(data_); }

    // Replaces the contents; returns false (leaving the text empty) when
    // memory runs out.
    bool assign(const Char* text, size_t length) {
        if (!resize(length)) return false;
        if (length) std::memcpy(data_, text, length * sizeof(Char));
        return true;
    }

    // Sets the length to `length` code units (new units are zero) and keeps
    // the terminator in place.
    bool resize(size_t length) {
        if (length > (static_cast<size_t>(-1) / sizeof(Char)) - 1) return false;
        void* grown = std::realloc(data_, (length + 1) * sizeof(Char));
        if (!grown) {
            clear();
            return false;
        }
        data_ = static_cast<Char*>(grown);
        if (length > size_) std::memset(data_ + size_, 0, (length - size_) * sizeof(Char));
        size_ = length;
        data_[size_] = Char();
        return true;
    }

    void clear() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    const Char* c_str() const { return data_ ? data_ : emptyText(); }
    Char* data() { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    static size_t lengthOf(const Char* text) {
        size_t n = 0;
        if (text) while (text[n]) ++n;
        return n;
    }

private:
    static const Char* emptyText() {
        static const Char nothing[1] = {Char()};
        return nothing;
    }

    Char* data_ = nullptr;
    size_t size_ = 0;
};

using NarrowText = BasicText<char>;
using WideText = BasicText<char16_t>;
