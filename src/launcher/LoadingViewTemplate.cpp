/*
 * Builds three view hierarchies in code, each from a sized root and a list of slash-separated
 * element paths. A builder makes its root with Root and then calls Element for one path after
 * another; Element walks the path, creates the objects it does not find and adds the component
 * given as its template argument. The scene tree is the only state the calls share, so a later
 * call can add to or hide what an earlier one made.
 */
#include "launcher/LoadingViewTemplate.h"

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/RectTransform.h"
#include "engine/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace moon {

namespace {

enum class Shown { Yes, No };

// A template root: a UI rectangle the size of the reference screen.
SceneObject& Root(std::string name, Transform* parent) {
    SceneObject& root = SceneObject::Create(std::move(name), parent, TransformKind::Rect);
    // The cast relies on the root having been created with TransformKind::Rect just above.
    static_cast<RectTransform&>(root.transform()).sizeDelta =
        {static_cast<float>(Screen::DEFAULT_WIDTH), static_cast<float>(Screen::DEFAULT_HEIGHT)};
    return root;
}

// The element at `path` under `root`, making whatever objects on the way do not exist
// yet; it gets a `C` when one is named. An element that is already there gains the
// component, which is how a clickable text gets both its Text and its Button.
template <class C = void>
void Element(SceneObject& root, std::string_view path, Shown shown = Shown::Yes) {
    Transform* at = &root.transform();
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        // For "GameObject/btn_clearcr/Text" the first pass takes "GameObject" and leaves
        // "btn_clearcr/Text"; the third finds no slash and empties the path, which ends the loop.
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        Transform* next = at->Find(name);
        if (!next) next = &SceneObject::Create(std::string(name), at, TransformKind::Rect).transform();
        at = next;
    }
    // With the default void no component is added, so a call can serve just to create or hide an
    // object.
    if constexpr (!std::is_void_v<C>) at->sceneObject().AddComponent<C>();
    if (shown == Shown::No) at->sceneObject().SetActive(false);
}

}  // namespace

SceneObject& BuildLoadingViewTemplate(Transform* parent) {
    SceneObject& root = Root("LoadingView", parent);
    Element<Text>(root, "GameObject/Text_loadingcr");
    Element<Text>(root, "GameObject/Text_loading1cr");
    Element<Text>(root, "GameObject/Text_packversioncr");
    Element<Text>(root, "GameObject/Text_outversioncr");
    Element<Text>(root, "GameObject/Text_clearcr");
    Element<Button>(root, "GameObject/btn_clearcr");
    Element<Text>(root, "GameObject/btn_clearcr/Text");
    Element<Button>(root, "GameObject/btn_forceupdatecr", Shown::No);
    Element<Button>(root, "GameObject/btn_inrescr", Shown::No);
    Element<Button>(root, "GameObject/btn_logcr", Shown::No);
    // Makes the object with its Button; the next call finds it, adds the Text and hides it. It
    // sits directly under the root, apart from the "Text_clearcr" under "GameObject".
    Element<Button>(root, "Text_clearcr");
    Element<Text>(root, "Text_clearcr", Shown::No);
    Element<Slider>(root, "go_bottomcr/Slider_updatecr");
    Element<RawImage>(root, "go_bottomcr/RawI_topcr");
    Element<Text>(root, "go_alertcr/text_allsizecr");
    Element<Button>(root, "go_alertcr/btn_confirmcr");
    Element<Text>(root, "go_alertcr/btn_confirmcr/Text");
    Element<Button>(root, "go_alertcr/btn_cancelcr");
    Element<Text>(root, "go_alertcr/btn_cancelcr/Text");
    Element<Text>(root, "go_alertcr/Text");
    Element<Text>(root, "go_alertcr/Text1");
    Element<Text>(root, "go_alertcr/Text2");
    // The object exists already as the parent of the elements above, so this call only switches it
    // off.
    Element(root, "go_alertcr", Shown::No);
    Element<Text>(root, "text_lawcr", Shown::No);
    return root;
}

SceneObject& BuildFirstAlertBoxTemplate(Transform* parent) {
    SceneObject& root = Root("FirstAlertBox", parent);
    Element<Text>(root, "title/Text_titlecr");
    Element<Text>(root, "Text_msgcr");
    Element<Button>(root, "btn_rightcr");
    Element<Text>(root, "btn_rightcr/Text_okcr");
    Element<Button>(root, "btn_leftcr");
    Element<Text>(root, "btn_leftcr/text_cancelcr");
    return root;
}

SceneObject& BuildUpdateViewTemplate(Transform* parent) {
    SceneObject& root = Root("UpdateView", parent);
    Element<Text>(root, "image_bg/Text");
    Element<Button>(root, "btn_Updatecr");
    Element<Text>(root, "btn_Updatecr/Text");
    // The space and "(1)" belong to the name: this is a second object beside "image_bg".
    Element<Text>(root, "image_bg (1)/text_title");
    Element<Text>(root, "image_bg (1)/text_rule");
    return root;
}

}  // namespace moon
