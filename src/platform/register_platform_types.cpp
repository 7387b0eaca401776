/*
 * Binds component and asset types to the string names that loaded data uses for them, in one pass
 * that runs at most once per process. Collider types also get a sizing callback, which takes a
 * collider's JSON values and a number of copies and asks the spare handle lists for room for that
 * many fixture lists. The callbacks are only handed over here; the asset loader holds them under
 * the collider's name.
 */
#include "platform/register_platform_types.h"

#include "platform/assets.h"
#include "platform/attribution.h"
#include "platform/audio/audio.h"
#include "platform/ik.h"
#include "platform/input.h"
#include "platform/object_memory.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/ui/text_reveal.h"
#include "platform/ui/ui.h"
#include "platform/volume.h"

namespace {
// A collider holds one fixture per shape: one, or one per segment of an edge.
void KeepFixtureList(const nlohmann::json&, std::size_t copies) { ObjectMemory::SpareHandleLists().KeepRoom(1, copies); }
// An edge of n points has n - 1 segments, so 5 points ask for lists of 4 handles.
void KeepEdgeFixtureList(const nlohmann::json& values, std::size_t copies) {
    const auto points = values.find("points");
    // Missing or non-array points count as 0.
    const std::size_t n = points != values.end() && points->is_array() ? points->size() : 0;
    // With 0 or 1 point the length stays 1; n is unsigned, so 0 - 1 would wrap to a huge size.
    ObjectMemory::SpareHandleLists().KeepRoom(n > 1 ? n - 1 : 1, copies);
}
}  // namespace

void RegisterPlatformTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call made during registration also returns at once.
    done = true;
    Assets::RegisterComponent<SpriteRenderer>("SpriteRenderer");
    Assets::RegisterComponent<SortingGroup>("SortingGroup");
    // Not a component: a SpriteRenderer refers to it through its material field.
    Assets::RegisterAssetType<Material>("Material");
    Assets::RegisterComponent<Camera>("Camera");
    Assets::RegisterComponent<Light2D>("Light2D");
    Assets::RegisterComponent<AudioSource>("AudioSource");
    Assets::RegisterComponent<RectTransform>("RectTransform");
    Assets::RegisterComponent<Canvas>("Canvas");
    Assets::RegisterComponent<CanvasScaler>("CanvasScaler");
    Assets::RegisterComponent<CanvasGroup>("CanvasGroup");
    Assets::RegisterComponent<Image>("Image");
    Assets::RegisterComponent<RawImage>("RawImage");
    Assets::RegisterComponent<Label>("Label");
    Assets::RegisterComponent<Shadow>("Shadow");
    Assets::RegisterComponent<Button>("Button");
    Assets::RegisterComponent<Slider>("Slider");
    // The registered name drops the namespace.
    Assets::RegisterComponent<Input::OnScreenStick>("OnScreenStick");
    Assets::RegisterComponent<EventSystem>("EventSystem");
    Assets::RegisterComponent<GraphicRaycaster>("GraphicRaycaster");
    Assets::RegisterComponent<PointerEvents>("PointerEvents");
    Assets::RegisterComponent<TextReveal>("TextReveal");
    Assets::RegisterComponent<AttributionComponent>("AttributionComponent");
    Assets::RegisterComponent<Rigidbody2D>("Rigidbody2D");
    Assets::RegisterComponent<BoxCollider2D>("BoxCollider2D");
    Assets::RegisterComponent<CircleCollider2D>("CircleCollider2D");
    Assets::RegisterComponent<CapsuleCollider2D>("CapsuleCollider2D");
    Assets::RegisterComponent<PolygonCollider2D>("PolygonCollider2D");
    Assets::RegisterComponent<EdgeCollider2D>("EdgeCollider2D");
    // These strings must match the names registered above. A polygon counts as one fixture however
    // many points it has.
    for (const char* collider : {"BoxCollider2D", "CircleCollider2D", "CapsuleCollider2D", "PolygonCollider2D"})
        Assets::SetKeepRoom(collider, KeepFixtureList);
    // Edges differ because their list length depends on the data.
    Assets::SetKeepRoom("EdgeCollider2D", KeepEdgeFixtureList);
    Assets::RegisterComponent<HingeJoint2D>("HingeJoint2D");
    Assets::RegisterComponent<FixedJoint2D>("FixedJoint2D");
    Assets::RegisterComponent<RelativeJoint2D>("RelativeJoint2D");
    Assets::RegisterComponent<LimbSolver2D>("LimbSolver2D");
    Assets::RegisterComponent<IKManager2D>("IKManager2D");
    Assets::RegisterComponent<ParticleSystem>("ParticleSystem");
    Assets::RegisterComponent<Volume>("Volume");
}
