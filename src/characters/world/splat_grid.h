#pragma once
// Where blood splats lie, bucketed by cell so an overlap test visits only the cells within reach
// of the largest splat. A splat that would overlap one already there is refused, and the one
// there grows a little instead (up to three times its first radius). Lives for the scene: each
// scene's SplatManager starts it empty.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class SplatGrid {
public:
    struct Splat {
        Vec2 Position;
        float Radius = 0.f;
        float OriginalRadius = 0.f;
        bool Horizontal = true;
        Ref<::Transform> Transform;
    };

    static constexpr float GROWTH_STEP = 0.02f;
    static constexpr float GROWTH_CAP_MULTIPLIER = 3.f;
    static constexpr float LOGICAL_GROWTH_FACTOR = 0.5f;
    static constexpr float VERTICAL_GROWTH_FACTOR = 0.2f;
    static constexpr float OVERLAP_CHECK_LOOSENESS = 0.33333334f;

    static inline float CellSize = 0.25f;
    static inline float MaxStoredRadius = 0.f;  // the largest radius stored so far

    // Empties the grid with a new cell size (> 0).
    static void Init(float cellSize);
    // Makes `cells` empty cells ahead, so the first splats in new places take them instead of
    // allocating mid-fight.
    static void Reserve(size_t cells);
    // False when a stored splat lies closer than the two radii (which then grows, room allowing).
    // Entries whose splat object is gone are dropped on the way.
    static bool IsFree(Vec2 position, float radius);
    static void Add(Vec2 position, float radius, bool horizontal, ::Transform* transform);
    // Forgets the entry of a splat object that is being reused elsewhere.
    static void Remove(const ::Transform* transform);
    static size_t Count();
    // The entry of a splat object, or none (tests and tools).
    static const Splat* Find(const ::Transform* transform);

    struct Cell {
        int32_t x = 0, y = 0;
        bool operator==(const Cell&) const = default;
    };
    static Cell CellOf(Vec2 position);

private:
    struct CellHash {
        size_t operator()(const Cell& c) const {
            return std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(c.x)) << 32) | static_cast<uint32_t>(c.y));
        }
    };
    using Grid = std::unordered_map<Cell, std::vector<Splat>, CellHash>;
    static Grid& grid();
    static std::vector<Grid::node_type>& spareCells();  // emptied cells, reused by new ones
};
