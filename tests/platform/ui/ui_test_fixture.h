#pragma once
// A fresh engine world with a headless 1280x592 screen, the sprite library and an idle pointer.
#include "engine_fixture.h"
#include "platform/ui/pointer.h"
#include "platform/render.h"
#include "platform/ui/ui.h"

#include <string>

class UiTest : public EngineTest {
protected:
    static void SetUpTestSuite() { Graphics::Init(MakeHeadlessRenderer(1280, 592)); }
    static void TearDownTestSuite() { Graphics::Shutdown(); }

    void SetUp() override {
        EngineTest::SetUp();
        Graphics::Backend()->SetScreenSize(1280, 592);
        Pointer::Reset();
        Screen::ResetSafeArea();
        Screen::SetDpi(0.f);
    }
    void TearDown() override {
        EngineTest::TearDown();
        Pointer::Reset();
    }

    static void Resize(int w, int h) { Graphics::Backend()->SetScreenSize(w, h); }

    // A canvas at scale 1 whatever the screen (constant pixel size), with a raycaster.
    static GameObject* PixelCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
        GameObject* c = UI::CreateCanvas(name, sortingOrder);
        c->GetComponent<CanvasScaler>()->uiScaleMode = CanvasScaler::ScaleMode::ConstantPixelSize;
        Canvas::ForceUpdateCanvases();
        return c;
    }

    // A UI object under `parent`, pinned at a point of the parent (anchors and pivot `anchor`).
    static RectTransform* Box(const std::string& name, Transform* parent, Vec2 anchor, Vec2 position, Vec2 size) {
        GameObject* go = UI::CreateObject(name, parent);
        RectTransform* r = go->GetComponent<RectTransform>();
        r->SetAnchors(anchor, anchor);
        r->SetPivot(anchor);
        r->SetSizeDelta(size);
        r->SetAnchoredPosition(position);
        return r;
    }

    static const UiDraw* FindDraw(const std::string& name) {
        for (const UiDraw& d : Graphics::Backend()->LastUiFrame())
            if (d.name == name) return &d;
        return nullptr;
    }
};
