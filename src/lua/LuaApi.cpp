#include "lua/LuaApi.h"

#include <cassert>

namespace moon {

LuaClassApi& LuaApi::AddClass(std::string name, const void* key) {
    auto& cls = m_classes.emplace_back(std::make_unique<LuaClassApi>());
    cls->name = std::move(name);
    cls->key = key;
    m_byKey[key] = cls.get();
    return *cls;
}

const LuaClassApi* LuaApi::FindClass(const void* key) const {
    auto found = m_byKey.find(key);
    return found == m_byKey.end() ? nullptr : found->second;
}

LuaClassApi& LuaApi::ClassOf(const void* key) {
    auto found = m_byKey.find(key);
    assert(found != m_byKey.end() && "members are added to a class that was bound");
    return *found->second;
}

}  // namespace moon
