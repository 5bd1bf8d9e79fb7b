#pragma once
// A scene: a named set of root scene objects, which it owns. The engine has one
// active scene, replaced by Engine::LoadScene, and one scene for objects kept across
// scene loads. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moon {

class SceneObject;

class Scene {
public:
    explicit Scene(std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] std::vector<SceneObject*> roots() const;

private:
    friend class SceneObject;
    friend class Engine;

    std::string m_name;
    std::vector<std::unique_ptr<SceneObject>> m_roots;
};

}  // namespace moon
