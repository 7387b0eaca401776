/*
 * Covers the screen while loading and lets the letters of its label hop in turn. OnCreate settles
 * the CanvasGroup and records the label's vertex positions at rest; OnFrame then writes rest
 * position plus jump, so offsets do not add up from frame to frame. The overlay goes away through
 * Hide, called when a scene with another name loads or by BootstrapManager when it gives up.
 */
#include "core/services/startup_loading_screen.h"

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui/ui.h"

#include <cmath>

// The position a runs from 0 up to count and wraps; the letter whose index is its whole part
// follows half a sine wave. With 10 letters, speed 5 and time 2.5, 12.5 wraps to 2.5: letter 2 is
// at the full height and the others are at 0.
float StartupLoadingScreen::CharacterJump(int index, int count, float time, float speed, float height) {
    if (count <= 0 || speed <= 0.f) return 0.f;
    const float n = static_cast<float>(count);
    float a = std::fmod(time * speed, n);
    if (a < 0.f) a += n;
    // Adding n to a tiny negative remainder can round to n itself, which would match no letter.
    if (a >= n) a = 0.f;
    if (static_cast<int>(std::floor(a)) != index) return 0.f;
    return std::sin((a - static_cast<float>(index)) * Mathf::PI) * height;
}

void StartupLoadingScreen::Inspect(Fields& f) {
    f("canvasGroup", canvasGroup);
    f("backgroundImage", backgroundImage);
    f("loadingTextLabel", loadingTextLabel);
    f("textJumpHeight", textJumpHeight);
    f("textJumpSpeed", textJumpSpeed);
}

CanvasGroup* StartupLoadingScreen::group() const {
    if (CanvasGroup* g = canvasGroup.Get()) return g;
    return GetComponent<CanvasGroup>();
}

void StartupLoadingScreen::OnCreate() {
    initialSceneName = gameObject().scene() ? gameObject().scene()->name() : "";
    if (!canvasGroup.Get()) {
        CanvasGroup* own = GetComponent<CanvasGroup>();
        canvasGroup = own ? own : gameObject().AddComponent<CanvasGroup>();
    }
    if (Image* back = backgroundImage.Get()) back->SetPreserveAspect(false);
    if (Label* label = loadingTextLabel.Get()) {
        label->SetColor(Color::White());
        label->ForceMeshUpdate();
        CacheRest();
    }
}

void StartupLoadingScreen::OnEnable() {
    _loaded = Scenes::sceneLoaded().Subscribe([this](Scene* scene, LoadSceneMode) {
        if (scene && scene->name() != initialSceneName) Hide();
    });
}

void StartupLoadingScreen::OnDisable() { _loaded = {}; }

void StartupLoadingScreen::OnStart() { Show(); }

void StartupLoadingScreen::Show() {
    if (CanvasGroup* g = group()) {
        g->alpha = 1.f;
        g->blocksRaycasts = true;
        g->interactable = true;
    }
}

void StartupLoadingScreen::Hide() {
    if (CanvasGroup* g = group()) {
        g->alpha = 0.f;
        g->blocksRaycasts = false;
        g->interactable = false;
    }
}

bool StartupLoadingScreen::visible() const {
    const CanvasGroup* g = group();
    return g && g->alpha > 0.f;
}

void StartupLoadingScreen::CacheRest() {
    Label* label = loadingTextLabel.Get();
    if (!label) return;
    const UIMesh& mesh = label->mesh();
    // Has to see the mesh before jumps are written into it, hence the call after ForceMeshUpdate
    // in both callers.
    _rest.clear();
    for (const UIVertex& v : mesh.vertices) _rest.push_back(v.position);
    _cachedVertices = mesh.vertices.size();
}

void StartupLoadingScreen::OnFrame() {
    Label* label = loadingTextLabel.Get();
    if (!label || !visible()) return;
    label->ForceMeshUpdate();
    UIMesh& mesh = label->mesh();
    // With another vertex count the stored rest positions no longer fit the mesh.
    if (mesh.vertices.size() != _cachedVertices) CacheRest();
    const auto& characters = label->characters();
    const int count = static_cast<int>(characters.size());
    const float now = Time::unscaledTime();
    for (int i = 0; i < count; ++i) {
        const int first = characters[static_cast<size_t>(i)].firstVertex;
        // Passes over a character without four vertices in both the mesh and the cache, since the
        // loop below indexes both.
        if (first < 0 || static_cast<size_t>(first) + 4 > mesh.vertices.size() ||
            static_cast<size_t>(first) + 4 > _rest.size())
            continue;
        const float jump = CharacterJump(i, count, now, textJumpSpeed, textJumpHeight);
        for (int k = 0; k < 4; ++k) {
            const size_t at = static_cast<size_t>(first + k);
            mesh.vertices[at].position = _rest[at] + Vec2{0.f, jump};
        }
    }
}
