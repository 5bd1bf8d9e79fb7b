#pragma once
// What the search asks of each cell of a block map. One byte a cell says whether it is
// blocked for the player (run), blocked for automatic movement (auto_run), and blue; the
// cells lie in a frame of blocked cells two deep, so a straight line from a cell inside
// stops at the frame at the latest. And for each cell, which of its eight steps (in
// AStar::DIR_NORMALS order) the search may take under run, with the diagonal rule
// applied, and which of those end on blue: the expansion of a cell reads one number
// instead of judging eleven cells around it. And the summed counts of cells blocked under
// auto_run, which clear a line whose rectangle is free without walking it. Built when a
// grid loads; read-only between loads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "nav/BlockType.h"
#include "nav/MapCell.h"

namespace moon {

class CellFlags {
public:
    static constexpr std::uint8_t RUN_BLOCKED = 1;
    static constexpr std::uint8_t AUTO_RUN_BLOCKED = 2;
    static constexpr std::uint8_t BLUE = 4;

    // The flags of cells[x + y * width], each cell's type judged by AStar::IsBlock.
    void Assign(const std::vector<MapCell>& cells, std::int32_t width, std::int32_t height);

    // The flag that blocks a cell under the rule, or 0 for a seek value under which
    // every cell is blocked.
    [[nodiscard]] static std::uint8_t BlockedFlag(SeekStatus seekStatus);

    [[nodiscard]] bool Inside(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    // Outside the grid is blocked.
    [[nodiscard]] bool Blocked(std::int64_t x, std::int64_t y, std::uint8_t flag) const {
        return !Inside(x, y) || (m_flags[At(x, y)] & flag) != 0;
    }
    // Bit k: step k is allowed; bit 8 + k: it ends on a blue cell. By cell index
    // (x + y * width).
    [[nodiscard]] const std::uint16_t* Steps() const { return m_steps.data(); }

    // Whether none of the cells of the straight (Bresenham) line from start towards end
    // carries `flag`: the start cell is tested, the end cell is not; a line from a cell to
    // itself, or from outside the grid, never is. Inline: the search asks it thousands
    // of times a search.
    [[nodiscard]] bool LineFree(const MapCell& start, const MapCell& end, std::uint8_t flag) const {
        // A line from a cell to itself would walk until it left the grid.
        if (start == end || !Inside(start._x, start._y)) return false;
        // A line lies in the rectangle its ends span: when nothing in it blocks, nothing
        // on the line does.
        if (flag == AUTO_RUN_BLOCKED && Inside(end._x, end._y) && RectangleFree(start, end)) return true;
        // In 64 bits: scripts may pass cells far apart, whose differences overflow 32.
        // Such a line meets the frame long before its end, and the frame is blocked.
        const std::int64_t dx = std::int64_t{end._x} - start._x;
        const std::int64_t dy = std::int64_t{end._y} - start._y;
        const std::ptrdiff_t stepX = dx > 0 ? 1 : -1;
        const std::ptrdiff_t stepY = dy > 0 ? m_stride : -m_stride;
        const std::int64_t adx = dx < 0 ? -dx : dx;
        const std::int64_t ady = dy < 0 ? -dy : dy;
        const std::uint8_t* cell = m_flags.data() + At(start._x, start._y);
        if (ady < adx) return WalkFree(cell, adx, ady, stepX, stepY, flag);
        return WalkFree(cell, ady, adx, stepY, stepX, flag);
    }

private:
    static constexpr std::int64_t FRAME = 2;

    // Whether no cell of the rectangle with corners a and b (both inside) is blocked under
    // auto_run: four reads of the summed counts.
    [[nodiscard]] bool RectangleFree(const MapCell& a, const MapCell& b) const {
        const std::int64_t left = a._x < b._x ? a._x : b._x;
        const std::int64_t right = (a._x < b._x ? b._x : a._x) + 1;
        const std::int64_t top = a._y < b._y ? a._y : b._y;
        const std::int64_t bottom = (a._y < b._y ? b._y : a._y) + 1;
        const std::int32_t* sums = m_autoRunBlockedSums.data();
        const std::int64_t row = m_width + 1;
        const std::int32_t blocked = sums[bottom * row + right] - sums[top * row + right] -
                                     sums[bottom * row + left] + sums[top * row + left];
        return blocked == 0;
    }

    // The Bresenham walk of `major` cells from `cell`: every step moves along the major
    // axis and, when the error term is not negative, along the minor one as well. The
    // choice is made with masks, not branches: the minor steps of most lines follow no
    // pattern a branch predictor could learn.
    static bool WalkFree(const std::uint8_t* cell, std::int64_t major, std::int64_t minor, std::ptrdiff_t majorStep,
                         std::ptrdiff_t minorStep, std::uint8_t flag) {
        std::int64_t e = 2 * minor - major;
        for (std::int64_t left = major; left > 0; --left) {
            if (*cell & flag) return false;
            const std::int64_t sideways = ~(e >> 63);  // every bit set when e >= 0
            cell += majorStep + (minorStep & sideways);
            e += 2 * minor - (2 * major & sideways);
        }
        return true;
    }

    // Where the flags of a cell inside the grid, or at most two cells outside, are kept.
    [[nodiscard]] std::ptrdiff_t At(std::int64_t x, std::int64_t y) const {
        return static_cast<std::ptrdiff_t>((x + FRAME) + (y + FRAME) * m_stride);
    }

    std::int64_t m_width = 0;
    std::int64_t m_height = 0;
    std::ptrdiff_t m_stride = 0;
    std::vector<std::uint8_t> m_flags;
    std::vector<std::uint16_t> m_steps;
    // At (x, y) of a (width + 1) x (height + 1) grid of corners: how many cells above and
    // left of that corner are blocked under auto_run.
    std::vector<std::int32_t> m_autoRunBlockedSums;
};

}  // namespace moon
