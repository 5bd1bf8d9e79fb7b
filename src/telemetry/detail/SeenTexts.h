#pragma once
// The texts a reporter has already sent: a set that only grows, so that once a text is
// found it stays found. That lets the common case, a failure reported again and
// again from several threads, be answered by Contains without taking any lock: the
// reporter's lock is needed only to add a text (Insert, one writer at a time).
//
// Open addressing over slots that point to immutable entries. A full table is copied
// into one twice its size, published atomically; tables and entries stay alive until
// Clear, so a reader still walking an older table is never left with a dangling
// pointer. A reader on an older table may miss the newest texts; the caller then asks
// again under its lock, where Contains sees everything.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moon::detail {

class SeenTexts {
public:
    [[nodiscard]] static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

    // Any thread.
    [[nodiscard]] bool Contains(std::string_view text, std::size_t hash) const;
    // Adds `text`; false when it was there already. Under the owner's lock.
    bool Insert(std::string_view text, std::size_t hash);
    // Forgets every text. Under the owner's lock, with no Contains running.
    void Clear();

private:
    struct Entry {
        std::size_t hash;
        std::string text;
    };
    struct Table {
        explicit Table(std::size_t capacity);
        std::size_t mask;
        std::unique_ptr<std::atomic<const Entry*>[]> slots;
    };

    static void Place(Table& table, const Entry& entry);

    std::atomic<const Table*> m_current{nullptr};
    std::vector<std::unique_ptr<Table>> m_tables;    // the current one last
    std::vector<std::unique_ptr<Entry>> m_entries;   // every text, in the order added
};

}  // namespace moon::detail
