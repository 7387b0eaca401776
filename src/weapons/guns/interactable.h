#pragma once
// Things a character can pick up, with their highlight.
#include "platform/fields.h"
#include "platform/object.h"

#include <memory>
#include <utility>
#include <vector>

class Character;
class Material;
class SpriteRenderer;
class Template;

// The material instances outline copies draw with, kept per base material: an instance whose copy
// is gone is handed to the next copy, reset to the base's values, so it is indistinguishable from a
// new one and an enemy's outlines come without allocating once the room was kept.
namespace OutlineMaterials {
// An instance holding exactly `base`'s values: an idle kept one, else a new one (kept from then on).
std::shared_ptr<Material> Take(const Material& base);
// Keeps `count` idle instances of `base` ready, on top of what was asked for `base` earlier in the
// same round of keeping (ObjectMemory::BeginKeeping); idle ones count toward it.
void KeepRoom(const Material& base, std::size_t count);
std::size_t Made(const Material& base);  // instances of `base` made so far, held or idle
std::size_t Idle(const Material& base);  // of those, held by no copy
}  // namespace OutlineMaterials

// The highlight of an interactable: each outlined object gets a child copy of its sprite drawn
// with its own instance of the outline material, just behind it; showing and hiding switches
// every copy's "_ShowOutline".
class Outline final : public Component {
public:
    // The lists take kept buffers and give them back when the outline goes.
    Outline();
    ~Outline() override;

    std::vector<Ref<GameObject>> _outlineTargets;
    AssetRef<Material> _outlineMaterial;
    // Target object to the renderer of its outline copy, in the order they were added.
    std::vector<std::pair<Ref<GameObject>, Ref<SpriteRenderer>>> outlineCopies;

    // Gives `target` (an object with a sprite renderer) an outline copy; a target already
    // outlined, or one without a sprite renderer, is logged and left alone.
    void AddOutline(GameObject* target);
    // Removes the target's copy; false when it had none.
    bool TryRemoveOutline(GameObject* target);
    void ShowAll() { SetShown(true); }
    void HideAll() { SetShown(false); }
    // Older names of the two, kept for callers that use them.
    void Show() { ShowAll(); }
    void Hide() { HideAll(); }
    bool shown() const { return _shown; }
    SpriteRenderer* CopyOf(GameObject* target) const;
    void Inspect(Fields& f) override;

    // Keeps ready what `copies` instances of `tmpl` (and the templates it nests) take when their
    // outlines are made: the outlines' lists, a material instance, an object name and a component
    // list per outline copy. Asked while a scene loads, by what will make them.
    static void KeepRoomFor(const Template& tmpl, std::size_t copies);

protected:
    void OnCreate() override;

private:
    void SetShown(bool shown);
    bool _shown = false;
};

class Interactable : public Component {
public:
    virtual bool CanInteract() = 0;
    virtual void Interact(Character& interactor) = 0;
    void ShowOutline();
    void HideOutline();
    void AddOutline(GameObject* target);
    bool TryRemoveOutline(GameObject* target);

protected:
    // The set-up step when the component is created; overrides call the base.
    virtual void SetUp();
    void OnCreate() override { SetUp(); }
    Ref<Outline> _outline;
};
