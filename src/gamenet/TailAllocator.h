#pragma once
// TailAllocator: std::allocate_shared with room for bytes after the object, so that one allocation
// holds the reference counts, the object and the bytes it reads.

#include <cstddef>
#include <cstdint>
#include <new>

namespace hall {

/// Allocates what is asked and `tail` bytes more after it, and says where those start (in
/// *tailStart, set before the object is constructed).
template <class T>
struct TailAllocator {
    using value_type = T;
    std::size_t tail;
    std::uint8_t** tailStart;

    TailAllocator(std::size_t tail_, std::uint8_t** tailStart_) : tail(tail_), tailStart(tailStart_) {}
    template <class U>
    TailAllocator(const TailAllocator<U>& other) : tail(other.tail), tailStart(other.tailStart) {}
    T* allocate(std::size_t n) {
        auto* block = static_cast<std::uint8_t*>(::operator new(n * sizeof(T) + tail));
        *tailStart = block + n * sizeof(T);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) { ::operator delete(p); }
    template <class U>
    bool operator==(const TailAllocator<U>& other) const {
        return tail == other.tail;
    }
};

} // namespace hall
