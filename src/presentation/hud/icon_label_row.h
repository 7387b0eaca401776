#pragma once
// An icon and a number side by side, kept centred together on one point of their parent however
// wide the number's text grows or shrinks (a payout of 8 sits as centred as one of 48.2K).
#include "platform/object.h"

class Label;
class RectTransform;

class IconLabelRow final : public Component {
public:
    Ref<RectTransform> icon;  // left of the text
    Ref<Label> label;         // its rectangle is moved; its text is centred in it
    float centre = 0.f;       // the row's centre, x in the parent's anchored space
    float gap = 12.f;         // between the icon's right edge and the text

    // Places the icon and the label's rectangle for the label's current text.
    void Arrange();
    void Inspect(Fields& f) override;

protected:
    void OnStart() override;
    void OnLateFrame() override;

private:
    float _laidOutWidth = -1.f;  // the text width last arranged for
};
