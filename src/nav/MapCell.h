#pragma once
// One cell of a block map: its grid coordinates and, when it comes from the grid, its
// type. Arithmetic makes offsets (its results carry type 0); equality compares the
// coordinates only, so a cell from the grid equals the coordinates a script built.

#include <cstdint>

namespace moon {

// A coordinate truncated toward zero; one beyond any int (or not a number) becomes -1,
// which lies outside every grid, instead of an undefined conversion.
[[nodiscard]] constexpr std::int32_t TruncateToCell(float v) {
    if (!(v > -2147483520.0f && v < 2147483520.0f)) return -1;
    return static_cast<std::int32_t>(v);
}

struct MapCell {
    std::int32_t blockType = 0;
    std::int32_t _x = 0;
    std::int32_t _y = 0;

    constexpr MapCell() = default;
    constexpr MapCell(std::int32_t x, std::int32_t y) : _x(x), _y(y) {}
    // Each coordinate truncated toward zero.
    constexpr MapCell(float x, float y) : _x(TruncateToCell(x)), _y(TruncateToCell(y)) {}

    // Coordinates wrap like 32-bit integers rather than overflow: scripts build cells of
    // any size, and a cell far off any grid stays as good as another.
    friend constexpr MapCell operator+(MapCell a, MapCell b) {
        return {Wrap(U(a._x) + U(b._x)), Wrap(U(a._y) + U(b._y))};
    }
    friend constexpr MapCell operator-(MapCell a, MapCell b) {
        return {Wrap(U(a._x) - U(b._x)), Wrap(U(a._y) - U(b._y))};
    }
    friend constexpr MapCell operator*(MapCell a, std::int32_t k) {
        return {Wrap(U(a._x) * U(k)), Wrap(U(a._y) * U(k))};
    }
    friend constexpr bool operator==(MapCell a, MapCell b) { return a._x == b._x && a._y == b._y; }

private:
    static constexpr std::uint32_t U(std::int32_t v) { return static_cast<std::uint32_t>(v); }
    static constexpr std::int32_t Wrap(std::uint32_t v) { return static_cast<std::int32_t>(v); }
};

}  // namespace moon
