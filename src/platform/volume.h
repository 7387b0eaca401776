#pragma once
// A full-screen effect over the world whose strength is its weight: a dark radial vignette
// and a tint, drawn above every sprite through the main camera (UI still draws over it).
//
//   volume->SetWeight(0.3f + 0.7f * t);
#include "platform/base/maths.h"
#include "platform/object.h"

#include <string>
#include <vector>

class Fields;
struct SpriteDraw;

class Volume final : public Component {
public:
    ~Volume() override;

    // 0 (no effect) .. 1 (full effect); NaN counts as 0.
    float weight() const { return _weight; }
    void SetWeight(float w);

    // Editor data.
    std::string vignetteSprite = "timeline/warp_vignette";  // stretched over the whole view
    Color vignetteColor = Color::White();                 // multiplies the vignette; alpha x weight
    Color tint{0.05f, 0.02f, 0.12f, 0.55f};                 // flat wash; alpha x weight
    std::string tintSprite = "white";

    // What it adds to the frame's world draws (nothing at weight 0 or without a camera).
    void AddDraws(std::vector<SpriteDraw>& draws) const;

    // Fields: weight, vignetteSprite, vignetteColor, tint, tintSprite.
    void Inspect(Fields& f) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Unhook();
    float _weight = 1.f;
    int _drawSource = 0;
};
