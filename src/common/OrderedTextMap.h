#pragma once
// An insertion-ordered map from text keys to ints or texts, made for file lists of a
// hundred thousand lines. Keys and text values live in one arena string, entries in a
// vector in insertion order, and an open-addressing index finds them, so reading a
// list allocates a handful of times rather than once per line. Setting a key that is
// already there replaces its value in place: enumeration keeps the key's first
// position, which is what a studio expects when a list is read and written back. There
// is no erase; a list that loses entries is built anew.
//
// A plain value type: copies are independent. Not thread-safe; to read one map from
// several places share it immutable (std::shared_ptr<const OrderedTextMap>). Views it
// hands out (keys, text values) stay valid until the map is next changed.
//
//   OrderedTextMap<std::string_view> crcs;
//   crcs.Set("Android/a.ab", "1a2b");
//   for (auto [key, crc] : crcs) ...

#include <algorithm>
#include <bit>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace moon {

template <class Value>
    requires std::same_as<Value, int> || std::same_as<Value, std::string_view>
class OrderedTextMap {
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    static constexpr bool TEXT_VALUES = std::same_as<Value, std::string_view>;
    using Stored = std::conditional_t<TEXT_VALUES, Span, Value>;
    struct Entry {
        Span key;
        std::uint32_t hash;
        Stored value;
    };
    // An index slot in one word, so that the index of a big list is half the memory
    // to fetch: 0 when empty; otherwise the entry's index + 1 in the low bits, as many
    // as the index has position bits, and the hash's other bits above them. Half full
    // at most, an index of 2^k slots holds fewer than 2^k entries, so the low bits always
    // hold the entry; the high ones settle most mismatches without a visit to the entry.
    using Slot = std::uint32_t;

public:
    using Hash = std::uint32_t;

    struct Item {
        std::string_view key;
        Value value;
    };

    class Iterator {
    public:
        // Items are made on the fly, so to the classic iterator rules this is an input
        // iterator; it can still be walked again and copied, as the range rules allow.
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::forward_iterator_tag;
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Item;

        Iterator() = default;
        Item operator*() const { return m_map->ItemOf(*m_entry); }
        Iterator& operator++() {
            ++m_entry;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_entry;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_entry == other.m_entry; }

    private:
        friend class OrderedTextMap;
        Iterator(const OrderedTextMap* map, const Entry* entry) : m_map(map), m_entry(entry) {}

        const OrderedTextMap* m_map = nullptr;
        const Entry* m_entry = nullptr;
    };

