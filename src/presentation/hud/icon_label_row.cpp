#include "presentation/hud/icon_label_row.h"

#include "platform/fields.h"
#include "platform/ui/label.h"
#include "platform/ui/rect_transform.h"

#include <cmath>

void IconLabelRow::Inspect(Fields& f) {
    f("icon", icon);
    f("label", label);
    f("centre", centre);
    f("gap", gap);
}

void IconLabelRow::OnStart() { Arrange(); }

// A count-up changes the text every frame; the row only moves when its width does.
void IconLabelRow::OnLateFrame() {
    if (Label* l = label.Get(); l && std::fabs(l->preferredWidth() - _laidOutWidth) > 0.01f) Arrange();
}

void IconLabelRow::Arrange() {
    Label* l = label.Get();
    RectTransform* i = icon.Get();
    if (!l || !i) return;
    RectTransform* text = l->gameObject().GetComponent<RectTransform>();
    if (!text) return;
    const float textWidth = l->preferredWidth();
    const float iconWidth = i->sizeDelta().x;
    const float left = centre - (iconWidth + gap + textWidth) * 0.5f;
    i->SetAnchoredPosition({left + iconWidth * 0.5f, i->anchoredPosition().y});
    // The label's rectangle keeps its own pivot: its text is centred in it, so its middle goes
    // where the text's middle belongs.
    const float middle = left + iconWidth + gap + textWidth * 0.5f;
    const float pivotShift = (text->pivot().x - 0.5f) * text->sizeDelta().x;
    text->SetAnchoredPosition({middle + pivotShift, text->anchoredPosition().y});
    _laidOutWidth = textWidth;
}
