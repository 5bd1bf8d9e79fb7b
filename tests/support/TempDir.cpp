/*
 * Makes a uniquely named directory for each object, resolves relative paths under it for binary
 * writes and reads, and deletes the whole tree on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace moon::test {

TempDir::TempDir() {
    const char* root = std::getenv("MOON_TEST_TMP");
    std::filesystem::path base = root ? std::filesystem::path(root) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and m_path takes it only after the call.
    std::string pattern = (base / "moon-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + base.string());
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw for it.
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::filesystem::path& relative, std::string_view content) const {
    auto full = m_path / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempDir::Read(const std::filesystem::path& relative) const {
    std::ifstream in(m_path / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace moon::test
