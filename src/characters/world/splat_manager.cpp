/*
 * Picks a random size for each requested splat, asks the grid whether the spot is free, and places
 * a pooled object there. The live list and the grid are filled together, so recycling clears a
 * splat from both before its object goes back to the pool. Set-up has to run before the first
 * placement, since it gives the grid its cell size.
 */
#include "characters/world/splat_manager.h"

#include "characters/world/object_pool_manager.h"
#include "characters/world/splat_grid.h"
#include "platform/assets.h"
#include "platform/base/random.h"
#include "platform/log.h"

#include <algorithm>

void SplatManager::Inspect(Fields& f) {
    f("_splatPrefab", _splatPrefab);
    f("_cellSize", _cellSize);
    f("_minSplatSize", _minSplatSize);
    f("_maxSplatSize", _maxSplatSize);
    f("_elongation", _elongation);
    f("_maxSplats", _maxSplats);
}

void SplatManager::SetUpInstance() {
    Vrelk::Singleton<SplatManager>::SetUpInstance();
    if (_cellSize <= 0.f) {
        Log::Warning("SplatManager: cell size {} is not positive; using 0.25", _cellSize);
        _cellSize = 0.25f;
    }
    SplatGrid::Init(_cellSize);
    // At most one cell per live splat; a scene's blood then lands without allocating.
    SplatGrid::Reserve(static_cast<size_t>(std::max(_maxSplats, 0)));
    _live.reserve(static_cast<size_t>(std::max(_maxSplats, 0)));
}

void SplatManager::OnStart() {
    // Sustained fire reaches the cap; its splats are made while the scene starts, not in play.
    if (const Template* t = _splatPrefab.Get())
        ObjectPoolManager::Prewarm(*t, static_cast<size_t>(std::max(_maxSplats, 0)), PoolType::Effect);
}

void SplatManager::RecycleOldest() {
    while (!_live.empty()) {
        GameObject* oldest = _live.front().Get();
        _live.erase(_live.begin());
        if (!oldest) continue;  // gone with something it lay on
        // The grid finds the entry by the transform's address, so it must go before the pool can
        // hand the same object out for another place.
        SplatGrid::Remove(&oldest->transform());
        ObjectPoolManager::ReturnObjectToPool(oldest);
        return;
    }
}

bool SplatManager::PlaceBloodSplat(Vec2 position, bool horizontal) {
    const float size = Random::Range(_minSplatSize, _maxSplatSize);
    // The test uses a third of the size, while the stored radius is half of it, so neighbours may
    // overlap a little. Two splats of size 0.18 need a distance of 0.06 + 0.09 = 0.15, not 0.18.
    if (!SplatGrid::IsFree(position, size * SplatGrid::OVERLAP_CHECK_LOOSENESS)) return false;
    const Template* t = _splatPrefab.Get();
    if (!t) return false;
    // Dead references would count towards the cap and cost a live splat its place.
    std::erase_if(_live, [](const Ref<GameObject>& g) { return !g; });
    while (_maxSplats > 0 && static_cast<int>(_live.size()) >= _maxSplats) RecycleOldest();
    GameObject* splat = ObjectPoolManager::SpawnObject(*t, position, 0.f, PoolType::Effect);
    if (!splat) return false;
    Transform& tr = splat->transform();
    tr.SetLocalScale({size, size * _elongation});
    if (!horizontal) tr.SetRotation(90.f);  // a wall splat stands upright
    SplatGrid::Add(position, size * 0.5f, horizontal, &tr);
    _live.push_back(splat);
    return true;
}
