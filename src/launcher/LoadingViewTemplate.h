#pragma once
// The launcher's view templates made in code: the scene objects of "LoadingView",
// "FirstAlertBox" and "UpdateView" with the element paths the views look up and an engine UI component
// on each element, laid out with RectTransforms. Until templates are read from launcher
// bundles these builders stand in for instantiating them, so the views that find their
// elements by path do not change when they are. Main thread only.

#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace moon {

// The loading view: status, version and clear texts, the progress bar and background,
// the size prompt ("go_alertcr", hidden), the clear button and the three command buttons
// (hidden), and the PC QQ notice "text_lawcr" (hidden). The root is named "LoadingView"
// and sized to the reference screen.
SceneObject& BuildLoadingViewTemplate(Transform* parent);

// The clear-and-repair confirmation: title, message and the two buttons with their labels.
// The root is named "FirstAlertBox".
SceneObject& BuildFirstAlertBoxTemplate(Transform* parent);

// The package-update view: heading, update button with its label, version title and
// rule text. The root is named "UpdateView".
SceneObject& BuildUpdateViewTemplate(Transform* parent);

}  // namespace moon
