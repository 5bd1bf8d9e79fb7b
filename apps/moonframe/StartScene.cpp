/*
 * Creates the scene's root objects, and must run before the client looks up LAUNCHER_OBJECT to
 * attach UpdateWork.
 */
#include "StartScene.h"

#include "engine/SceneObject.h"

namespace moon::app {

void BuildStartScene() {
    SceneObject::Create(LOADING_PART, nullptr, TransformKind::Rect);
    SceneObject::Create(MAIN_CAMERA);
    SceneObject::DontDestroyOnLoad(SceneObject::Create(MAIN_CONTROLLER));
    SceneObject::DontDestroyOnLoad(SceneObject::Create(LAUNCHER_OBJECT));
}

}  // namespace moon::app
