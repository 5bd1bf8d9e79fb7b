/*
 * Picks the injected faults a request meets by walking the list in the order it was added and
 * testing each pattern against the path. The list carries state between requests: taking a fault
 * uses up one of its turns, so the same path can get a different plan next time.
 */
#include "content-server/Fault.h"

#include <utility>

namespace moon::tools {

std::string_view ToString(ContentPrefix prefix) {
    switch (prefix) {
        case ContentPrefix::Main: return "main";
        case ContentPrefix::Backup: return "backup";
        case ContentPrefix::None: break;
    }
    return "none";
}

void FaultList::Add(Fault fault) {
    int left = fault.times;
    m_entries.push_back({std::move(fault), left});
}

FaultPlan FaultList::Take(ContentPrefix prefix, std::string_view path) {
    FaultPlan plan;
    if (prefix == ContentPrefix::None) return plan;
    for (auto& entry : m_entries) {
        const Fault& fault = entry.fault;
        if (entry.left == 0) continue;
        if (fault.prefix && *fault.prefix != prefix) continue;
        if (!GlobMatch(fault.pattern, path)) continue;
        bool isDelay = fault.kind == FaultKind::Delay;
        // Checked before the count goes down, so a fault passed over because an earlier one was
        // taken keeps its turn for a later request.
        if (!isDelay && plan.fault) continue;
        // FOREVER is -1, so such an entry is neither skipped as spent nor counted down.
        if (entry.left > 0) --entry.left;
        if (isDelay) {
            plan.delay += fault.delay;
        } else {
            plan.fault = fault;
        }
    }
    return plan;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
    // Greedy match with one backtrack point: the last "*" seen takes one more character
    // whenever the rest fails, which is enough for "*" and "?" alone.
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            // For "*ab" on "aab", the "b" fails at the second "a"; the star then takes the first
            // "a", and "ab" matches from there.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace moon::tools
