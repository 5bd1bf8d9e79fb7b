#pragma once
// The search's open list: a binary min-heap kept 1-based in storage the caller owns and
// reuses between searches (`num` counts slot 0, so it is 1 when empty). A cell joins
// with a ticket that holds its key; the heap holds tickets, so a cell may be queued more
// than once, and all its entries carry its current key: `Rekey` gives them a new one
// where they lie, moving none. Only strict comparisons of keys decide, so among equal
// keys the order is exactly the one these steps give. The storage grows when it is full,
// which changes no order.

#include <cstdint>
#include <vector>

namespace moon {

class PriorityQueueB {
public:
    struct Ticket {
        float key = 0;
        std::int32_t index = -1;
    };
    struct Storage {
        std::vector<std::int32_t> heap;
        std::vector<Ticket> tickets;  // in the order cells joined: dense, so sifting stays in cache
    };

    explicit PriorityQueueB(Storage& storage) : s(storage) {
        if (s.heap.size() < 2) s.heap.resize(2);
    }

    // A new ticket for `index`, keyed by `key`; a cell joins once per search.
    std::int32_t Join(std::int32_t index, float key) {
        if (tickets >= s.tickets.size()) s.tickets.resize(s.tickets.size() * 2 + 1);
        s.tickets[tickets] = {key, index};
        return static_cast<std::int32_t>(tickets++);
    }

    void Rekey(std::int32_t ticket, float key) { s.tickets[static_cast<std::size_t>(ticket)].key = key; }

    void Push(std::int32_t ticket) {
        if (num >= s.heap.size()) s.heap.resize(s.heap.size() * 2);
        std::int32_t* a = s.heap.data();
        const Ticket* t = s.tickets.data();
        const float key = t[ticket].key;
        // The new entry climbs through a hole instead of being swapped up: the same
        // comparisons, one store per level.
        std::size_t k = num++;
        while (k >= 2 && key < t[a[k / 2]].key) {
            a[k] = a[k / 2];
            k /= 2;
        }
        a[k] = ticket;
    }

    // The index of the least entry, or -1 when the list is empty.
    std::int32_t Pop() {
        if (num <= 1) return -1;
        std::int32_t* a = s.heap.data();
        const Ticket* t = s.tickets.data();
        const std::int32_t result = t[a[1]].index;
        const std::int32_t last = a[--num];
        const float lastKey = t[last].key;
        // The slot past the end still holds the moved entry, so the right child is read
        // without a bounds check: taken there, it stops the sift where the check would
        // have. The smaller child is chosen without a branch.
        std::size_t k = 1;
        for (std::size_t child = 2; child < num; child = 2 * k) {
            child += t[a[child + 1]].key < t[a[child]].key;
            if (!(t[a[child]].key < lastKey)) break;
            a[k] = a[child];
            k = child;
        }
        a[k] = last;
        return result;
    }

    [[nodiscard]] std::size_t Count() const { return num - 1; }

private:
    Storage& s;
    std::size_t num = 1;
    std::size_t tickets = 0;
};

}  // namespace moon
