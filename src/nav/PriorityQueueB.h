#pragma once
// The search's open list: a binary min-heap kept 1-based in storage the caller owns and
// reuses between searches (`num` counts slot 0, so it is 1 when empty). Each slot
// carries its key beside its entry, so sifting reads one array. A cell may be queued
// more than once, and all its entries carry its current key: `Rekey` gives the entries
// still queued a new one where they lie, moving none, before the cell is queued again
// with it; every entry knows its slot, and the cell's entry before it, for that. Only
// strict comparisons of keys decide, so among equal keys the order is exactly the one
// these steps give. The heap keeps room for twice its slots, since sifting reads
// grandchildren before it knows it needs them; the storage grows when it runs short,
// which changes no order.

#include <cstdint>
#include <vector>

namespace moon {

class PriorityQueueB {
public:
    struct Slot {
        float key = 0;
        std::int32_t entry = 0;
    };
    // Every entry queued in a search: where it lies (0 once taken), its cell, and the
    // cell's entry queued before it (-1 for the first).
    struct Entry {
        std::uint32_t slot = 0;
        std::int32_t index = -1;
        std::int32_t older = -1;
    };
    struct Storage {
        std::vector<Slot> heap;
        std::vector<Entry> entries;
    };

    explicit PriorityQueueB(Storage& storage) : s(storage) {
        if (s.heap.size() < 4) s.heap.resize(4);
    }

    // Queues `index` with `key`; `older` is the cell's latest entry in this search, or
    // -1. Returns the new entry, which the cell passes as `older` next time.
    std::int32_t Push(std::int32_t index, float key, std::int32_t older) {
        if (2 * num + 2 >= s.heap.size()) s.heap.resize(s.heap.size() * 2);
        if (count >= s.entries.size()) s.entries.resize(s.entries.size() * 2 + 1);
        const auto entry = static_cast<std::int32_t>(count++);
        s.entries[static_cast<std::size_t>(entry)] = {0, index, older};
        Slot* a = s.heap.data();
        Entry* e = s.entries.data();
        // The new entry climbs through a hole instead of being swapped up: the same
        // comparisons, one store per level.
        std::size_t k = num++;
        while (k >= 2 && key < a[k / 2].key) FillHole(a, e, k, k / 2);
        a[k] = {key, entry};
        e[entry].slot = static_cast<std::uint32_t>(k);
        return entry;
    }

    // Every entry from `latest` back that is still queued takes `key` in place. Returns
    // the latest of them, or -1 when none is; the taken ones leave the chain.
    std::int32_t Rekey(std::int32_t latest, float key) {
        Entry* e = s.entries.data();
        std::int32_t queued = -1;
        std::int32_t* link = &queued;
        for (std::int32_t entry = latest; entry >= 0; entry = e[entry].older) {
            if (e[entry].slot == 0) continue;
            s.heap[e[entry].slot].key = key;
            *link = entry;
            link = &e[entry].older;
        }
        *link = -1;
        return queued;
    }

    // The index of the least entry, or -1 when the list is empty.
    std::int32_t Pop() {
        if (num <= 1) return -1;
        Slot* a = s.heap.data();
        Entry* e = s.entries.data();
        const Slot top = a[1];
        e[top.entry].slot = 0;
        const Slot last = a[--num];
        // The slot past the end still holds the moved entry, so the right child is read
        // without a bounds check: taken there, it stops the sift where the check would
        // have. The smaller child is chosen without a branch.
        std::size_t k = 1;
        for (std::size_t child = 2; child < num;) {
            // Two levels a round: the four grandchildren lie side by side, so their keys
            // are read with the children's, before the first choice is known.
            const std::size_t grand = 2 * child;
            const float left = a[child].key;
            const float right = a[child + 1].key;
            const float grand0 = a[grand].key;
            const float grand1 = a[grand + 1].key;
            const float grand2 = a[grand + 2].key;
            const float grand3 = a[grand + 3].key;
            const bool rightSmaller = right < left;
            if (!((rightSmaller ? right : left) < last.key)) break;
            FillHole(a, e, k, child + rightSmaller);
            child = 2 * k;
            if (child >= num) break;
            const float nextLeft = rightSmaller ? grand2 : grand0;
            const float nextRight = rightSmaller ? grand3 : grand1;
            const bool nextRightSmaller = nextRight < nextLeft;
            if (!((nextRightSmaller ? nextRight : nextLeft) < last.key)) break;
            FillHole(a, e, k, child + nextRightSmaller);
            child = 2 * k;
        }
        // An emptied list takes nothing back: the taken entry must not look queued.
        if (num > 1) {
            a[k] = last;
            e[last.entry].slot = static_cast<std::uint32_t>(k);
        }
        return e[top.entry].index;
    }

    [[nodiscard]] std::size_t Count() const { return num - 1; }

private:
    // Moves the entry in slot `from` into the hole at `hole`, which moves to `from`.
    static void FillHole(Slot* a, Entry* e, std::size_t& hole, std::size_t from) {
        a[hole] = a[from];
        e[a[hole].entry].slot = static_cast<std::uint32_t>(hole);
        hole = from;
    }

    Storage& s;
    std::size_t num = 1;
    std::size_t count = 0;  // entries queued in this search
};

}  // namespace moon
