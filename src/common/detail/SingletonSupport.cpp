/*
 * Builds the texts the singleton bases log and throw.
 */
#include "common/detail/SingletonSupport.h"

#include <stdexcept>

#include "common/TypeName.h"

namespace moon::detail {

std::string WithoutClone(std::string_view name) {
    constexpr std::string_view CLONE = "(Clone)";
    std::string result(name);
    // The search resumes at the cut: in "Door(Clone)(Clone)" the second match has moved to
    // position 4, where the first one was.
    for (auto at = result.find(CLONE); at != std::string::npos; at = result.find(CLONE, at)) {
        result.erase(at, CLONE.size());
    }
    return result;
}

void RefuseSecondInstance(const std::type_info& type) {
    throw std::logic_error("Cannot have two instances of a SingletonComponent : " + TypeName(type) + ".");
}

}  // namespace moon::detail
