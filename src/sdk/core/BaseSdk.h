#pragma once
// The single-instance base of the SDK's helpers: exactly one T, made on first use under
// a lock and checked again inside it, so threads that ask at once still get one
// instance. It is the framework's plain singleton under the SDK's name.
//
//   class AndroidSdkKx : public BaseSdk<AndroidSdkKx> { ... };
//   AndroidSdkKx::Instance().CallSDKFun(param);

#include "common/Singleton.h"

namespace moon {

template <class T>
class BaseSdk : public Singleton<T> {};

}  // namespace moon
