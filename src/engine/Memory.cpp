#include "engine/Memory.h"

#include <array>
#include <cstdint>
#include <mutex>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace moon {

namespace {

// Freed blocks kept for the next request of the same size. Giving a huge page back
// to the system and asking for it again is the dearest part of a list read: the
// kernel clears it on the first write and, when its free memory is fragmented,
// compacts memory to find a whole huge page, which took milliseconds per list in
// measurements. A list read after another of the same content asks for the same block
// sizes, so a few kept blocks serve it; the bounds keep what an idle process holds
// small.
constexpr std::size_t KEPT_BLOCKS = 4;
constexpr std::size_t KEPT_BYTES_LIMIT = 8 * HUGE_PAGE_BYTES;

struct KeptBlock {
    void* block = nullptr;
    std::size_t bytes = 0;  // whole huge pages
};

struct KeptBlocks {
    std::mutex lock;
    std::array<KeptBlock, KEPT_BLOCKS> blocks{};
    std::size_t bytes = 0;
};

KeptBlocks& Kept() {
    // Never destroyed: maps held in statics free their blocks while the process exits,
    // after a static of this file could have been destroyed.
    static KeptBlocks& kept = *new KeptBlocks;
    return kept;
}

std::size_t WholeHugePages(std::size_t bytes) { return (bytes + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1); }

// A kept block is nobody's memory: under the address sanitizer a use of it after its
// free is still reported.
void MarkKept(void* block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

void MarkInUse(void* block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    static_cast<void>(block);
    static_cast<void>(bytes);
#endif
}

void* TakeKept(std::size_t rounded) {
    KeptBlocks& kept = Kept();
    std::lock_guard guard(kept.lock);
    for (KeptBlock& entry : kept.blocks) {
        if (entry.block != nullptr && entry.bytes == rounded) {
            void* block = entry.block;
            entry = {};
            kept.bytes -= rounded;
            MarkInUse(block, rounded);
            return block;
        }
    }
    return nullptr;
}

bool Keep(void* block, std::size_t rounded) {
    KeptBlocks& kept = Kept();
    std::lock_guard guard(kept.lock);
    if (kept.bytes + rounded > KEPT_BYTES_LIMIT) return false;
    for (KeptBlock& entry : kept.blocks) {
        if (entry.block == nullptr) {
            MarkKept(block, rounded);
            entry = {block, rounded};
            kept.bytes += rounded;
            return true;
        }
    }
    return false;
}

}  // namespace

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
    std::size_t rounded = WholeHugePages(bytes);
    if (void* block = TakeKept(rounded)) return block;
    void* block = ::operator new(rounded, std::align_val_t{HUGE_PAGE_BYTES});
    AdviseHugePages(block, rounded);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) {
    if (bytes < HUGE_PAGE_BYTES) {
        ::operator delete(block, bytes);
        return;
    }
    if (Keep(block, WholeHugePages(bytes))) return;
    ::operator delete(block, std::align_val_t{HUGE_PAGE_BYTES});
}

}  // namespace moon
