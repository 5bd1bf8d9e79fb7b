#pragma once
// Faults the content server injects, and the list that decides which of them a request
// meets. A fault names a glob pattern on the path after the prefix ("*" any run of
// characters, slashes included; "?" one character), optionally one prefix, and how many
// requests it applies to.
//
// A request takes every matching Delay (their waits add up) and then the first other
// matching fault; each fault taken uses up one of its `times`. So faults added for the
// same path act one after another, e.g. a 500 twice, then a dropped connection, then
// normal answers. Requests outside both prefixes meet no fault.
//
// FaultList is plain data; ContentServer guards it with its own lock.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moon::tools {

// Which of the server's prefixes a request came under.
enum class ContentPrefix { None, Main, Backup };

// "none", "main", "backup".
[[nodiscard]] std::string_view ToString(ContentPrefix prefix);

enum class FaultKind {
    Status,           // answer `status` with a short text body
    CloseConnection,  // drop the connection without an answer
    HtmlErrorPage,    // 200 with a small HTML page, as captive portals and broken CDNs answer
    CorruptBytes,     // the file's body with bytes inverted, same length
    Truncate,         // the full Content-Length, then part of the body, then a close
    Delay,            // wait `delay` before answering (other requests go on meanwhile)
};

struct Fault {
    static constexpr int FOREVER = -1;

    FaultKind kind = FaultKind::Status;
    std::string pattern = "*";
    std::optional<ContentPrefix> prefix{};  // empty: both prefixes
    int times = FOREVER;                    // requests it applies to, or FOREVER
    int status = 500;                       // Status
    std::chrono::milliseconds delay{0};     // Delay
    std::optional<std::size_t> keepBytes{};  // Truncate: body bytes sent; empty: half the body
};

// What the faults make of one request.
struct FaultPlan {
    std::chrono::milliseconds delay{0};
    std::optional<Fault> fault{};  // the one fault other than a delay, if any
};

class FaultList {
public:
    void Add(Fault fault);
    void Clear() { m_entries.clear(); }
    // The plan for a request to `path` under `prefix`, using up the faults it takes.
    [[nodiscard]] FaultPlan Take(ContentPrefix prefix, std::string_view path);

private:
    struct Entry {
        Fault fault;
        int left;  // FOREVER never runs out
    };
    std::vector<Entry> m_entries;
};

// Whether `text` matches the glob `pattern` as a whole.
[[nodiscard]] bool GlobMatch(std::string_view pattern, std::string_view text);

}  // namespace moon::tools
