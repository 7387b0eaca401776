#include "weapons/guns/interactable.h"

#include "platform/fields.h"

void Outline::TryRemoveOutline(GameObject* target) {
    std::erase_if(_outlineTargets, [target](const Ref<GameObject>& r) { return r.Get() == target || !r; });
}

void Outline::Inspect(Fields& f) { f("_outlineTargets", _outlineTargets); }

void Interactable::SetUp() { _outline = GetComponent<Outline>(); }
void Interactable::ShowOutline() {
    if (Outline* o = _outline.Get()) o->Show();
}
void Interactable::HideOutline() {
    if (Outline* o = _outline.Get()) o->Hide();
}
void Interactable::AddOutline(GameObject* target) {
    if (Outline* o = _outline.Get()) o->AddOutline(target);
}
void Interactable::TryRemoveOutline(GameObject* target) {
    if (Outline* o = _outline.Get()) o->TryRemoveOutline(target);
}
