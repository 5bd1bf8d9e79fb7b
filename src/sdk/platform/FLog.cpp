#include "sdk/platform/FLog.h"

#include "sdk/core/KXSDKApi.h"
#include "sdk/platform/KXSDKClient.h"

namespace moon {

void FLog::logloadStartBeforeLogin() { KXSDKApi<KXSDKClient>::invoke("hw_api_logloadStartBeforeLogin"); }

void FLog::logloadFinishBeforeLogin() { KXSDKApi<KXSDKClient>::invoke("hw_api_logloadFinishBeforeLogin"); }

}  // namespace moon
