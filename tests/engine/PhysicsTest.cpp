// Ray casts against boxes and meshes in the scene: where the nearest hit is, which
// layers and distances count, and what is left out.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"

namespace moon {
namespace {

void ExpectNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4);
    EXPECT_NEAR(actual.y, expected.y, 1e-4);
    EXPECT_NEAR(actual.z, expected.z, 1e-4);
}

// A 2 x 2 square in the plane z = 0 of its object, as two triangles.
std::shared_ptr<Mesh> Square() {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mesh->triangles = {0, 1, 2, 0, 2, 3};
    mesh->RecalculateNormals();
    return mesh;
}

TEST(PhysicsTest, TheNearestHitOfTheRayOnTheLayersAsked) {
    Engine engine;
    auto& box = SceneObject::Create("Box");
    box.transform().localPosition = {0, 0, 5};
    box.transform().localScale = {2, 2, 2};
    box.AddComponent<BoxCollider>();
    auto& wall = SceneObject::Create("Wall");
    wall.transform().localPosition = {0, 0, 10};
    wall.SetLayer(9);
    wall.AddComponent<MeshCollider>()->sharedMesh = Square();
    ExpectNear(Square()->normals[0], {0, 0, 1});

    const Ray forward{{0, 0, 0}, {0, 0, 2}};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(forward, hit));
    EXPECT_EQ(hit.collider.get(), box.GetComponent<BoxCollider>());
    ExpectNear(hit.point, {0, 0, 4});
    ExpectNear(hit.normal, {0, 0, -1});
    EXPECT_NEAR(hit.distance, 4, 1e-4);

    ASSERT_TRUE(Physics::Raycast(forward, hit, Physics::Infinity, 1 << 9)) << "only the wall's layer";
    EXPECT_EQ(hit.collider.get(), wall.GetComponent<MeshCollider>());
    EXPECT_NEAR(hit.distance, 10, 1e-4);
    ExpectNear(hit.normal, {0, 0, -1});  // the face turned towards the ray

    EXPECT_FALSE(Physics::Raycast(forward, hit, 3.5f)) << "too short";
    EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, -1}}, hit)) << "behind the ray";
    EXPECT_FALSE(Physics::Raycast({{5, 0, 0}, {0, 0, 1}}, hit)) << "beside both";
    EXPECT_FALSE(Physics::Raycast({{0, 0, 5}, {0, 0, 1}}, hit, 4)) << "from inside the box, short of the wall";
}

TEST(PhysicsTest, TurnedBoxesAndInactiveObjects) {
    Engine engine;
    auto& box = SceneObject::Create("Turned");
    box.transform().localPosition = {0, 0, 10};
    box.transform().localRotation = Quaternion::Euler(0, 45, 0);
    box.AddComponent<BoxCollider>()->size = {2, 2, 2};
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    // The box's edge faces the ray: its corner is sqrt(2) in front of its centre.
    EXPECT_NEAR(hit.distance, 10 - std::sqrt(2.0f), 1e-3);
    box.SetActive(false);
    EXPECT_FALSE(Physics::Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
}

}  // namespace
}  // namespace moon
