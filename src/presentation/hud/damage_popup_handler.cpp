/*
 * Shows a floating number for a hit and, for headshots, a second text counting how many came in a
 * row. ShowPopup restarts the streak timer, updates the count and takes labels from the pools. A
 * tween sequence animates each label and, on completion, deactivates it and puts it at the back of
 * its pool. OnCreate fills both pools and derives the streak's time limit from the upgrade.
 */
#include "presentation/hud/damage_popup_handler.h"

#include "platform/assets.h"
#include "platform/base/format.h"
#include "platform/base/random.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "progression/upgrades/upgrade.h"

#include <algorithm>
#include <cmath>

void DamagePopupHandler::Inspect(Fields& f) {
    f("popupPrefab", popupPrefab);
    f("headshotPrefab", headshotPrefab);
    f("poolSize", poolSize);
    f("popupDuration", popupDuration);
    f("moveUpAmount", moveUpAmount);
    f("randomXOffset", randomXOffset);
    f("startScale", startScale);
    f("punchScale", punchScale);
    f("headshotDuration", headshotDuration);
    f("headshotStartHeight", headshotStartHeight);
    f("headshotStartScale", headshotStartScale);
    f("headshotEndScale", headshotEndScale);
    f("firerateUpgrade", firerateUpgrade);
}

std::string DamagePopupHandler::DamageText(float dmg) {
    // In the default rounding mode 2.5 gives "2" and 3.5 gives "4".
    return Format("{0}", static_cast<int64_t>(std::nearbyint(static_cast<double>(dmg))));
}

std::string DamagePopupHandler::HeadshotText(int streak) {
    return streak < 2 ? std::string("headshot") : Format("headshot x{0}", streak);
}

void DamagePopupHandler::OnCreate() {
    _instance = this;
    auto fill = [this](KeptQueue<Ref<GameObject>>& pool, const TemplateRef& prefab) {
        const Template* t = prefab.Get();
        if (!t) return;
        // Spent slots wait until half the queue is spent: room for that, and for a few extras.
        pool.reserve(4 * static_cast<size_t>(std::max(poolSize, 0)) + 8);
        for (int i = 0; i < poolSize; ++i) {
            GameObject* go = Assets::Instantiate(*t, &transform());
            if (!go) return;
            go->SetActive(false);
            pool.push_back(go);
        }
    };
    fill(_pool, popupPrefab);
    fill(_headshotPool, headshotPrefab);
    if (const Upgrade* u = firerateUpgrade.Get()) {
        // A zero second value is left out instead of divided by. With values 0.5 and 4 the limit
        // is (0.5 + 2 / 4) * 1.5 = 1.5 seconds; without an upgrade it stays at 1.
        const float second = u->GetFloat2();
        _timeBetweenShots = (u->GetFloat() + (second != 0.f ? 2.f / second : 0.f)) * 1.5f;
    }
}

GameObject* DamagePopupHandler::Take(KeptQueue<Ref<GameObject>>& pool, const TemplateRef& prefab) {
    // References whose object is gone are dropped here. If none is left, a new label is made, and
    // it joins the pool when its sequence completes, so a pool can outgrow poolSize.
    while (!pool.empty()) {
        GameObject* go = pool.front().Get();
        pool.pop_front();
        if (go) return go;
    }
    const Template* t = prefab.Get();
    if (!t) return nullptr;
    GameObject* go = Assets::Instantiate(*t, &transform());
    if (go) go->SetActive(false);
    return go;
}

Routine DamagePopupHandler::StreakTimeout() {
    // ShowPopup stops the previous wait at every hit, so the reset is reached only after a full
    // interval without one.
    co_await wait::seconds{_timeBetweenShots};
    _headshotsInARow = 0;
}

void DamagePopupHandler::ShowPopup(float dmg, Vec2 position, bool headshot) {
    StopRoutine(_streak);
    _streak = StartRoutine(StreakTimeout());
    if (headshot) {
        // Counted before the text is built, so the second headshot in a row already reads
        // "headshot x2".
        ++_headshotsInARow;
        ShowHeadshot(position + Vec2{0.f, 0.6f});
    } else {
        _headshotsInARow = 0;
    }
    ShowNumber(dmg, position);
}

namespace {
void SetLabel(GameObject* go, const std::string& text) {
    if (Label* l = go->GetComponentInChildren<Label>(true)) {
        l->SetText(text);
        Color c = l->color();
        // A reused label starts opaque whatever alpha it was left with.
        c.a = 1.f;
        l->SetColor(c);
    }
}
}  // namespace

void DamagePopupHandler::ShowNumber(float dmg, Vec2 position) {
    GameObject* go = Take(_pool, popupPrefab);
    if (!go) return;
    Transform& t = go->transform();
    const float r = Random::Range(-randomXOffset, randomXOffset);
    t.SetPosition({position.x + r, position.y});
    t.SetLocalScale({startScale, startScale});
    SetLabel(go, DamageText(dmg));
    go->SetActive(true);
    // Tweens left on the object or its transform would compete with the new sequence for position
    // and scale.
    Tweens::Kill(go);
    Tweens::Kill(&t);
    Ref<GameObject> ref = go;
    // With the default 0.8 seconds, the rise takes the whole time, the scale peaks at 0.16 and
    // settles at 1 by 0.36.
    Tweens::NewSequence()
        .Insert(0.f, Tweens::MoveY(t, position.y + moveUpAmount, popupDuration).SetEase(Ease::OutCubic))
        .Insert(0.f, Tweens::Scale(t, punchScale, 0.2f * popupDuration).SetEase(Ease::OutBack))
        .Insert(0.2f * popupDuration, Tweens::Scale(t, 1.f, 0.25f * popupDuration).SetEase(Ease::OutQuad))
        .SetOwner(go)
        .OnComplete([this, ref] {
            if (GameObject* g = ref.Get()) {
                g->SetActive(false);
                _pool.push_back(g);
            }
        });
}

void DamagePopupHandler::ShowHeadshot(Vec2 position) {
    GameObject* go = Take(_headshotPool, headshotPrefab);
    if (!go) return;
    Transform& t = go->transform();
    const float r = Random::Range(-randomXOffset, randomXOffset);
    // ShowPopup has already added 0.6, so with the default height the text appears 1.1 above the
    // hit.
    t.SetPosition({position.x + r, position.y + headshotStartHeight});
    t.SetLocalScale({headshotStartScale, headshotStartScale});
    SetLabel(go, HeadshotText(_headshotsInARow));
    go->SetActive(true);
    Tweens::Kill(go);
    Tweens::Kill(&t);
    Ref<GameObject> ref = go;
    // At the default 0.8 the scaling takes 0.2 seconds and the hold 0.36, so the label returns to
    // its pool after 0.56.
    Tweens::NewSequence()
        .Append(Tweens::Scale(t, headshotEndScale, 0.25f * headshotDuration).SetEase(Ease::OutBack))
        .AppendInterval(0.45f * headshotDuration)
        .SetOwner(go)
        .OnComplete([this, ref] {
            if (GameObject* g = ref.Get()) {
                g->SetActive(false);
                _headshotPool.push_back(g);
            }
        });
}
