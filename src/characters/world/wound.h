#pragma once
// A bullet-hole decal on a body part, with a look drawn at random each time it is placed.
#include "platform/base/maths.h"
#include "platform/object.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <vector>

class SpriteRenderer;

class Wound final : public Component {
public:
    std::vector<std::string> _sprites;
    std::vector<Color> _colors;

    // Its lists come from kept ones (one empty sprite and white until a file says otherwise),
    // so a wound made in the middle of a fight allocates nothing for them.
    Wound();
    ~Wound() override;
    void RandomizeSprite();
    void Inspect(Fields& f) override;
    // Keeps the lists of `copies` wounds made from `values` ready (see Assets::SetKeepRoom).
    static void KeepRoom(const nlohmann::json& values, std::size_t copies);

protected:
    void OnCreate() override;

private:
    Ref<SpriteRenderer> _spriteRenderer;
};
