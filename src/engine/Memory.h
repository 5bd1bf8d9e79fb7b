#pragma once
// Memory for the few big arrays the runtime fills at once: bodies of megabytes received
// from the network, the index and entries of a file list of a hundred thousand lines.
// Linux backs such arrays with 2 MiB pages when asked (transparent huge pages in their
// "madvise" mode). With 4 KiB pages every first touch of a page is a fault and random
// access into a few megabytes keeps missing the TLB; both cost most where the runtime
// itself runs in a virtual machine. Asking is only a hint: where the platform has no
// such request, or the kernel declines, the memory is ordinary memory.
// Any thread. The only state is a few freed large blocks kept, under a lock, for the
// next request of the same size (at most 16 MiB in all).

#include <cstddef>
#include <new>

namespace moon {

inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} * 1024 * 1024;

// Asks for huge pages over the whole huge pages inside [data, data + size). Call it
// before the memory is first written: pages already touched stay small.
void AdviseHugePages(void* data, std::size_t size);

// Blocks of at least a huge page start on a huge page boundary, are rounded up to whole
// huge pages and advised before the caller touches them; smaller blocks are plain
// operator new. FreeLargeBlock takes the size AllocateLargeBlock was given. A large
// block may be one freed earlier: its bytes are not cleared.
[[nodiscard]] void* AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void* block, std::size_t bytes);

// The standard allocator interface over AllocateLargeBlock, for containers that grow
// big (std::vector<Slot, HugePageAllocator<Slot>>). Copies and rebinds are free: there
// is no state.
template <class T>
struct HugePageAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain operator new aligns small blocks");
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) {}

    [[nodiscard]] T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargeBlock(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) { FreeLargeBlock(block, count * sizeof(T)); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const {
        return true;
    }
};

}  // namespace moon
