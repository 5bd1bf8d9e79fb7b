#include "nav/CellFlags.h"

#include "nav/AStar.h"

namespace moon {

namespace {

constexpr std::uint8_t FRAME_FLAGS = CellFlags::RUN_BLOCKED | CellFlags::AUTO_RUN_BLOCKED;

}  // namespace

void CellFlags::Assign(const std::vector<MapCell>& cells, std::int32_t width, std::int32_t height) {
    m_width = width;
    m_height = height;
    m_stride = static_cast<std::ptrdiff_t>(width + 2 * FRAME);
    m_flags.assign(static_cast<std::size_t>(m_stride * (height + 2 * FRAME)), FRAME_FLAGS);
    for (const MapCell& cell : cells) {
        std::uint8_t flags = 0;
        if (AStar::IsBlock(cell.blockType, SeekStatus::run)) flags |= RUN_BLOCKED;
        if (AStar::IsBlock(cell.blockType, SeekStatus::auto_run)) flags |= AUTO_RUN_BLOCKED;
        if (cell.blockType == static_cast<std::int32_t>(BlockType::blue)) flags |= BLUE;
        m_flags[static_cast<std::size_t>(At(cell._x, cell._y))] = flags;
    }
    const auto row = static_cast<std::size_t>(width + 1);
    m_autoRunBlockedSums.assign(row * static_cast<std::size_t>(height + 1), 0);
    for (std::int64_t y = 0; y < height; ++y) {
        for (std::int64_t x = 0; x < width; ++x) {
            const auto corner = static_cast<std::size_t>(y + 1) * row + static_cast<std::size_t>(x + 1);
            m_autoRunBlockedSums[corner] = m_autoRunBlockedSums[corner - row] + m_autoRunBlockedSums[corner - 1] -
                                           m_autoRunBlockedSums[corner - row - 1] +
                                           ((m_flags[At(x, y)] & AUTO_RUN_BLOCKED) != 0 ? 1 : 0);
        }
    }
    // A diagonal step is judged by the two cells beyond the neighbour in the step's
    // directions; the frame makes them readable at the grid's edge.
    auto runBlocked = [this](std::int64_t x, std::int64_t y) { return (m_flags[At(x, y)] & RUN_BLOCKED) != 0; };
    m_steps.assign(cells.size(), 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (std::size_t k = 0; k < AStar::DIR_NORMALS.size(); ++k) {
            const MapCell& dir = AStar::DIR_NORMALS[k];
            const std::int64_t nx = cells[i]._x + dir._x;
            const std::int64_t ny = cells[i]._y + dir._y;
            if (runBlocked(nx, ny)) continue;
            if (dir._x != 0 && dir._y != 0 && (runBlocked(nx + dir._x, ny) || runBlocked(nx, ny + dir._y))) continue;
            m_steps[i] |= 1u << k;
            if (m_flags[At(nx, ny)] & BLUE) m_steps[i] |= 1u << (8 + k);
        }
    }
}

std::uint8_t CellFlags::BlockedFlag(SeekStatus seekStatus) {
    switch (seekStatus) {
    case SeekStatus::run: return RUN_BLOCKED;
    case SeekStatus::auto_run: return AUTO_RUN_BLOCKED;
    }
    return 0;
}

}  // namespace moon
