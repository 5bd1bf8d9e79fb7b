/*
 * Owns the root objects of a scene and hands out their raw pointers as a snapshot, in list order.
 */
#include "engine/Scene.h"

#include "engine/SceneObject.h"

namespace moon {

Scene::Scene(std::string name) : m_name(std::move(name)) {}

Scene::~Scene() = default;

std::vector<SceneObject*> Scene::roots() const {
    std::vector<SceneObject*> result;
    result.reserve(m_roots.size());
    for (auto& root : m_roots) result.push_back(root.get());
    return result;
}

}  // namespace moon
