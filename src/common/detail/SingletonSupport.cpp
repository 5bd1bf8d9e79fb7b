#include "common/detail/SingletonSupport.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <cxxabi.h>

namespace moon::detail {

std::string TypeDisplayName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    constexpr std::string_view OUR_NAMESPACE = "moon::";
    if (name.starts_with(OUR_NAMESPACE)) name.erase(0, OUR_NAMESPACE.size());
    return name;
}

std::string WithoutClone(std::string_view name) {
    constexpr std::string_view CLONE = "(Clone)";
    std::string result(name);
    for (auto at = result.find(CLONE); at != std::string::npos; at = result.find(CLONE, at)) {
        result.erase(at, CLONE.size());
    }
    return result;
}

void RefuseSecondInstance(const std::type_info& type) {
    throw std::logic_error("Cannot have two instances of a SingletonComponent : " + TypeDisplayName(type) + ".");
}

}  // namespace moon::detail
