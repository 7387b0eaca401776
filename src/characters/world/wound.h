#pragma once
// A bullet-hole decal on a body part, with a look drawn at random each time it is placed.
#include "platform/base/maths.h"
#include "platform/field_lists.h"
#include "platform/object.h"
#include "platform/sprites.h"

class SpriteRenderer;

class Wound final : public Component {
public:
    // The template's looks, shared by every wound made from it (only ever read).
    SharedList<SpriteName> _sprites{SpriteName()};
    SharedList<Color> _colors{Color::White()};

    void RandomizeSprite();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    Ref<SpriteRenderer> _spriteRenderer;
};
