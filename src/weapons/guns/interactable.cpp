#include "weapons/guns/interactable.h"

#include "platform/log.h"
#include "platform/render.h"

#include <algorithm>

namespace {
const Material& FallbackOutline() {
    static const Material* fallback = [] {
        auto* m = new Material();
        m->shader = "SpriteOutline";
        m->SetFloat("_OutlineWidth", 0.04f);
        return m;
    }();
    return *fallback;
}

// Instances no outline copy holds any more: one is filled again for the next copy, so an
// enemy's outlines come without allocating once a few enemies have come and gone.
std::vector<std::shared_ptr<Material>>& MadeInstances() {
    static auto* made = new std::vector<std::shared_ptr<Material>>();
    return *made;
}

// A material instance per copy, so one outline can be shown while another is hidden.
std::shared_ptr<Material> InstanceOf(const AssetRef<Material>& ref) {
    const Material* m = ref.Get();
    const Material& from = m ? *m : FallbackOutline();
    for (const std::shared_ptr<Material>& idle : MadeInstances())
        if (idle.use_count() == 1) {
            *idle = from;
            return idle;
        }
    auto made = std::make_shared<Material>(from);
    MadeInstances().push_back(made);
    return made;
}
}  // namespace

void Outline::Inspect(Fields& f) {
    f("_outlineTargets", _outlineTargets);
    f("_outlineMaterial", _outlineMaterial);
}

void Outline::OnCreate() {
    if (!_outlineMaterial.name.empty() && !_outlineMaterial.Get())
        Log::Warning("Outline: '{}': no material named '{}'; a plain white outline is used.", name(),
                     _outlineMaterial.name);
    // The targets listed now; each is outlined once, so the list does not grow while it is walked.
    for (size_t i = 0, n = _outlineTargets.size(); i < n && i < _outlineTargets.size(); ++i)
        if (GameObject* target = _outlineTargets[i].Get()) AddOutline(target);
}

SpriteRenderer* Outline::CopyOf(GameObject* target) const {
    for (const auto& [t, copy] : outlineCopies)
        if (t.Get() == target) return copy.Get();
    return nullptr;
}

void Outline::AddOutline(GameObject* target) {
    if (!target) return;
    std::erase_if(outlineCopies, [](const auto& e) { return !e.first || !e.second; });
    if (CopyOf(target)) {
        Log::Error("Outline: '{}' is outlined twice on '{}'; the second outline is skipped.", target->name, name());
        return;
    }
    const SpriteRenderer* source = target->GetComponent<SpriteRenderer>();
    if (!source) {
        Log::Warning("Outline: '{}' has no sprite renderer to outline on '{}'.", target->name, name());
        return;
    }
    // Spelled in kept text: outlined guns come with enemies spawned in play.
    static std::string copyName;
    copyName.assign(target->name).append(" Outline");
    GameObject* copy = CreateGameObject(copyName, &target->transform());
    copy->SetLayer(target->layer());
    copy->transform().SetLocalPosition({0.f, 0.f});
    copy->transform().SetLocalRotation(0.f);
    copy->transform().SetLocalScale({1.f, 1.f});
    auto* sr = copy->AddComponent<SpriteRenderer>();
    sr->SetSprite(source->sprite);
    sr->flipX = source->flipX;
    sr->flipY = source->flipY;
    sr->sortingLayerName = source->sortingLayerName;
    sr->sortingOrder = source->sortingOrder - 1;  // the band shows around the sprite, not over it
    sr->material = InstanceOf(_outlineMaterial);
    sr->material->SetFloat("_ShowOutline", _shown ? 1.f : 0.f);
    if (!std::count_if(_outlineTargets.begin(), _outlineTargets.end(), [&](const Ref<GameObject>& r) { return r.Get() == target; }))
        _outlineTargets.push_back(target);
    outlineCopies.emplace_back(target, sr);
}

bool Outline::TryRemoveOutline(GameObject* target) {
    auto it = std::find_if(outlineCopies.begin(), outlineCopies.end(), [&](const auto& e) { return e.first.Get() == target; });
    if (!target || it == outlineCopies.end()) return false;
    if (SpriteRenderer* copy = it->second.Get()) Destroy(&copy->gameObject());
    outlineCopies.erase(it);
    std::erase_if(_outlineTargets, [target](const Ref<GameObject>& r) { return r.Get() == target || !r; });
    return true;
}

void Outline::SetShown(bool shown) {
    _shown = shown;
    for (const auto& [target, copy] : outlineCopies)
        if (SpriteRenderer* sr = copy.Get(); sr && sr->material) sr->material->SetFloat("_ShowOutline", shown ? 1.f : 0.f);
}

void Interactable::SetUp() { _outline = GetComponent<Outline>(); }

void Interactable::ShowOutline() {
    if (Outline* o = _outline.Get()) o->ShowAll();
}
void Interactable::HideOutline() {
    if (Outline* o = _outline.Get()) o->HideAll();
}
void Interactable::AddOutline(GameObject* target) {
    if (Outline* o = _outline.Get()) o->AddOutline(target);
}
bool Interactable::TryRemoveOutline(GameObject* target) {
    Outline* o = _outline.Get();
    return o && o->TryRemoveOutline(target);
}
