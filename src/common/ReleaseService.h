#pragma once
// What the orderly exit asks of the platform SDK before the process ends: release its
// resources and say when that is over. FirstUtil::ReleaseAndExit calls Release once and
// exits when `done` runs, whatever the SDK made of the release; an implementation calls
// `done` exactly once, on the main thread.

#include <functional>

namespace moon {

class ReleaseService {
public:
    virtual ~ReleaseService() = default;
    virtual void Release(std::function<void()> done) = 0;
};

}  // namespace moon
