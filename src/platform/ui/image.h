#pragma once
// Images: sprites shown simple, nine-sliced or filled, and raw textures.
#include "platform/base/maths.h"
#include "platform/render_backend.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>
#include <string>

class Fields;
struct Sprite;

enum class ImageType : uint8_t {
    Simple,  // stretched over the rectangle
    Sliced,  // nine-slice: `border` keeps its size, the middle stretches
    Filled,  // partly shown, by `fillMethod` and `fillAmount`
};
enum class FillMethod : uint8_t { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin values: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top; Radial90 the corner 0
// bottom-left, 1 top-left, 2 top-right, 3 bottom-right; Radial180 and Radial360 0 bottom, 1 left
// (Radial360: right), 2 top, 3 right (Radial360: left).

class Image : public Graphic {
public:
    const std::string& sprite() const { return _sprite; }
    void SetSprite(std::string name);
    // Drawn instead of `sprite` while set (buttons' pressed and disabled sprites).
    const std::string& overrideSprite() const { return _overrideSprite; }
    void SetOverrideSprite(std::string name);
    const Sprite* activeSprite() const;

    ImageType type() const { return _type; }
    void SetType(ImageType t);
    FillMethod fillMethod() const { return _fillMethod; }
    void SetFillMethod(FillMethod m);
    int fillOrigin() const { return _fillOrigin; }
    void SetFillOrigin(int origin);
    float fillAmount() const { return _fillAmount; }
    void SetFillAmount(float amount);  // clamped to 0..1
    bool fillClockwise() const { return _fillClockwise; }
    void SetFillClockwise(bool clockwise);
    bool preserveAspect() const { return _preserveAspect; }
    void SetPreserveAspect(bool keep);
    bool fillCenter() const { return _fillCenter; }
    void SetFillCenter(bool fill);
    // Nine-slice borders in sprite pixels: left, bottom, right, top.
    std::array<float, 4> border() const { return _border; }
    void SetBorder(std::array<float, 4> border);
    // Sprite pixels per canvas unit of the borders, on top of the sprite's own pixelsPerUnit.
    float pixelsPerUnitMultiplier() const { return _pixelsPerUnitMultiplier; }
    void SetPixelsPerUnitMultiplier(float m);

    // Sizes the rectangle to the sprite's own size (100 canvas units per world unit of sprite).
    void SetNativeSize();

    const Sprite* mainTexture() const override { return activeSprite(); }
    // Fields: those of Graphic, sprite, imageType ("Simple", "Sliced", "Filled"), fillMethod
    // ("Horizontal", "Vertical", "Radial90", "Radial180", "Radial360"), fillOrigin, fillAmount,
    // fillClockwise, preserveAspect, fillCenter, border [l, b, r, t], pixelsPerUnitMultiplier.
    void Inspect(Fields& f) override;

    void ReserveStorage() override;

protected:
    void BuildMesh(UIMesh& mesh) override;

private:
    std::string _sprite, _overrideSprite;
    ImageType _type = ImageType::Simple;
    FillMethod _fillMethod = FillMethod::Radial360;
    int _fillOrigin = 0;
    float _fillAmount = 1.f;
    bool _fillClockwise = true;
    bool _preserveAspect = false;
    bool _fillCenter = true;
    std::array<float, 4> _border{0.f, 0.f, 0.f, 0.f};
    float _pixelsPerUnitMultiplier = 1.f;
};

// A texture shown through a rectangle of it.
class RawImage : public Graphic {
public:
    const std::string& texture() const { return _texture; }
    void SetTexture(std::string spriteName);
    // A texture made at run time; it must outlive its use here (nullptr: back to the name).
    void SetTexture(const Sprite* texture);
    // The part of the texture shown: 0..1, (0, 0) = bottom-left.
    Rect uvRect() const { return _uvRect; }
    void SetUvRect(Rect r);

    const Sprite* mainTexture() const override;
    // Fields: those of Graphic, texture (a sprite name), uvRect [x, y, w, h].
    void Inspect(Fields& f) override;

protected:
    void BuildMesh(UIMesh& mesh) override;

private:
    std::string _texture;
    const Sprite* _direct = nullptr;
    Rect _uvRect{0.f, 0.f, 1.f, 1.f};
};
