#pragma once
// What the singleton component bases share: the object names they log and the refusal
// of a second instance.

#include <string>
#include <string_view>
#include <typeinfo>

namespace moon::detail {

// The scene object's name with every "(Clone)" removed, as the open/close lines show it.
std::string WithoutClone(std::string_view name);

// Throws the error that refuses a second instance of a singleton component.
[[noreturn]] void RefuseSecondInstance(const std::type_info& type);

}  // namespace moon::detail
