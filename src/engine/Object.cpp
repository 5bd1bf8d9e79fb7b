#include "engine/Object.h"

#include "engine/CallGuard.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace moon {

namespace {

int g_nextInstanceId = 1;

}  // namespace

Object::Object() : m_life(std::make_shared<detail::ObjectLife>()), m_instanceId(g_nextInstanceId++) {}

// Handles may keep the record longer than the object lives, so the flag must be cleared for them
// to answer nullptr.
Object::~Object() { m_life->alive = false; }

void Object::Destroy(Object* object) {
    if (!object || !object->alive()) return;
    Engine::Current().RequestDestroy(*object);
}

void Object::DestroyImmediate(Object* object) {
    if (!object || !object->alive()) return;
    // Called from outside any running code, nothing can still be using what this
    // destroys, so it is freed before returning; otherwise it waits (CallGuard).
    bool outermost = !CallGuard::active();
    {
        CallGuard destroying;
        if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
            sceneObject->DestroyNow();
        } else if (auto* component = dynamic_cast<Component*>(object)) {
            component->sceneObject().DestroyComponent(*component);
        }
    }
    if (outermost) Engine::Current().FreeParked();
}

}  // namespace moon
