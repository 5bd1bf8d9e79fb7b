/*
 * Builds the scene in dependency order: the object gets its renderer and material first, then the
 * block component, whose settings precede the drawing.
 */
#include "mapkit/BlockScene.h"

#include "engine/Material.h"
#include "engine/MeshRenderer.h"
#include "engine/SceneObject.h"

namespace moon::tools {

BlockScene::BlockScene(const BlockMap& map, std::shared_ptr<const Texture2D> atlas, int brushSize) {
    SceneObject& object = SceneObject::Create("Block");
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    material->mainTexture = std::move(atlas);
    object.AddComponent<MeshRenderer>()->sharedMaterials = {material};
    m_block = object.AddComponent<Block>();
    m_block->_width = map.width;
    m_block->_height = map.height;
    m_block->_brushSize = brushSize;
    // Size and brush must be set by now, since the codes are a flat list without dimensions.
    m_block->CreateBlocksRender(map.codes);
}

}  // namespace moon::tools
