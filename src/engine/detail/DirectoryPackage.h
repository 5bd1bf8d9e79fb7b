#pragma once
// A package laid out as a directory, for development: entries are files below it.

#include "engine/Package.h"

namespace moon::detail {

class DirectoryPackage final : public Package {
public:
    explicit DirectoryPackage(std::filesystem::path root) : Package(std::move(root)) {}

    bool Contains(std::string_view entry) const override;
    std::expected<Bytes, std::string> Read(std::string_view entry) const override;
    std::vector<std::string> Entries() const override;
};

}  // namespace moon::detail
