#include "characters/world/splat_grid.h"

#include <cmath>

std::unordered_map<SplatGrid::Cell, std::vector<SplatGrid::Splat>, SplatGrid::CellHash>& SplatGrid::grid() {
    static std::unordered_map<Cell, std::vector<Splat>, CellHash> g;
    return g;
}

void SplatGrid::Init(float cellSize) {
    CellSize = cellSize > 0.f ? cellSize : 0.25f;
    grid().clear();
    MaxStoredRadius = 0.f;
}

SplatGrid::Cell SplatGrid::CellOf(Vec2 p) {
    return {static_cast<int32_t>(std::floor(p.x / CellSize)), static_cast<int32_t>(std::floor(p.y / CellSize))};
}

bool SplatGrid::IsFree(Vec2 position, float radius) {
    const int reach = static_cast<int>(std::ceil((MaxStoredRadius + radius) / CellSize)) + 1;
    const Cell c = CellOf(position);
    auto& g = grid();
    constexpr float step = GROWTH_STEP * LOGICAL_GROWTH_FACTOR;
    for (int y = c.y - reach; y <= c.y + reach; ++y)
        for (int x = c.x - reach; x <= c.x + reach; ++x) {
            auto it = g.find({x, y});
            if (it == g.end()) continue;
            std::vector<Splat>& list = it->second;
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
    auto& list = grid()[CellOf(position)];
    if (list.capacity() == 0) list.reserve(4);
    list.push_back({position, radius, radius, horizontal, transform});
    MaxStoredRadius = std::max(MaxStoredRadius, radius);
}

void SplatGrid::Remove(const ::Transform* transform) {
    for (auto& [cell, list] : grid())
        std::erase_if(list, [transform](const Splat& s) { return s.Transform.Get() == transform; });
}

size_t SplatGrid::Count() {
    size_t n = 0;
    for (auto& [cell, list] : grid()) n += list.size();
    return n;
}

const SplatGrid::Splat* SplatGrid::Find(const ::Transform* transform) {
    for (auto& [cell, list] : grid())
        for (const Splat& s : list)
            if (s.Transform.Get() == transform) return &s;
    return nullptr;
}
