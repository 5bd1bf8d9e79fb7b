#pragma once
// The small value types of positions and layout: 2D and 3D vectors, rotations as unit
// quaternions, and axis-aligned rectangles. Plain data, float precision like the
// content they describe.

#include <cmath>

namespace moon {

struct Vector2 {
    float x = 0, y = 0;

    friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
    friend bool operator==(Vector2, Vector2) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend bool operator==(Vector3, Vector3) = default;

    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    // Component-wise a / b; a zero component of b gives zero rather than infinity.
    static Vector3 InverseScale(Vector3 a, Vector3 b) {
        auto div = [](float p, float q) { return q == 0 ? 0.0f : p / q; };
        return {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
    }
};

struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static Quaternion Identity() { return {}; }
    // Degrees, applied z, then x, then y, as content tools author them.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    [[nodiscard]] Quaternion Inverse() const { return {-x, -y, -z, w}; }

    friend Quaternion operator*(Quaternion a, Quaternion b) {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }
    friend Vector3 operator*(Quaternion q, Vector3 v) {
        // v' = v + 2w(u x v) + 2u x (u x v), with u the vector part.
        Vector3 u{q.x, q.y, q.z};
        auto cross = [](Vector3 a, Vector3 b) {
            return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        };
        Vector3 t = cross(u, v) * 2.0f;
        return v + t * q.w + cross(u, t);
    }
    friend bool operator==(Quaternion, Quaternion) = default;
};

inline Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
    constexpr float HALF_DEG_TO_RAD = 3.14159265358979f / 360.0f;
    auto axis = [](float angle, float ax, float ay, float az) {
        float s = std::sin(angle * HALF_DEG_TO_RAD);
        return Quaternion{ax * s, ay * s, az * s, std::cos(angle * HALF_DEG_TO_RAD)};
    };
    return axis(yDeg, 0, 1, 0) * axis(xDeg, 1, 0, 0) * axis(zDeg, 0, 0, 1);
}

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    [[nodiscard]] float xMax() const { return x + width; }
    [[nodiscard]] float yMax() const { return y + height; }
    [[nodiscard]] Vector2 size() const { return {width, height}; }
    [[nodiscard]] Vector2 center() const { return {x + width / 2, y + height / 2}; }
    [[nodiscard]] bool Contains(Vector2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
    friend bool operator==(Rect, Rect) = default;
};

}  // namespace moon
