#pragma once
// The two version strings for the scripts: the version packed with the application and
// the version of the downloaded files, copied from FirstUtil once at hand-over. Main
// thread only.

#include <string>

#include "common/Singleton.h"

namespace moon {

class Global : public Singleton<Global> {
public:
    static inline std::string OutVersion;
    static inline std::string PackVersion;

    // The scripts call it between sessions; the versions belong to the process, so there
    // is nothing to clear.
    void ResetData() {}
};

}  // namespace moon
