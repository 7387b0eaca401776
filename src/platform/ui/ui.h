#pragma once
// The UI toolkit: canvases over the screen scaled from a reference resolution, rectangle layout
// (anchors, pivot, size), canvas groups, graphics (image, raw image, rich-text label, custom
// meshes) with mesh effects, the event system (pointer callbacks, raycasts against graphics),
// buttons and sliders. Drawn over the world by the render backend's UI pass. One header per
// part; this one brings them all.
//
//   GameObject* canvas = UI::CreateCanvas("HUD");
//   GameObject* go = UI::CreateObject("Fire", &canvas->transform());
//   auto* rt = go->GetComponent<RectTransform>();
//   rt->SetAnchors({1, 0}, {1, 0});  rt->SetSizeDelta({128, 128});  rt->SetAnchoredPosition({-100, 100});
//   go->AddComponent<Image>()->SetSprite("circle");
//   _onFire = go->AddComponent<Button>()->onClick.Subscribe([this] { Fire(); });
#include "platform/event.h"
#include "platform/base/maths.h"
#include "platform/object.h"
#include "platform/persistent_call.h"
#include "platform/render_backend.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/pointer.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_helpers.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
