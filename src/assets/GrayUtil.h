#pragma once
// Greys out UI graphics with one shared gray material, made on first use from the
// shader "UI/Gray" of the gray shader bundle (loaded by the first common loads). A
// graphic that is not gray goes back to the default material. Main thread.

#include <memory>
#include <string_view>

namespace moon {

class Graphic;
class Material;
class SceneObject;

class GrayUtil {
public:
    static constexpr std::string_view GrayShaderPath = "shader/ui/ui-default-gray.ab";

    static inline std::shared_ptr<Material> _grayMat;

    static void GrayOne(Graphic& graphic, bool gray);
    // Every graphic of the active objects in the tree; a gray one that is not
    // clickable stops receiving pointer hits.
    static void Gray(SceneObject& object, bool gray, bool clickable);

    static void Reset() { _grayMat = nullptr; }
};

}  // namespace moon
