/*
 * Keeps a set of texts in a linearly probed hash table that is read without a lock. Insert stores
 * the entry first, then either places its address in the current table or fills a larger table and
 * makes that one current. Release stores paired with acquire loads ensure that a reader who sees a
 * pointer also sees what it points to.
 */
#include "telemetry/detail/SeenTexts.h"

namespace moon::detail {

namespace {

constexpr std::size_t FIRST_CAPACITY = 64;

}  // namespace

// The capacity must be a power of two for the mask to work: 64 gives 63, and hash 130 starts at
// slot 2.
SeenTexts::Table::Table(std::size_t capacity)
    : mask(capacity - 1), slots(std::make_unique<std::atomic<const Entry*>[]>(capacity)) {}

bool SeenTexts::Contains(std::string_view text, std::size_t hash) const {
    const Table* table = m_current.load(std::memory_order_acquire);
    if (!table) return false;
    for (std::size_t i = hash & table->mask;; i = (i + 1) & table->mask) {
        const Entry* entry = table->slots[i].load(std::memory_order_acquire);
        if (!entry) return false;
        if (entry->hash == hash && entry->text == text) return true;
    }
}

bool SeenTexts::Insert(std::string_view text, std::size_t hash) {
    if (Contains(text, hash)) return false;
    m_entries.push_back(std::make_unique<Entry>(Entry{hash, std::string(text)}));
    // At most half full, so a probe for a missing text soon meets an empty slot.
    std::size_t capacity = m_tables.empty() ? 0 : m_tables.back()->mask + 1;
    // With 64 slots the 33rd text grows the table to 128, since 66 > 64; the new entry is already
    // in m_entries, so the loop places it too.
    if (m_entries.size() * 2 > capacity) {
        auto grown = std::make_unique<Table>(capacity == 0 ? FIRST_CAPACITY : capacity * 2);
        for (auto& entry : m_entries) Place(*grown, *entry);
        m_current.store(grown.get(), std::memory_order_release);
        m_tables.push_back(std::move(grown));
    } else {
        Place(*m_tables.back(), *m_entries.back());
    }
    return true;
}

void SeenTexts::Clear() {
    m_current.store(nullptr, std::memory_order_release);
    m_tables.clear();
    m_entries.clear();
}

void SeenTexts::Place(Table& table, const Entry& entry) {
    std::size_t i = entry.hash & table.mask;
    while (table.slots[i].load(std::memory_order_relaxed)) i = (i + 1) & table.mask;
    table.slots[i].store(&entry, std::memory_order_release);
}

}  // namespace moon::detail
