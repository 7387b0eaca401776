/*
 * Keeps placed splats in a hash grid of square cells shared by the whole program, so an overlap
 * test looks only at nearby cells. IsFree tests a spot and, when it is taken, enlarges the splat
 * found there; Add stores a new one without testing for overlap itself. Map nodes emptied by
 * Remove go to a spare list that Add draws on before allocating. Init clears both stores, so
 * Reserve has to come after it.
 */
#include "characters/world/splat_grid.h"

#include <cmath>

SplatGrid::Grid& SplatGrid::grid() {
    static Grid g;
    return g;
}

std::vector<SplatGrid::Grid::node_type>& SplatGrid::spareCells() {
    static std::vector<Grid::node_type> spare;
    return spare;
}

void SplatGrid::Init(float cellSize) {
    CellSize = cellSize > 0.f ? cellSize : 0.25f;
    grid().clear();
    spareCells().clear();
    // Room for the cells of a scene's worth of splats, so placing them never rehashes.
    grid().reserve(1024);
    MaxStoredRadius = 0.f;
}

// Builds nodes in a scratch map and extracts them, each with its list's room; the keys are
// placeholders that Add overwrites.
void SplatGrid::Reserve(size_t cells) {
    std::vector<Grid::node_type>& spare = spareCells();
    spare.reserve(spare.size() + cells);
    Grid scratch;
    for (size_t i = 0; i < cells; ++i) {
        auto it = scratch.try_emplace(Cell{static_cast<int32_t>(i), 0}).first;
        it->second.reserve(4);
        spare.push_back(scratch.extract(it));
    }
}

SplatGrid::Cell SplatGrid::CellOf(Vec2 p) {
    // Floor keeps negative positions apart: with 0.25 cells, x = -0.1 gives cell -1, where a plain
    // cast would give 0.
    return {static_cast<int32_t>(std::floor(p.x / CellSize)), static_cast<int32_t>(std::floor(p.y / CellSize))};
}

bool SplatGrid::IsFree(Vec2 position, float radius) {
    // Based on the largest radius stored, so a big splat centred several cells away is still
    // found. With 0.25 cells and both radii 0.25, reach is 2 + 1 = 3, a 7 by 7 block.
    const int reach = static_cast<int>(std::ceil((MaxStoredRadius + radius) / CellSize)) + 1;
    const Cell c = CellOf(position);
    auto& g = grid();
    constexpr float step = GROWTH_STEP * LOGICAL_GROWTH_FACTOR;
    for (int y = c.y - reach; y <= c.y + reach; ++y)
        for (int x = c.x - reach; x <= c.x + reach; ++x) {
            auto it = g.find({x, y});
            if (it == g.end()) continue;
            std::vector<Splat>& list = it->second;
            // Runs backwards so that erasing an entry whose object is gone skips none of the
            // others.
            for (size_t i = list.size(); i-- > 0;) {
                Splat& s = list[i];
                ::Transform* t = s.Transform.Get();
                if (!t) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                if ((s.Position - position).Magnitude() >= s.Radius + radius) continue;
                const float room = s.OriginalRadius * GROWTH_CAP_MULTIPLIER - s.Radius;
                if (room > 0.f) {
                    const float grow = std::min(room, step);
                    const Vec2 scale = t->localScale();
                    // A capped last step scales the object by the same fraction as its radius:
                    // half a step left adds half of GROWTH_STEP.
                    t->SetLocalScale({scale.x + grow / step * GROWTH_STEP, scale.y + grow / step * GROWTH_STEP * VERTICAL_GROWTH_FACTOR});
                    s.Radius += grow;
                    MaxStoredRadius = std::max(MaxStoredRadius, s.Radius);
                }
                return false;
            }
        }
    return true;
}

void SplatGrid::Add(Vec2 position, float radius, bool horizontal, ::Transform* transform) {
    const Cell cell = CellOf(position);
    Grid& g = grid();
    auto it = g.find(cell);
    if (it == g.end()) {
        // A cell emptied by recycling comes back for the new place, with its list's room.
        std::vector<Grid::node_type>& spare = spareCells();
        if (spare.empty()) {
            it = g.try_emplace(cell).first;
        } else {
            Grid::node_type node = std::move(spare.back());
            spare.pop_back();
            node.key() = cell;
            it = g.insert(std::move(node)).position;
        }
    }
    auto& list = it->second;
    if (list.capacity() == 0) list.reserve(4);
    list.push_back({position, radius, radius, horizontal, transform});
    // Only Init lowers this; after a removal it may be too large, which widens the search but
    // misses nothing.
    MaxStoredRadius = std::max(MaxStoredRadius, radius);
}

void SplatGrid::Remove(const ::Transform* transform) {
    Grid& g = grid();
    for (auto it = g.begin(); it != g.end();) {
        auto& list = it->second;
        if (std::erase_if(list, [transform](const Splat& s) { return s.Transform.Get() == transform; }) == 0 || !list.empty()) {
            ++it;
            continue;
        }
        // Emptied by this removal: kept aside for the next new cell instead of freed.
        const auto next = std::next(it);
        // The following iterator is taken first, because extracting the node invalidates this one.
        spareCells().push_back(g.extract(it));
        it = next;
    }
}

size_t SplatGrid::Count() {
    size_t n = 0;
    for (auto& [cell, list] : grid()) n += list.size();
    return n;
}

// Scans every cell; the pointer returned holds only until that cell's list changes.
const SplatGrid::Splat* SplatGrid::Find(const ::Transform* transform) {
    for (auto& [cell, list] : grid())
        for (const Splat& s : list)
            if (s.Transform.Get() == transform) return &s;
    return nullptr;
}
