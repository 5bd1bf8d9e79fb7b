#pragma once
// The orderly exit's release of the SDK: the call "release" with a callback, and the
// exit goes on when the answer arrives, whatever its code. An SDK that does not support
// "release" (or no native SDK at all) has nothing to release and would never answer,
// so the exit goes on at once. Main thread.

#include <functional>

#include "common/ReleaseService.h"

namespace moon {

class SdkReleaseService final : public ReleaseService {
public:
    void Release(std::function<void()> done) override;
};

}  // namespace moon
