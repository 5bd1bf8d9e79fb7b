#pragma once
// Finding and filling the elements of a launcher view by their paths below the view's
// root. Templates are content, so a required element that is not there is logged and
// left absent rather than trusted; every helper skips an absent element. Main thread.

#include <functional>
#include <string>
#include <string_view>

#include "common/Log.h"
#include "engine/Object.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

namespace moon {

enum class Need { Required, Optional };

// The component `C` of the element at `path` under `root`.
template <class C>
Handle<C> FindElement(Transform& root, std::string_view path, Need need = Need::Required) {
    Transform* found = root.Find(path);
    C* component = found ? found->sceneObject().GetComponent<C>() : nullptr;
    if (!component && need == Need::Required) {
        Log::Error("view: the template \"" + root.name() + "\" has no element \"" + std::string(path) + "\"");
    }
    return component;
}

inline void SetText(const Handle<Text>& element, std::string_view text) {
    if (Text* t = element.get()) t->text = text;
}

inline void OnClick(const Handle<Button>& button, std::function<void()> listener) {
    if (Button* b = button.get()) b->onClick.AddListener(std::move(listener));
}

}  // namespace moon
