#pragma once
// A package in a zip file, read with libzip. The archive handle is not safe for
// concurrent use, so reads take a lock.

#include <mutex>

#include "engine/Package.h"

struct zip;

namespace moon::detail {

class ZipPackage final : public Package {
public:
    [[nodiscard]] static std::expected<std::shared_ptr<const Package>, std::string> Open(
        const std::filesystem::path& file);
    ~ZipPackage() override;

    bool Contains(std::string_view entry) const override;
    std::expected<Bytes, std::string> Read(std::string_view entry) const override;
    std::vector<std::string> Entries() const override;

    ZipPackage(std::filesystem::path file, zip* archive) : Package(std::move(file)), m_archive(archive) {}

private:
    mutable std::mutex m_mutex;
    zip* m_archive;
};

}  // namespace moon::detail
