#include "characters/world/wound.h"

#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/render.h"

void Wound::Inspect(Fields& f) {
    f("_sprites", _sprites);
    f("_colors", _colors);
}

void Wound::OnCreate() { _spriteRenderer = GetComponent<SpriteRenderer>(); }

void Wound::RandomizeSprite() {
    SpriteRenderer* sr = _spriteRenderer.Get();
    if (!sr) return;
    if (!_sprites.empty()) sr->SetSprite(_sprites[static_cast<size_t>(Random::Range(0, static_cast<int>(_sprites.size())))]);
    if (!_colors.empty()) sr->color = _colors[static_cast<size_t>(Random::Range(0, static_cast<int>(_colors.size())))];
}
