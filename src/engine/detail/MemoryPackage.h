#pragma once
// A package whose entries are held in memory, for a package the program carries inside
// itself rather than on the disk.

#include <map>

#include "engine/Package.h"

namespace moon::detail {

class MemoryPackage final : public Package {
public:
    MemoryPackage(std::filesystem::path name, std::map<std::string, Bytes, std::less<>> entries)
        : Package(std::move(name)), m_entries(std::move(entries)) {}

    bool Contains(std::string_view entry) const override;
    std::expected<Bytes, std::string> Read(std::string_view entry) const override;
    std::vector<std::string> Entries() const override;

private:
    std::map<std::string, Bytes, std::less<>> m_entries;
};

}  // namespace moon::detail
