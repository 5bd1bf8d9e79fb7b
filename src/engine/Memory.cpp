#include "engine/Memory.h"

#include <cstdint>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace moon {

void AdviseHugePages(void* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
    auto begin = (reinterpret_cast<std::uintptr_t>(data) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HUGE_PAGE_BYTES - 1);
    // A refusal (no such support in this kernel) leaves ordinary pages, which is fine.
    if (end > begin) static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
#else
    static_cast<void>(data);
    static_cast<void>(size);
#endif
}

void* AllocateLargeBlock(std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) return ::operator new(bytes);
    // Whole huge pages from a boundary: the advice covers all of the block, and no huge
    // page is shared with memory someone else has already touched in small pages.
    std::size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    void* block = ::operator new(rounded, std::align_val_t{HUGE_PAGE_BYTES});
    AdviseHugePages(block, rounded);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) {
        ::operator delete(block, bytes);
    } else {
        ::operator delete(block, std::align_val_t{HUGE_PAGE_BYTES});
    }
}

}  // namespace moon
