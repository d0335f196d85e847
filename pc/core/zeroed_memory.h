// A block of bytes that starts as zero without being written. The block
// comes from calloc, which hands large blocks over as fresh pages from the
// kernel, so memory of the virtual machine that a run never uses costs
// nothing at start-up. The size is fixed once made; copies are deep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace pc {

class ZeroedMemory {
public:
    ZeroedMemory() = default;
    explicit ZeroedMemory(size_t size) : bytes_(zeroed(size)), size_(size) {}
    ZeroedMemory(const ZeroedMemory& other) : ZeroedMemory(other.size_) {
        if (size_) std::memcpy(bytes_.get(), other.bytes_.get(), size_);
    }
    ZeroedMemory& operator=(const ZeroedMemory& other) {
        if (this != &other) *this = ZeroedMemory(other);
        return *this;
    }
    ZeroedMemory(ZeroedMemory&&) noexcept = default;
    ZeroedMemory& operator=(ZeroedMemory&&) noexcept = default;

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size_; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size_; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    static uint8_t* zeroed(size_t size) {
        if (size == 0) return nullptr;
        void* p = std::calloc(size, 1);
        if (!p) throw std::bad_alloc();
        return static_cast<uint8_t*>(p);
    }

    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace pc
