/*
 * Demangles through the C++ ABI's own function and falls back to the raw name when that fails.
 */
#include "common/TypeName.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <cxxabi.h>

namespace moon {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : type.name();
    constexpr std::string_view OUR_NAMESPACE = "moon::";
    // Only a leading prefix goes: "moon::A<moon::B>" becomes "A<moon::B>".
    if (name.starts_with(OUR_NAMESPACE)) name.erase(0, OUR_NAMESPACE.size());
    return name;
}

}  // namespace moon
