#pragma once
// The dictionaries of an entity: keys compared without regard to letter case (ASCII
// letters), entries kept in the order their keys first arrived, and a key keeps the
// spelling it was first given even when a later Set spells it differently. Lookups go
// through a hash index, so an entity read from a big object stays linear. A plain value
// type; not thread-safe.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace moon {

// Case-insensitive hashing and equality over ASCII letters, for text-keyed maps that
// are looked up with string views.
struct KXKeyHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view key) const;
};
struct KXKeyEqual {
    using is_transparent = void;
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const;
};

template <class V>
class KXDictionary {
public:
    using Entry = std::pair<std::string, V>;

    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] auto begin() const { return m_entries.begin(); }
    [[nodiscard]] auto end() const { return m_entries.end(); }

    [[nodiscard]] const V* Find(std::string_view key) const {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    [[nodiscard]] V* Find(std::string_view key) {
        auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &m_entries[it->second].second;
    }
    [[nodiscard]] bool Contains(std::string_view key) const { return m_index.contains(key); }

    // Sets or replaces the value; the key keeps its first spelling and position.
    void Set(std::string_view key, V value) {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        m_index.emplace(std::string(key), m_entries.size());
        m_entries.emplace_back(std::string(key), std::move(value));
    }
    // Adds the value unless the key is there already; answers whether it was added.
    bool Add(std::string_view key, V value) {
        if (Contains(key)) return false;
        Set(key, std::move(value));
        return true;
    }

    void Clear() {
        m_entries.clear();
        m_index.clear();
    }

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, std::size_t, KXKeyHash, KXKeyEqual> m_index;
};

}  // namespace moon
