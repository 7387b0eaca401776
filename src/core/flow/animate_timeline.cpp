/*
 * Plays the show between maps as two chained routines, and answers which scene, caption and place
 * belong to a map. OnStart logs unset references and starts TimelineRoutine; the end of its last
 * zoom starts PlaceRoutine, which finishes by loading the era scene. References are tested before
 * use, so a missing piece is skipped and the chain runs on. The era comes from the stored map
 * index, which must already point to the new map when this scene starts.
 */
#include "core/flow/animate_timeline.h"

#include "core/flow/game_manager.h"
#include "platform/audio/audio.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/ui/text_reveal.h"
#include "platform/tween.h"
#include "platform/ui/ui.h"
#include "platform/volume.h"

#include <string>

namespace {
constexpr float kZoomTime = 0.45f;
constexpr float kSweepTime = 2.f;
constexpr float kTypeInterval = 0.1f;

// Characters, not bytes, so a place name with accents types once per letter.
int CharacterCount(std::string_view utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting only the other bytes counts
    // characters: "é" is the two bytes C3 A9 and counts once.
    int n = 0;
    for (unsigned char b : utf8)
        if ((b & 0xC0u) != 0x80u) ++n;
    return n;
}
}  // namespace

int AnimateTimeline::GetMapIndex(int map) {
    // The C++ remainder keeps the sign of `map`: -1 % 9 is -1, and adding 9 gives 8. Map 10 gives
    // 1.
    int e = map % kEraCount;
    return e < 0 ? e + kEraCount : e;
}

int AnimateTimeline::GetMapIndex() { return GetMapIndex(GameManager::GetCurrentMapIndex()); }

std::string AnimateTimeline::GetSceneNameForMap(int map) { return std::string(sceneNames[GetMapIndex(map)]); }

std::string AnimateTimeline::GetCurrentScene() { return std::string(sceneNames[GetMapIndex()]); }

std::string AnimateTimeline::GetTimeTxt() { return std::string(timelineTxts[GetMapIndex() + 1]); }

void AnimateTimeline::LoadLevel() { Scenes::LoadScene(GetCurrentScene(), LoadSceneMode::Single); }

void AnimateTimeline::Inspect(Fields& f) {
    f("volume", volume);
    f("cam", cam);
    f("text1", text1);
    f("text2", text2);
    f("locationTxt", locationTxt);
    f("warpSfx", warpSfx);
    f("typeSfx", typeSfx);
    f("masterVolume", masterVolume);
}

void AnimateTimeline::OnStart() {
    std::string missing;
    auto need = [&missing](bool ok, const char* field) {
        if (!ok) missing += missing.empty() ? field : std::string(", ") + field;
    };
    need(static_cast<bool>(volume), "volume");
    need(static_cast<bool>(cam), "cam");
    need(static_cast<bool>(text1), "text1");
    need(static_cast<bool>(text2), "text2");
    need(static_cast<bool>(locationTxt), "locationTxt");
    need(static_cast<bool>(warpSfx), "warpSfx");
    need(static_cast<bool>(typeSfx), "typeSfx");
    // The show goes on without what is missing: it must still end in the era scene.
    if (!missing.empty()) Log::Warning("AnimateTimeline: {} is missing {}", gameObject().name, missing);
    StartRoutine(TimelineRoutine());
}

void AnimateTimeline::ApplyZoom(float t) const {
    const float k = Mathf::Clamp01(t);
    if (Volume* v = volume.Get()) v->SetWeight(0.3f + 0.7f * k);
    // The show is laid out for the landscape phone screen; a narrower screen sees as much of the
    // line across as that one, so the year captions stay whole.
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    // Visible width is orthographic size times aspect. The reference aspect is about 2.16, so a
    // square screen needs a size 2.16 times as large to show the same width. An unknown screen
    // size leaves the view unscaled.
    const float ratio = w > 0.f && h > 0.f ? kReferenceAspect * h / w : 1.f;
    const float widen = ratio > 1.001f ? ratio : 1.f;
    // At k = 1 the size is 5 - 4.95 = 0.05, almost a point but still above zero.
    if (Camera* c = cam.Get()) c->orthographicSize = (kNormalSize - kZoomRange * k) * widen;
}

