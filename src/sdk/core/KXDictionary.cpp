#include "sdk/core/KXDictionary.h"

namespace moon {
namespace {

constexpr unsigned char Fold(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

}  // namespace

std::size_t KXKeyHash::operator()(std::string_view key) const {
    // FNV-1a over the folded bytes: keys are short, and equal keys in any case must
    // land in the same bucket.
    std::size_t hash = 14695981039346656037ull;
    for (char c : key) {
        hash ^= Fold(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

bool KXKeyEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

}  // namespace moon
