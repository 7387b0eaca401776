#include "platform/register_platform_types.h"

#include "platform/assets.h"
#include "platform/attribution.h"
#include "platform/audio/audio.h"
#include "platform/ik.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/physics/physics.h"
#include "platform/render.h"
#include "platform/ui/text_reveal.h"
#include "platform/ui/ui.h"
#include "platform/volume.h"

void RegisterPlatformTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    Assets::RegisterComponent<SpriteRenderer>("SpriteRenderer");
    Assets::RegisterComponent<SortingGroup>("SortingGroup");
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
    Assets::RegisterComponent<HingeJoint2D>("HingeJoint2D");
    Assets::RegisterComponent<FixedJoint2D>("FixedJoint2D");
    Assets::RegisterComponent<RelativeJoint2D>("RelativeJoint2D");
    Assets::RegisterComponent<LimbSolver2D>("LimbSolver2D");
    Assets::RegisterComponent<IKManager2D>("IKManager2D");
    Assets::RegisterComponent<ParticleSystem>("ParticleSystem");
    Assets::RegisterComponent<Volume>("Volume");
}
