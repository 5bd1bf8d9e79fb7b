#pragma once
// A type's name as people and content read it: demangled, and without our own
// namespace, since the framework's classes are known by their bare names
// ("moon::ResourceManager" reads "ResourceManager"; "std::runtime_error" stays).

#include <string>
#include <typeinfo>

namespace moon {

[[nodiscard]] std::string TypeName(const std::type_info& type);

}  // namespace moon
