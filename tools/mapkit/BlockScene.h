#pragma once
// A headless engine holding one block painter, drawn from a block map: the scene that
// `mapkit render` and `mapkit paint` work on, so they draw and paint through the very
// component the editor uses. The painter's renderer carries the tile atlas in its
// material. One at a time (the engine is one per process); main thread.

#include <memory>

#include "engine/Engine.h"
#include "engine/Object.h"
#include "engine/Texture2D.h"
#include "mapkit/MapFiles.h"
#include "nav/Block.h"

namespace moon::tools {

class BlockScene {
public:
    // Draws `map` at once; `atlas` may be null for a painter that only paints.
    BlockScene(const BlockMap& map, std::shared_ptr<const Texture2D> atlas, int brushSize = 1);

    [[nodiscard]] Block& block() const { return *m_block; }

private:
    Engine m_engine;
    Handle<Block> m_block;
};

}  // namespace moon::tools
