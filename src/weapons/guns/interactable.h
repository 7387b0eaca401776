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

// The highlight of an interactable: each outlined object gets a child copy of its sprite drawn
// with its own instance of the outline material, just behind it; showing and hiding switches
// every copy's "_ShowOutline".
class Outline final : public Component {
public:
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
