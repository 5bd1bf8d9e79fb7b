#include "launcher/DownloadPlan.h"

#include <cmath>
#include <cstdio>

namespace moon {

namespace {

constexpr int PROMPT_THRESHOLD_KB = 1024;

std::string_view ChecksumIn(const FileDicPtr& list, std::string_view key) {
    if (!list) return {};
    return list->Find(key).value_or(std::string_view{});
}

}  // namespace

DownloadPlan PlanDownload(const FileDic& base, const FileDicPtr& downloaded, const FileDicPtr& packed,
                          const SizeDic& sizes) {
    DownloadPlan plan;
    for (auto [key, crc] : base) {
        std::string_view old = ChecksumIn(downloaded, key);
        std::string_view app = ChecksumIn(packed, key);
        bool needed = (!old.empty() && old != crc) || (old.empty() && !app.empty() && app != crc) ||
                      (old.empty() && app.empty());
        if (!needed) continue;
        plan.downList.emplace_back(key);
        plan.allSize += sizes.Find(key).value_or(0);
    }
    return plan;
}

float KilobytesToMegabytes(int kilobytes) { return static_cast<float>(kilobytes) * 0.0009765625f; }

std::string MegabytesText(float megabytes) {
    // The float widens exactly; scaling by 100 and rounding in the default mode (ties to
    // even) gives a tie only where the size really is one, such as 128 KB = 0.125 MB.
    double rounded = std::nearbyint(static_cast<double>(megabytes) * 100.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rounded / 100.0);
    return text;
}

bool NeedsSizePrompt(int allSizeKB, NetworkReachability network, bool noUpdateMode) {
    return allSizeKB > PROMPT_THRESHOLD_KB && network != NetworkReachability::ViaLocalAreaNetwork && !noUpdateMode;
}

}  // namespace moon
