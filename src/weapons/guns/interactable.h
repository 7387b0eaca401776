#pragma once
// Things a character can pick up, with their highlight.
#include "platform/object.h"

#include <vector>

class Character;

// The highlight of an interactable. The outline drawing arrives with the weapons' visuals; today
// it keeps whether it is shown and which objects it outlines.
class Outline final : public Component {
public:
    std::vector<Ref<GameObject>> _outlineTargets;
    bool shown() const { return _shown; }
    void Show() { _shown = true; }
    void Hide() { _shown = false; }
    void AddOutline(GameObject* target) { _outlineTargets.push_back(target); }
    void TryRemoveOutline(GameObject* target);
    void Inspect(Fields& f) override;

private:
    bool _shown = false;
};

class Interactable : public Component {
public:
    virtual bool CanInteract() = 0;
    virtual void Interact(Character& interactor) = 0;
    void ShowOutline();
    void HideOutline();
    void AddOutline(GameObject* target);
    void TryRemoveOutline(GameObject* target);

protected:
    // The set-up step when the component is created; overrides call the base.
    virtual void SetUp();
    void OnCreate() override { SetUp(); }
    Ref<Outline> _outline;
};
