// Mesh objects: the renderer draws whatever mesh its object's filter holds, with
// materials shared among renderers, and sees an edit to that mesh as soon as it is made.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Material.h"
#include "engine/MeshFilter.h"
#include "engine/MeshRenderer.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"

namespace moon {
namespace {

TEST(MeshRendererTest, DrawsTheFiltersMeshAsItIsNow) {
    Engine engine;
    auto& object = SceneObject::Create("Quad");
    auto* renderer = object.AddComponent<MeshRenderer>();
    EXPECT_EQ(renderer->mesh(), nullptr) << "no filter";
    auto* filter = object.AddComponent<MeshFilter>();
    EXPECT_EQ(renderer->mesh(), nullptr) << "a filter without a mesh";

    auto mesh = std::make_shared<Mesh>();
    mesh->name = "quad";
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    mesh->triangles = {0, 2, 1, 1, 2, 3};
    mesh->uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    filter->sharedMesh = mesh;
    auto* collider = object.AddComponent<MeshCollider>();
    collider->sharedMesh = mesh;
    ASSERT_EQ(renderer->mesh(), mesh);
    EXPECT_EQ(renderer->mesh()->name, "quad");

    // New texture coordinates reach the renderer and the collider through the shared mesh.
    filter->sharedMesh->uv = {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}, {1, 1}};
    EXPECT_EQ(renderer->mesh()->uv[0], (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(collider->sharedMesh->uv[0], (Vector2{0.5f, 0.5f}));

    // A mesh handed to the filter later is the one drawn from then on.
    auto other = std::make_shared<Mesh>(*mesh);
    filter->sharedMesh = other;
    EXPECT_EQ(renderer->mesh(), other);
}

TEST(MeshRendererTest, MaterialsAreSharedWithTheirPicture) {
    Engine engine;
    auto atlas = std::make_shared<Texture2D>();
    atlas->width = 2;
    atlas->height = 1;
    atlas->pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    auto material = std::make_shared<Material>(Shader::Find("Unlit/Texture"));
    EXPECT_EQ(material->mainTexture, nullptr);
    material->mainTexture = atlas;

    auto* first = SceneObject::Create("First").AddComponent<MeshRenderer>();
    auto* second = SceneObject::Create("Second").AddComponent<MeshRenderer>();
    EXPECT_EQ(first->sharedMaterial(), nullptr);
    first->sharedMaterials = {material};
    second->sharedMaterials = first->sharedMaterials;
    ASSERT_EQ(second->sharedMaterial(), material);
    EXPECT_EQ(second->sharedMaterial()->mainTexture, atlas);
    EXPECT_EQ(second->sharedMaterial()->shader->shaderName(), "Unlit/Texture");

    // One material, so a new picture shows on both.
    auto plain = std::make_shared<Texture2D>(*atlas);
    first->sharedMaterial()->mainTexture = plain;
    EXPECT_EQ(second->sharedMaterial()->mainTexture, plain);
}

}  // namespace
}  // namespace moon
