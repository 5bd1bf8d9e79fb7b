// FirstUtil: CRC-32, the checksum of every file list and download.
#include <charconv>

#include <libdeflate.h>

#include "common/FirstUtil.h"

namespace moon {

namespace {

constexpr std::uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

}  // namespace

std::array<std::uint32_t, 256> FirstUtil::MakeCRC32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? CRC32_POLYNOMIAL : 0u);
        table[n] = c;
    }
    return table;
}

std::uint32_t FirstUtil::CRC32Reference(std::span<const std::uint8_t> bytes) {
    std::uint32_t h = 0xFFFFFFFFu;
    for (std::uint8_t b : bytes) h = CRC32Table[(h ^ b) & 0xFFu] ^ (h >> 8);
    return h ^ 0xFFFFFFFFu;
}

// libdeflate computes the same checksum many bytes at a time (folding with carry-less
// multiplication where the processor has it); downloads of tens of megabytes are
// verified through it.
std::uint32_t FirstUtil::CRC32(std::span<const std::uint8_t> bytes) {
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

std::string FirstUtil::Crc32(std::string_view c) {
    return CrcText(CRC32({reinterpret_cast<const std::uint8_t*>(c.data()), c.size()}));
}

std::string FirstUtil::CrcText(std::uint32_t crc) {
    char digits[8];
    auto result = std::to_chars(digits, digits + sizeof digits, crc, 16);
    return std::string(digits, result.ptr);
}

}  // namespace moon
