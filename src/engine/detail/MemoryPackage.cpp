#include "engine/detail/MemoryPackage.h"

namespace moon::detail {

bool MemoryPackage::Contains(std::string_view entry) const { return m_entries.contains(entry); }

std::expected<Bytes, std::string> MemoryPackage::Read(std::string_view entry) const {
    auto found = m_entries.find(entry);
    if (found == m_entries.end()) return std::unexpected("package entry not found: " + std::string(entry));
    return found->second;
}

std::vector<std::string> MemoryPackage::Entries() const {
    std::vector<std::string> entries;
    for (const auto& [name, bytes] : m_entries) entries.push_back(name);
    return entries;
}

}  // namespace moon::detail
