#pragma once
// A bullet-hole decal on a body part, with a look drawn at random each time it is placed.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <string>
#include <vector>

class SpriteRenderer;

class Wound final : public Component {
public:
    std::vector<std::string> _sprites{""};
    std::vector<Color> _colors{Color::White()};

    void RandomizeSprite();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    Ref<SpriteRenderer> _spriteRenderer;
};
