#pragma once
// What an update must download, decided from three lists before any request: the
// server's base list (what must be on the device), the downloaded list (what the out
// dir holds) and the packed list (what the application carries). And whether the
// player is asked first. Pure functions, main thread.

#include <string>
#include <vector>

#include "common/FirstResource.h"
#include "engine/Device.h"

namespace moon {

struct DownloadPlan {
    std::vector<std::string> downList;  // keys to fetch, in base-list order
    int allSize = 0;                    // their listed sizes, in kilobytes
};

// A base entry is needed when the downloaded copy differs from it; or, with no
// downloaded copy, when the packed copy differs; or when neither exists. So a matching
// download is never fetched again even when the package's copy differs, and a file
// only the package holds, with the right checksum, is not fetched at all. A missing
// downloaded or packed list counts as empty.
[[nodiscard]] DownloadPlan PlanDownload(const FileDic& base, const FileDicPtr& downloaded, const FileDicPtr& packed,
                                        const SizeDic& sizes);

// Kilobytes as megabytes the way the launcher shows them: single precision, times
// 1/1024.
[[nodiscard]] float KilobytesToMegabytes(int kilobytes);
// Two decimals, halves to even ("12.35" for 12.345).
[[nodiscard]] std::string MegabytesText(float megabytes);

// The player is asked before downloading more than a megabyte over a mobile network,
// unless no-update mode is on.
[[nodiscard]] bool NeedsSizePrompt(int allSizeKB, NetworkReachability network, bool noUpdateMode);

}  // namespace moon
