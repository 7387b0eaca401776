/*
 * Loads a scene whose panel is switched off and checks that the first meshes built for its label
 * and image allocate nothing. The test reaches both graphics by path while the panel is still
 * inactive, then builds a second label elsewhere so that the shared glyph cache is already filled.
 * Only after that does it read the allocation counter, build the panel's own meshes and compare.
 */
#include "platform/ui/ui_test_fixture.h"

#include "alloc_count.h"
#include "platform/assets.h"
#include "platform/register_platform_types.h"
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <string>

namespace {

// A canvas whose end panel starts switched off, as the panels shown at the end of a round do.
nlohmann::json PanelScene() {
    // Only Panel carries the inactive flag; Title and Dial are off because their parent is.
    return nlohmann::json::parse(R"({"objects": [
        {"id": 1, "name": "Canvas", "components": [{"type": "RectTransform", "sizeDelta": [1280, 592]}, {"type": "Canvas"}]},
        {"id": 2, "name": "Panel", "parent": 1, "active": false, "components": [{"type": "RectTransform", "sizeDelta": [600, 300]}]},
        {"id": 3, "name": "Title", "parent": 2, "components": [{"type": "RectTransform", "sizeDelta": [600, 80]},
            {"type": "Label", "text": "Ready", "fontSize": 40, "outlineWidth": 2}]},
        {"id": 4, "name": "Dial", "parent": 2, "components": [{"type": "RectTransform", "sizeDelta": [80, 80]},
            {"type": "Image", "imageType": "Filled", "fillMethod": "Radial360", "fillAmount": 0.6}]}
    ]})");
}

class UiReserveTest : public UiTest {};

TEST_F(UiReserveTest, GraphicsOfAnInactivePanelHaveTheirRoomFromTheirScenesLoad) {
    RegisterPlatformTypes();
    Assets::AddScene("Panels", PanelScene());
    Assets::InstallSceneSource();
    Scene* scene = Scenes::LoadSceneNow("Panels");
    ASSERT_NE(scene, nullptr);
    GameObject* canvas = FindGameObject("Canvas");
    ASSERT_NE(canvas, nullptr);
    Transform* titleAt = canvas->transform().Find("Panel/Title");
    Transform* dialAt = canvas->transform().Find("Panel/Dial");
    ASSERT_NE(titleAt, nullptr);
    ASSERT_NE(dialAt, nullptr);
    GameObject* title = &titleAt->gameObject();
    GameObject* dial = &dialAt->gameObject();
    auto* label = title->GetComponent<Label>();
    auto* image = dial->GetComponent<Image>();
    ASSERT_NE(label, nullptr);
    ASSERT_NE(image, nullptr);
    // Guards the premise: with an active title the count below would say nothing about hidden
    // panels.
    ASSERT_FALSE(title->activeInHierarchy());

    // The glyphs' measures are cached once per process, wherever they were first needed.
    const std::string shown = "Level 12 complete";
    // Same text and font size as the title, on a separate canvas, so no glyph is new later; the
    // discarded mesh() result is wanted for its caching.
    RectTransform* warm = Box("Warm", &PixelCanvas("Other")->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {600.f, 80.f});
    auto* warmLabel = warm->gameObject().AddComponent<Label>();
    warmLabel->SetFontSize(40.f);
    warmLabel->SetText(shown);
    warmLabel->mesh();

    std::string text = shown;  // made before counting
    const long before = TestAllocations();
    // Moved, since copying these 17 characters could itself take heap memory and be counted.
    label->SetText(std::move(text));
    const size_t quads = label->mesh().glyphs.size();
    image->mesh();
    EXPECT_EQ(TestAllocations() - before, 0) << "the panel's first meshes fit the room kept at load";
    EXPECT_GT(quads, 0u);
    EXPECT_GT(image->mesh().vertices.size(), 4u) << "a radial fill takes more than a quad";
}

}  // namespace
