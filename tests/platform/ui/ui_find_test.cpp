// The UI's type tests answer as dynamic_cast and GetComponent do, whatever mix of types they meet
// and in whatever order (their answers are remembered per type in a small table).
#include "platform/ui/ui_test_fixture.h"

#include "platform/ui/ui_find.h"

#include <utility>
#include <vector>

namespace {

// Many component types, more than the table has slots, so types share slots and push each other
// out between look-ups.
template <int N>
class Probe : public Component {};

// A graphic whose other base comes first, so its Graphic and filter parts lie away from the
// start of the object.
class Padding {
public:
    virtual ~Padding() = default;
    double pad[3] = {1.0, 2.0, 3.0};
};
class FilteredImage final : public Padding, public Image, public IRaycastFilter {
public:
    bool IsRaycastLocationValid(Vec2, const Camera*) override { return true; }
};
class Effect final : public Padding, public MeshEffect {
public:
    void ModifyMesh(UIMesh&) override {}
};

template <int... N>
void AddProbes(GameObject& go, std::integer_sequence<int, N...>) {
    (go.AddComponent<Probe<N>>(), ...);
}

class UiFindTest : public UiTest {};

TEST_F(UiFindTest, CastsAndExactTestsAnswerAsTheLanguageDoes) {
    GameObject* canvas = PixelCanvas();
    std::vector<GameObject*> objects;
    for (int i = 0; i < 3; ++i) {
        RectTransform* r = Box("Box" + std::to_string(i), &canvas->transform(), {0.5f, 0.5f}, {}, {10.f, 10.f});
        GameObject& go = r->gameObject();
        AddProbes(go, std::make_integer_sequence<int, 80>{});
        if (i == 0) go.AddComponent<Image>();
        if (i == 1) go.AddComponent<FilteredImage>();
        if (i == 2) {
            go.AddComponent<Label>();
            go.AddComponent<CanvasGroup>();
            go.AddComponent<Effect>();
        }
        objects.push_back(&go);
    }
    objects.push_back(canvas);

    int graphics = 0, filters = 0, effects = 0, groups = 0;
    // Twice over: the first pass fills the table, the second answers from it where it can.
    for (int pass = 0; pass < 2; ++pass) {
        for (GameObject* go : objects) {
            for (const auto& c : go->components()) {
                Component* p = c.get();
                EXPECT_EQ(UiCast<Graphic>(p), dynamic_cast<Graphic*>(p));
                EXPECT_EQ(UiCast<IRaycastFilter>(p), dynamic_cast<IRaycastFilter*>(p));
                EXPECT_EQ(UiCast<MeshEffect>(p), dynamic_cast<MeshEffect*>(p));
                EXPECT_EQ(UiAs<CanvasGroup>(p), dynamic_cast<CanvasGroup*>(p));
                EXPECT_EQ(UiAs<Canvas>(p), dynamic_cast<Canvas*>(p));
                if (pass == 1) {
                    graphics += UiCast<Graphic>(p) != nullptr;
                    filters += UiCast<IRaycastFilter>(p) != nullptr;
                    effects += UiCast<MeshEffect>(p) != nullptr;
                    groups += UiAs<CanvasGroup>(p) != nullptr;
                }
            }
            EXPECT_EQ(UiFind<Canvas>(*go), go->GetComponent<Canvas>());
            EXPECT_EQ(UiFind<RectTransform>(*go), go->GetComponent<RectTransform>());
            EXPECT_EQ(UiFind<CanvasGroup>(*go), go->GetComponent<CanvasGroup>());
        }
    }
    EXPECT_EQ(graphics, 3);
    EXPECT_EQ(filters, 1);
    EXPECT_EQ(effects, 1);
    EXPECT_EQ(groups, 1);
    EXPECT_EQ(UiCast<Graphic>(nullptr), nullptr);
    EXPECT_EQ(UiAs<Canvas>(nullptr), nullptr);
}

TEST_F(UiFindTest, FindSkipsAComponentBeingDestroyed) {
    GameObject* canvas = PixelCanvas();
    RectTransform* r = Box("Box", &canvas->transform(), {0.5f, 0.5f}, {}, {10.f, 10.f});
    auto* first = r->gameObject().AddComponent<CanvasGroup>();
    auto* second = r->gameObject().AddComponent<CanvasGroup>();
    EXPECT_EQ(UiFind<CanvasGroup>(r->gameObject()), first);
    Destroy(first);
    EXPECT_EQ(UiFind<CanvasGroup>(r->gameObject()), second);
}

}  // namespace
