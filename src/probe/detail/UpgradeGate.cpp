#include "probe/detail/UpgradeGate.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace moon::probe::detail {

namespace {

constexpr std::size_t TOKEN_BYTES = 16;

// The value of `name` in a query ("a=1&token=x"); empty when absent.
std::string_view QueryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return pair.substr(name.size() + 1);
        }
    }
    return {};
}

// Compares every byte whatever the first difference, so the answer's timing tells a
// guesser nothing about how much of the token was right.
bool SameToken(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    return difference == 0;
}

// "name", "name:port", "[v6]" or "[v6]:port" without the port and brackets.
std::string HostNameOf(std::string_view host) {
    if (host.starts_with('[')) {
        host.remove_prefix(1);
        host = host.substr(0, host.find(']'));
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    std::string name(host);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

bool IsListed(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::any_of(list, [&](const std::string& entry) {
        return entry.size() == value.size() && std::ranges::equal(entry, value, [](unsigned char a, unsigned char b) {
                   return std::tolower(a) == std::tolower(b);
               });
    });
}

}  // namespace

std::optional<Refusal> UpgradeGate::Check(const UpgradeRequest& request) const {
    std::string_view target = request.target;
    std::string_view path = target.substr(0, target.find('?'));
    std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : std::string_view();
    if (path != m_options.path) return Refusal{404, "no such path"};
    std::string_view token = request.tokenHeader.empty() ? QueryValue(query, "token") : request.tokenHeader;
    if (token.empty()) return Refusal{401, "no access token"};
    if (!SameToken(token, m_options.token)) return Refusal{401, "wrong access token"};
    if (request.origin && !IsListed(m_options.allowedOrigins, *request.origin)) {
        return Refusal{403, "origin '" + *request.origin + "' is not allowed"};
    }
    if (!IsListed(m_options.hostNames, HostNameOf(request.host))) {
        return Refusal{403, "host '" + request.host + "' is not this monitor"};
    }
    return std::nullopt;
}

std::string NewAccessToken() {
    std::array<unsigned char, TOKEN_BYTES> bytes{};
    // Without flags getrandom blocks only until the kernel's pool is first seeded, and
    // fills a request of up to 256 bytes whole.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        token += HEX[byte >> 4];
        token += HEX[byte & 0x0F];
    }
    return token;
}

}  // namespace moon::probe::detail