    // The hash the index uses; a caller that puts one key into two maps computes it once.
    // Sixteen bytes a round in two independent multiply lanes, then a final mix: keys
    // share long prefixes ("Android/ui/...") and differ near their end, which every
    // round reaches. Keys of 17 to 48 bytes, nearly all real ones, take exactly two
    // rounds and the last sixteen bytes, overlapping where the key is short, so no branch
    // depends on a key's length: key lengths vary line by line, and a round loop would
    // end at a wrongly guessed turn about every other key.
    [[nodiscard]] static Hash HashOf(std::string_view key) {
        constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ull;
        constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4Full;
        const char* p = key.data();
        std::size_t n = key.size();
        std::uint64_t a = n * K1;
        std::uint64_t b = ~n * K2;
        auto round = [&](std::size_t i) {
            a = std::rotl((a ^ Load8(p + i)) * K1, 31);
            b = std::rotl((b ^ Load8(p + i + 8)) * K2, 29);
        };
        if (n > 16) {
            std::size_t i = 0;
            for (; i + 48 < n; i += 16) round(i);
            round(i);
            round(std::min(i + 16, n - 16));
            // The last sixteen, overlapping the rounds before.
            a ^= Load8(p + n - 16);
            b ^= Load8(p + n - 8);
        } else if (n >= 8) {
            a ^= Load8(p);
            b ^= Load8(p + n - 8);
        } else {
            for (std::size_t i = 0; i < n; ++i) a ^= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        }
        std::uint64_t h = (a * K2) ^ std::rotl(b * K1, 32);
        h ^= h >> 29;
        h *= K1;
        return static_cast<Hash>(h ^ (h >> 32));
    }

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] Iterator begin() const { return {this, m_entries.data()}; }
    [[nodiscard]] Iterator end() const { return {this, m_entries.data() + m_entries.size()}; }

    [[nodiscard]] std::optional<Value> Find(std::string_view key) const { return Find(key, HashOf(key)); }
    [[nodiscard]] std::optional<Value> Find(std::string_view key, Hash hash) const {
        std::size_t n = IndexOf(key, hash);
        if (n == NONE) return std::nullopt;
        return ItemOf(m_entries[n]).value;
    }
    [[nodiscard]] bool Contains(std::string_view key) const { return Find(key).has_value(); }

    void Set(std::string_view key, Value value) { Set(key, value, HashOf(key)); }
    // `hash` is HashOf(key). Key and value may be views into this map.
    void Set(std::string_view key, Value value, Hash hash) { static_cast<void>(Put(key, value, hash)); }

    // Lookups that go through keys in about the order the map holds them (a list read
    // after another list of the same content, a list written with the sizes of the list
    // it was read from) carry a Cursor: each first tries the entry after the one found
    // last, next to it in memory, and goes to the index only when that is not the key.
    struct Cursor {
        std::size_t next = 0;
    };
    [[nodiscard]] std::optional<Value> Find(std::string_view key, Hash hash, Cursor& cursor) const {
        std::size_t n = cursor.next < m_entries.size() && Matches(m_entries[cursor.next], key, hash) ? cursor.next
                                                                                                    : IndexOf(key, hash);
        if (n == NONE) return std::nullopt;
        cursor.next = n + 1;
        return ItemOf(m_entries[n]).value;
    }
    void Set(std::string_view key, Value value, Hash hash, Cursor& cursor) {
        if (cursor.next < m_entries.size() && Matches(m_entries[cursor.next], key, hash)) {
            Entry& entry = m_entries[cursor.next];
            if constexpr (TEXT_VALUES) {
                entry.value = StoreValue(value);
            } else if (entry.value != value) {
                // Such lookups mostly repeat what the map holds (the sizes of a list read
                // again); entries left unwritten stay clean in the cache, and a map of
                // megabytes is then not written back to memory whole.
                entry.value = value;
            }
            ++cursor.next;
            return;
        }
        cursor.next = Put(key, value, hash) + 1;
    }

    // Starts fetching the index slot of `hash` into the cache. A reader that knows its
    // next keys early asks for them here: in a big map nearly every Set would otherwise
    // wait on memory.
    void Prefetch(Hash hash) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[hash & (m_slots.size() - 1)]);
    }

    // For a reader that fills the map from one whole text: the map takes the text into
    // its arena (without a copy while the arena is empty), and keys and values that Set
    // then takes from the returned view are kept where they are instead of being copied
    // again. The view is valid until the next change.
    [[nodiscard]] std::string_view Adopt(std::string text) {
        if (m_arena.empty()) {
            assert(text.size() <= std::numeric_limits<std::uint32_t>::max());
            m_arena = std::move(text);
            return m_arena;
        }
        Span span = Append(text);
        return {m_arena.data() + span.offset, span.length};
    }

    // Set for a key, and a text value, that are views into the text Adopt returned, as a
    // reader's fields are (an empty value may be any empty view). Nothing needs copying,
    // so nothing is checked for it either, and the work is inlined into the reader's
    // loop: a list sets a hundred thousand keys. `hash` is HashOf(key).
    [[gnu::always_inline]] void SetAdopted(std::string_view key, Value value, Hash hash) {
        assert(key.empty() || InArena(key));
        // Sizes read once: the stores below could be to anything as far as the compiler
        // knows, and each size is a division by the entry's size.
        std::size_t count = m_entries.size();
        if ((count + 1) * 2 > m_slots.size()) Rehash(SlotCountFor(count + 1));
        std::size_t mask = m_slots.size() - 1;
        std::size_t slot = SlotOf(key, hash, mask);
        Stored stored{};
        if constexpr (TEXT_VALUES) {
            assert(value.empty() || InArena(value));
            stored = AdoptedSpan(value);
        } else {
            stored = value;
        }
        if (Slot found = m_slots[slot]; found != 0) {
            m_entries[(found & mask) - 1].value = stored;
            return;
        }
        m_entries.push_back({AdoptedSpan(key), hash, stored});
        m_slots[slot] = (hash & ~static_cast<Slot>(mask)) | static_cast<Slot>(count + 1);
    }

    // Room for `entries` more entries and `textBytes` more arena text.
    void Reserve(std::size_t entries, std::size_t textBytes) {
        m_entries.reserve(m_entries.size() + entries);
        m_arena.reserve(m_arena.size() + textBytes);
        std::size_t wanted = SlotCountFor(m_entries.size() + entries);
        if (wanted > m_slots.size()) Rehash(wanted);
    }

    void Clear() {
        m_arena.clear();
        m_entries.clear();
        m_slots.clear();
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    // Set's work; answers the entry's index. Kept out of line so that Set with a cursor,
    // whose guess is mostly right and then never gets here, stays small enough to be
    // inlined into a reader's loop.
    [[gnu::noinline]] std::size_t Put(std::string_view key, Value value, Hash hash) {
        std::size_t slot = PrepareSlot(key, hash);
        if (m_slots[slot] != 0) {
            std::size_t n = EntryAt(slot);
            m_entries[n].value = StoreValue(value);
            return n;
        }
        // Spans of views into the arena are taken before anything is appended, which may
        // move the arena.
        std::optional<Span> keyInArena = InArena(key);
        Stored stored{};
        if constexpr (TEXT_VALUES) {
            std::optional<Span> valueInArena = InArena(value);
            if (!keyInArena) keyInArena = Append(key);
            stored = valueInArena ? *valueInArena : Append(value);
        } else {
            stored = value;
        }
        m_entries.push_back({keyInArena ? *keyInArena : Append(key), hash, stored});
        m_slots[slot] = SlotFor(m_entries.size() - 1, hash);
        return m_entries.size() - 1;
    }

    Stored StoreValue(Value value) {
        if constexpr (TEXT_VALUES) {
            std::optional<Span> inArena = InArena(value);
            return inArena ? *inArena : Append(value);
        } else {
            return value;
        }
    }

    bool Matches(const Entry& entry, std::string_view key, Hash hash) const {
        return entry.hash == hash && entry.key.length == key.size() &&
               SameBytes(m_arena.data() + entry.key.offset, key.data(), key.size());
    }

    // Once hash and length agree the keys are nearly always equal, so every byte gets
    // compared anyway: a block at a time, inline, with no early exit, where the library's
    // memcmp showed up on its own in profiles of list reads. As in HashOf, keys of 16 to
    // 48 bytes, nearly all real ones, take a fixed set of blocks, overlapping where the
    // key is shorter, so no branch depends on a key's length.
    static bool SameBytes(const char* a, const char* b, std::size_t n) {
#if defined(__SSE2__)
        if (n >= 16) {
            auto same16 = [&](std::size_t at) {
                return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
            };
            __m128i same = _mm_set1_epi8(-1);
            std::size_t i = 0;
            for (; i + 48 < n; i += 16) same = _mm_and_si128(same, same16(i));
            same = _mm_and_si128(same, _mm_and_si128(same16(i), same16(std::min(i + 16, n - 16))));
            same = _mm_and_si128(same, same16(n - 16));
            return _mm_movemask_epi8(same) == 0xFFFF;
        }
#endif
        if (n < 8) return std::memcmp(a, b, n) == 0;
        auto differs = [&](std::size_t at) { return Load8(a + at) ^ Load8(b + at); };
        std::uint64_t difference = 0;
        std::size_t i = 0;
        for (; i + 48 < n; i += 8) difference |= differs(i);
        for (std::size_t k = 0; k < 4; ++k) difference |= differs(std::min(i + 8 * k, n - 8));
        difference |= differs(n >= 16 ? n - 16 : 0) | differs(n - 8);
        return difference == 0;
    }

    std::size_t IndexOf(std::string_view key, Hash hash) const {
        if (m_slots.empty()) return NONE;
        std::size_t slot = SlotOf(key, hash);
        return m_slots[slot] == 0 ? NONE : EntryAt(slot);
    }

    static std::uint64_t Load8(const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return word;
    }

    // Half full at most: linear probing stays short and a miss ends at the first gap.
    static std::size_t SlotCountFor(std::size_t entries) {
        std::size_t count = 16;
        while (count < entries * 2) count *= 2;
        return count;
    }

    Item ItemOf(const Entry& entry) const {
        std::string_view key(m_arena.data() + entry.key.offset, entry.key.length);
        if constexpr (TEXT_VALUES) {
            return {key, std::string_view(m_arena.data() + entry.value.offset, entry.value.length)};
        } else {
            return {key, entry.value};
        }
    }

    // The slot that holds `key`, or the empty slot where it would go.
    std::size_t SlotOf(std::string_view key, Hash hash) const { return SlotOf(key, hash, m_slots.size() - 1); }
    std::size_t SlotOf(std::string_view key, Hash hash, std::size_t mask) const {
        std::size_t i = hash & mask;
        while (true) {
            Slot slot = m_slots[i];
            if (slot == 0) return i;
            if (((slot ^ hash) & ~mask) == 0 && Matches(m_entries[(slot & mask) - 1], key, hash)) return i;
            i = (i + 1) & mask;
        }
    }

    // The entry an occupied slot holds, and the slot that holds entry `n` of `hash`.
    std::size_t EntryAt(std::size_t slot) const { return (m_slots[slot] & (m_slots.size() - 1)) - 1; }
    Slot SlotFor(std::size_t n, Hash hash) const {
        auto mask = static_cast<Slot>(m_slots.size() - 1);
        return (hash & ~mask) | static_cast<Slot>(n + 1);
    }

    // SlotOf, after making room for one more entry.
    [[gnu::always_inline]] std::size_t PrepareSlot(std::string_view key, Hash hash) {
        if ((m_entries.size() + 1) * 2 > m_slots.size()) Rehash(SlotCountFor(m_entries.size() + 1));
        return SlotOf(key, hash);
    }

    // Seldom: out of line, so that it does not crowd the loops that grow a map.
    [[gnu::noinline]] void Rehash(std::size_t slotCount) {
        m_slots.assign(slotCount, Slot{0});
        std::size_t mask = slotCount - 1;
        for (std::size_t n = 0; n < m_entries.size(); ++n) {
            Hash hash = m_entries[n].hash;
            std::size_t i = hash & mask;
            while (m_slots[i] != 0) i = (i + 1) & mask;
            m_slots[i] = SlotFor(n, hash);
        }
    }

    Span Append(std::string_view text) {
        // Offsets are 32-bit; a reader refuses bigger texts before they get here.
        assert(m_arena.size() + text.size() <= std::numeric_limits<std::uint32_t>::max());
        Span span{static_cast<std::uint32_t>(m_arena.size()), static_cast<std::uint32_t>(text.size())};
        m_arena.append(text);
        return span;
    }

    // The span of a view into the arena; an empty view, which may point anywhere, is the
    // empty span. Worked out on addresses as numbers, which is defined for any view.
    Span AdoptedSpan(std::string_view text) const {
        auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(text.data()) -
                                                 reinterpret_cast<std::uintptr_t>(m_arena.data()));
        return {text.empty() ? 0 : offset, static_cast<std::uint32_t>(text.size())};
    }

    // The span of `text` when it lies inside the arena.
    std::optional<Span> InArena(std::string_view text) const {
        std::less_equal<const char*> atOrBefore;
        const char* begin = m_arena.data();
        const char* end = begin + m_arena.size();
        if (text.empty() || !atOrBefore(begin, text.data()) || !atOrBefore(text.data() + text.size(), end)) {
            return std::nullopt;
        }
        return Span{static_cast<std::uint32_t>(text.data() - begin), static_cast<std::uint32_t>(text.size())};
    }

    std::string m_arena;
    // A list's entries and index run to megabytes, and reading one writes all over the
    // index: on huge pages those writes stop missing the TLB.
    std::vector<Entry, HugePageAllocator<Entry>> m_entries;
    std::vector<Slot, HugePageAllocator<Slot>> m_slots;
};

// Text to text, in insertion order: settings maps, the check list's maps, name maps.
using TextDic = OrderedTextMap<std::string_view>;

}  // namespace moon
