#pragma once
// Places the scene's blood splats: pooled sprites flattened on floors and stood upright on walls,
// never on top of one another. The oldest splat is recycled once the scene holds `_maxSplats`,
// so sustained fire keeps a fixed number of objects.
#include "core/util/singleton.h"
#include "platform/base/maths.h"
#include "platform/fields.h"

#include <vector>

class SplatManager final : public Vrelk::Singleton<SplatManager> {
public:
    TemplateRef _splatPrefab;
    float _cellSize = 0.25f;
    float _minSplatSize = 0.15f;
    float _maxSplatSize = 0.2f;
    float _elongation = 0.4f;
    int _maxSplats = 400;

    // False when the place overlaps a splat already there (which may have grown instead) or no
    // splat template is set.
    bool PlaceBloodSplat(Vec2 position, bool horizontal);
    size_t liveSplats() const { return _live.size(); }
    void Inspect(Fields& f) override;

protected:
    void SetUpInstance() override;
    void OnStart() override;

private:
    void RecycleOldest();
    std::vector<Ref<GameObject>> _live;  // oldest first; room for the cap made at set-up
};