void AnimateTimeline::Zoom(float from, float to, bool thenPlace) {
    Tween tw = Tweens::Value(from, to, kZoomTime, [this](float t) { ApplyZoom(t); })
                   .SetEase(Ease::OutSine)
                   .SetOwner(this);
    // The next routine hangs on the end of the tween, not on a parallel wait, and does not start
    // if the component was disabled meanwhile.
    if (thenPlace) tw.OnComplete([this] {
        if (isActiveAndEnabled()) StartRoutine(PlaceRoutine());
    });
}

Routine AnimateTimeline::TimelineRoutine() {
    const int era = GetMapIndex();
    masterVolume = Prefs::GetFloat("Master Volume", 1.f);
    // The volumes are scaled in place, so this routine must run once per loaded scene; a second
    // run would apply the master volume twice.
    if (AudioSource* s = warpSfx.Get()) s->volume *= masterVolume;
    if (AudioSource* s = typeSfx.Get()) s->volume *= masterVolume;

    if (Label* l = text1.Get()) l->SetText(std::string(timelineTxts[static_cast<size_t>(era)]));
    if (Label* l = text2.Get()) l->SetText(std::string(timelineTxts[static_cast<size_t>(era) + 1]));

    Zoom(1.f, 0.f, false);  // out of a point to the normal view
    // The zoom takes 0.45 s of this second, so the previous year stands still for about half a
    // second before the sweep.
    co_await wait::seconds{1.f};
    if (Camera* c = cam.Get()) Tweens::MoveX(c->transform(), kSweepToX, kSweepTime).SetEase(Ease::InOutExpo);

    co_await wait::seconds{0.1f};
    if (AudioSource* s = warpSfx.Get()) s->Play();
    // The 2 s sweep began 0.1 s before the first warp sound, so the second one comes about 0.2 s
    // after the camera has arrived.
    co_await wait::seconds{2.1f};
    if (AudioSource* s = warpSfx.Get()) s->Play();
    co_await wait::seconds{0.5f};

    Zoom(0.f, 1.f, true);  // back into a point, then the place
}

Routine AnimateTimeline::PlaceRoutine() {
    co_await wait::seconds{0.5f};

    const std::string place(locations[static_cast<size_t>(GetMapIndex())]);
    GameObject* holder = locationTxt.Get();
    Ref<Label> label = holder ? holder->GetComponentInChildren<Label>(true) : nullptr;
    Ref<TextReveal> reveal = holder ? holder->GetComponentInChildren<TextReveal>(true) : nullptr;
    // The text is set before the holder is shown and the reveal played, so both start with the new
    // name.
    if (label) label->SetText(place);
    if (holder) holder->SetActive(true);
    if (reveal) {
        reveal->SetEnabled(true);
        reveal->Play();
    }

    // The typing lasts as long as the name, spaces included: "essex england" has 13 characters, so
    // 13 sounds over about 1.3 s.
    const int letters = CharacterCount(place);
    for (int i = 0; i < letters; ++i) {
        if (AudioSource* s = typeSfx.Get()) s->Play();
        co_await wait::seconds{kTypeInterval};
    }

    if (reveal) {
        reveal->Skip();  // the whole name stands, even if a long frame left the reveal behind
        reveal->SetEnabled(false);
    }
    co_await wait::seconds{0.5f};

    if (Label* l = label.Get()) {
        Ref<GameObject> hide = locationTxt;
        // The callbacks hold Refs and test them at each step, since the label may be destroyed
        // while the fade is still running.
        Tweens::Fade([label] { return label ? label->color() : Color::Clear(); },
                     [label](Color c) {
                         if (label) label->SetColor(c);
                     },
                     0.f, 1.f)
            .SetTarget(l)
            .OnComplete([hide] {
                if (hide) hide->SetActive(false);
            });
    }
    // As long as the fade, so the label is gone when the era scene replaces this one.
    co_await wait::seconds{1.f};

    LoadLevel();
}
