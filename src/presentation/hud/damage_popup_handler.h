#pragma once
// Floating damage numbers and headshot streak texts, from two pools of world-space labels.
#include "platform/fields.h"
#include "platform/base/maths.h"
#include "platform/input/kept_queue.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <string>

class Label;
class Upgrade;

class DamagePopupHandler final : public Component {
public:
    TemplateRef popupPrefab;
    TemplateRef headshotPrefab;
    int poolSize = 20;
    float popupDuration = 0.8f;
    float moveUpAmount = 1.2f;
    float randomXOffset = 0.35f;
    float startScale = 0.8f;
    float punchScale = 1.25f;
    float headshotDuration = 0.8f;
    float headshotStartHeight = 0.5f;
    float headshotStartScale = 1.4f;
    float headshotEndScale = 1.1f;
    AssetRef<Upgrade> firerateUpgrade;

    // The last handler created, or none; callers skip when empty.
    static DamagePopupHandler* instance() { return _instance.Get(); }
    void ShowPopup(float dmg, Vec2 position, bool headshot);
    int headshotsInARow() const { return _headshotsInARow; }
    float timeBetweenShots() const { return _timeBetweenShots; }
    // The text a damage number shows: rounded half to even, plain digits.
    static std::string DamageText(float dmg);
    // The headshot text for a streak.
    static std::string HeadshotText(int streak);
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    GameObject* Take(KeptQueue<Ref<GameObject>>& pool, const TemplateRef& prefab);
    void ShowNumber(float dmg, Vec2 position);
    void ShowHeadshot(Vec2 position);
    Routine StreakTimeout();
    static inline Ref<DamagePopupHandler> _instance;
    // First in, first out over kept storage: popups going back and out all round take no heap.
    KeptQueue<Ref<GameObject>> _pool, _headshotPool;
    int _headshotsInARow = 0;
    float _timeBetweenShots = 1.f;
    RoutineHandle _streak;
};
