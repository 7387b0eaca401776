/*
 * Checks what the UI hands over to be drawn, at three depths: the meshes images build, the list of
 * draws the backend got in its last frame, and the pixels of a saved screenshot. The fixture makes
 * a canvas with one pixel to the unit before each test, so positions can be read as screen pixels.
 * A test adds panels and labels, runs a frame and looks its draws up by name; the mesh tests ask
 * the image directly, and the glyph test draws to a surface of its own.
 */
#include "temp_dir.h"
#include "platform/ui/ui_test_fixture.h"

#include "platform/sdl/sdl_render.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A decoded picture as tightly packed rows of four bytes to the pixel, the top row first.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // A pixel at a screen point (y up).
    std::array<int, 3> At(float x, float y) const {
        // Rows count from the top while screen points count from the bottom: in a picture 592
        // high, y 390 is row 201. The point has to lie inside the picture, as the index isn't
        // checked.
        const int px = static_cast<int>(x), py = height - 1 - static_cast<int>(y);
        const uint8_t* p = &rgba[(static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// Gives nothing if the file can't be read or converted, and frees both surfaces on every way out.
std::optional<Png> LoadPng(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.string().c_str());
    if (!loaded) return std::nullopt;
    // Whatever format the file decodes to, this makes the bytes red, green, blue, alpha in memory
    // order, which At relies on.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    // The converted surface is a separate copy, so the first can go now, before the check, and is
    // freed even when the conversion failed.
    SDL_FreeSurface(loaded);
    if (!rgba) return std::nullopt;
    Png png;
    png.width = rgba->w;
    png.height = rgba->h;
    png.rgba.resize(static_cast<size_t>(rgba->w) * static_cast<size_t>(rgba->h) * 4);
    // Goes row by row because a surface's rows may be padded: its pitch can be more than four
    // times the width, and one single copy would then shear the picture.
    for (int y = 0; y < rgba->h; ++y)
        std::memcpy(&png.rgba[static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4],
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch),
                    static_cast<size_t>(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    return png;
}


// The area the triangles of a mesh cover, and their area-weighted centre.
float Area(const UIMesh& m, Vec2* centre = nullptr) {
    float total = 0.f;
    Vec2 sum;
    // An empty mesh gives no area, and one or two indices left over at the end are ignored.
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const Vec2 a = m.vertices[static_cast<size_t>(m.indices[i])].position;
        const Vec2 b = m.vertices[static_cast<size_t>(m.indices[i + 1])].position;
        const Vec2 c = m.vertices[static_cast<size_t>(m.indices[i + 2])].position;
        // The sign of the cross product only tells the winding, so it is dropped. Overlapping
        // triangles count twice, which lets the total expose a shape that covers itself.
        const float area = std::fabs(Vec2::Cross(b - a, c - a)) * 0.5f;
        total += area;
        // A triangle's centre is the mean of its corners. Weighting it by area lets large pieces
        // pull the common centre more, however the mesh is cut up.
        sum += (a + b + c) * (area / 3.f);
    }
    // Without area there is nothing to divide by, so the centre is given as the origin.
    if (centre) *centre = total > 0.f ? sum / total : Vec2{};
    return total;
}

// A triangle with one bad index.
class Wedge : public Graphic {
protected:
    void PopulateMesh(std::vector<UIVertex>& v, std::vector<int>& idx) override {
        const Color32 c = Color32::From(color());
        v = {{{0.f, 0.f}, c, {}}, {{50.f, 0.f}, c, {}}, {{0.f, 50.f}, c, {}}};
        // The second triangle asks for vertex 7 of three, so that a test can see what becomes of
        // it.
        idx = {0, 1, 2, 0, 1, 7};
    }
};

class UiRenderTest : public UiTest {
protected:
    void SetUp() override {
        // The base has to be set up first, since the canvas is made in the UI it prepares.
        UiTest::SetUp();
        canvas = PixelCanvas();
    }
    // The anchor and pivot are the lower-left corner, so `at` is where the panel's lower-left
    // corner lies, measured from that of the parent, or of the canvas when none is given.
    Image* Panel(const std::string& name, Vec2 at, Vec2 size, Color color, Transform* parent = nullptr) {
        auto* image = Box(name, parent ? parent : &canvas->transform(), {0.f, 0.f}, at, size)->gameObject().AddComponent<Image>();
        image->SetColor(color);
        return image;
    }
    GameObject* canvas = nullptr;
};

}  // namespace

TEST_F(UiRenderTest, DrawListHasTheElementsInDrawOrderWithTheirRectsAndText) {
    Image* back = Panel("Back", {100.f, 100.f}, {400.f, 200.f}, Color::White());
    auto* label = Box("Coins", &back->transform(), {0.f, 0.f}, {10.f, 10.f}, {300.f, 60.f})->gameObject().AddComponent<Label>();
    label->SetText("<b>1,250</b>");
    // Made before "Behind" but with the higher order, so creation order alone would give the wrong
    // list. The fixture's canvas falls between the two, and inside it the parent comes before its
    // child.
    GameObject* top = PixelCanvas("Popup", 2);
    Panel("Dim", {0.f, 0.f}, {1280.f, 592.f}, {0.f, 0.f, 0.f, 0.5f}, &top->transform());
    GameObject* low = PixelCanvas("Behind", -4);
    Panel("Sky", {0.f, 0.f}, {50.f, 50.f}, Color::White(), &low->transform());
    Frames(1);

    const auto& ui = Graphics::Backend()->LastUiFrame();
    std::vector<std::string> names;
    for (const UiDraw& d : ui) names.push_back(d.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Sky", "Back", "Coins", "Dim"}));
    const UiDraw* coins = FindDraw("Coins");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->kind, UiDraw::Kind::Text);
    // The tags are gone from the text and show only as bold glyphs, one for each of the five
    // characters.
    EXPECT_EQ(coins->text, "1,250");
    EXPECT_EQ(coins->glyphs.size(), 5u);
    EXPECT_TRUE(coins->glyphs[0].bold);
    EXPECT_EQ(coins->glyphs[0].pixelSize, 32);
    // The rectangle is in screen pixels, not relative to the parent: the panel's 100 plus the
    // label's own 10.
    EXPECT_EQ(coins->rect, Rect(110.f, 110.f, 300.f, 60.f));
    const UiDraw* backDraw = FindDraw("Back");
    EXPECT_EQ(backDraw->rect, Rect(100.f, 100.f, 400.f, 200.f));
    EXPECT_EQ(backDraw->kind, UiDraw::Kind::Mesh);
    EXPECT_EQ(backDraw->vertices.size(), 4u);
}

TEST_F(UiRenderTest, GroupsFadeAndHideWhatIsBelowThem) {
    Image* a = Panel("A", {0.f, 0.f}, {100.f, 100.f}, {1.f, 1.f, 1.f, 0.8f});
    // The groups on the canvas and on the panel multiply: 0.8 * 0.5 * 0.5 = 0.2. Once the inner
    // group ignores its parents, only its own half is left: 0.4.
    auto* group = canvas->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    auto* own = a->gameObject().AddComponent<CanvasGroup>();
    own->alpha = 0.5f;
    Frames(1);
    ASSERT_NE(FindDraw("A"), nullptr);
    EXPECT_NEAR(FindDraw("A")->vertices[0].color.a, 0.8f * 0.25f, 2e-3f);
    own->ignoreParentGroups = true;
    Frames(1);
    EXPECT_NEAR(FindDraw("A")->vertices[0].color.a, 0.8f * 0.5f, 2e-3f);
    own->alpha = 0.f;
    Frames(1);
    // At zero the element is left out of the list altogether, not drawn see-through.
    EXPECT_EQ(FindDraw("A"), nullptr);
    // Each cause of hiding is undone before the next is tried, so that a missing draw can only
    // come from the newest one.
    own->alpha = 1.f;
    a->gameObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(FindDraw("A"), nullptr);
    a->gameObject().SetActive(true);
    canvas->GetComponent<Canvas>()->SetEnabled(false);
    Frames(1);
    EXPECT_EQ(FindDraw("A"), nullptr);
}

TEST_F(UiRenderTest, ScreenshotShowsTheUiOverTheWorld) {
    TempDir dir;
    Image* panel = Panel("Panel", {200.f, 100.f}, {500.f, 300.f}, Color::FromHex("#FFC83D"));
    auto* label = Box("Title", &panel->transform(), {0.f, 0.f}, {20.f, 20.f}, {460.f, 260.f})->gameObject().AddComponent<Label>();
    label->SetFontSize(96.f);
    label->SetBold(true);
    label->SetColor(Color::FromHex("#3B3A4A"));
    label->SetText("WWW");
    Panel("Badge", {900.f, 400.f}, {100.f, 100.f}, Color::FromHex("#3DD6FF"))->SetSprite("circle");
    Frames(1);
    ASSERT_TRUE(Graphics::SaveScreenshot(dir / "ui.png"));
    std::optional<Png> png = LoadPng(dir / "ui.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->At(680.f, 390.f), (std::array<int, 3>{0xFF, 0xC8, 0x3D}));  // panel, right of the text
    EXPECT_EQ(png->At(950.f, 450.f), (std::array<int, 3>{0x3D, 0xD6, 0xFF}));  // the disc's middle
    // The point is 48 pixels from the middle on both axes, about 68 away in a disc of radius 50,
    // though still within its 100-pixel box.
    EXPECT_NE(png->At(902.f, 402.f), (std::array<int, 3>{0x3D, 0xD6, 0xFF}));  // outside the disc, in its box
    EXPECT_NE(png->At(100.f, 50.f), (std::array<int, 3>{0xFF, 0xC8, 0x3D}));   // the world's background

    // The glyphs: some pixels inside the text's bounds are the text colour, not the panel's.
    const Rect b = label->textBounds();
    // The text's bounds are relative to the label's Transform. Adding its position gives screen
    // points, which works without scaling because a unit is a pixel here.
    const Vec2 origin = label->transform().position();
    int dark = 0;
    for (float y = b.yMin(); y < b.yMax(); y += 2.f)
        for (float x = b.xMin(); x < b.xMax(); x += 2.f) {
            const auto p = png->At(origin.x + x, origin.y + y);
            // Both red and green have to be low: the panel has them at FF and C8, the text at 3B
            // and 3A. Blue is no help, as it is low in the panel too.
            if (p[0] < 0x80 && p[1] < 0x80) ++dark;
        }
    // Only every second pixel on each axis is looked at, so this stands for roughly 800 dark
    // pixels, far more than stray edges would give.
    EXPECT_GT(dark, 200);
}

TEST_F(UiRenderTest, GlyphTexturesStayBoundedWhileTextChangesEveryFrame) {
    auto surface = SdlCanvas::Create(640, 296);
    ASSERT_TRUE(surface);
    auto* label = Box("Score", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, {600.f, 200.f})->gameObject().AddComponent<Label>();
    std::vector<UiDraw> ui;
    size_t peak = 0;
    for (int frame = 0; frame < 400; ++frame) {
        label->SetText(std::to_string(frame * 7919) + " m");
        // The scales grow from 0.5 to 1.99 across and from 1 to 2.49 up over 150 frames, then
        // start again, so the same digits are asked for at ever new sizes.
        label->transform().SetLocalScale({0.5f + 0.01f * static_cast<float>(frame % 150), 1.f + 0.01f * static_cast<float>(frame % 150)});
        UiPass::Collect(ui);
        surface->Draw(CameraView{}, {}, ui);
        // The highest count of the run is kept, as a look at the end could miss a moment when the
        // cache went over its limit.
        peak = std::max(peak, surface->drawer().GlyphTextureCount());
    }
    EXPECT_GT(peak, 100u);  // sizes change every frame, so glyphs are made again and again
    EXPECT_LE(peak, SdlSpriteDrawer::kGlyphCacheCapacity);
    // The same text again makes nothing new.
    const size_t before = surface->drawer().GlyphTextureCount();
    // Draws the very list of the last frame again, so its glyphs should all be found where they
    // were.
    surface->Draw(CameraView{}, {}, ui);
    EXPECT_EQ(surface->drawer().GlyphTextureCount(), before);
}

TEST_F(UiRenderTest, FillAmountCutsTheImage) {
    struct Case {
        FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        float area;    // share of the rectangle
        // A zero means centred on that axis. The exact place isn't given, only the side.
        Vec2 centre;   // where the filled part's centre lies, relative to the rectangle's centre (signs)
    };
    // Radial360 from origin 0 starts at the bottom middle, and clockwise from there leads left, so
    // a quarter fills the lower-left. Origin 2 starts at the top: an eighth clockwise is the
    // triangle between the top middle and the top-right corner, centred up and to the right.
    // Radial90 turns about the lower-left corner, and half of it clockwise is the triangle above
    // the diagonal.
    const Case cases[] = {
        {FillMethod::Horizontal, 0, true, 0.5f, 0.5f, {-1.f, 0.f}},
        {FillMethod::Horizontal, 1, true, 0.25f, 0.25f, {1.f, 0.f}},
        {FillMethod::Vertical, 1, true, 0.5f, 0.5f, {0.f, 1.f}},
        {FillMethod::Radial360, 0, true, 0.25f, 0.25f, {-1.f, -1.f}},
        {FillMethod::Radial360, 0, false, 0.25f, 0.25f, {1.f, -1.f}},
        {FillMethod::Radial360, 2, true, 0.125f, 0.125f, {1.f, 1.f}},
        {FillMethod::Radial360, 0, true, 0.75f, 0.75f, {-1.f, 1.f}},
        {FillMethod::Radial360, 1, true, 1.f, 1.f, {0.f, 0.f}},
        {FillMethod::Radial180, 0, true, 0.5f, 0.5f, {-1.f, 0.f}},
        {FillMethod::Radial90, 0, true, 0.5f, 0.5f, {-1.f, 1.f}},
        {FillMethod::Radial90, 0, false, 0.5f, 0.5f, {1.f, -1.f}},
        {FillMethod::Radial360, 0, true, 0.f, 0.f, {0.f, 0.f}},
    };
    Image* image = Panel("Ring", {100.f, 100.f}, {200.f, 200.f}, Color::White());
    image->SetType(ImageType::Filled);
    const Rect r = image->rectTransform()->rect();
    int index = 0;
    for (const Case& c : cases) {
        const std::string what = "case " + std::to_string(index++);
        // The same image takes every row, so all four settings are written each time. The mesh
        // asked for next has to reflect them with no frame in between.
        image->SetFillMethod(c.method);
        image->SetFillOrigin(c.origin);
        image->SetFillClockwise(c.clockwise);
        image->SetFillAmount(c.amount);
        Vec2 centre;
        const float area = Area(image->mesh(), &centre);
        EXPECT_NEAR(area / (r.width * r.height), c.area, 1e-4f) << what;
        // An empty fill has no centre to compare; the area check above is all that applies to it.
        if (area <= 0.f) continue;
        const Vec2 d = centre - r.center();
        for (int axis = 0; axis < 2; ++axis) {
            const float v = axis == 0 ? d.x : d.y;
            const float sign = axis == 0 ? c.centre.x : c.centre.y;
            // The rectangle is 200 units across, so a centre on the stated side is tens of units
            // off the middle; more than 1 rules out mere rounding.
            if (sign == 0.f) EXPECT_NEAR(v, 0.f, 1e-2f) << what;
            else EXPECT_GT(v * sign, 1.f) << what;
        }
        // Texture coordinates follow positions: the left edge samples u = 0, the top v = 0.
        for (const UIVertex& v : image->mesh().vertices) {
            EXPECT_NEAR(v.uv.x, (v.position.x - r.xMin()) / r.width, 1e-4f) << what;
            // Turned over because positions grow upwards and texture rows downwards: a vertex
            // halfway up samples v = 0.5, one at the bottom v = 1.
            EXPECT_NEAR(v.uv.y, 1.f - (v.position.y - r.yMin()) / r.height, 1e-4f) << what;
        }
    }
}

TEST_F(UiRenderTest, SlicedImagesKeepTheirBordersAndAspectCanBeKept) {
    Image* image = Panel("Card", {0.f, 0.f}, {600.f, 400.f}, Color::White());
    // Puts the mesh's origin in the middle, so the 600 x 400 card runs from (-300, -200) to (300,
    // 200).
    image->rectTransform()->SetPivot({0.5f, 0.5f});
    image->SetSprite("ui/rounded_panel");  // 256 x 168 pixels, 100 per unit
    image->SetType(ImageType::Sliced);
    // The last value is the top border, as the corner cells below show: 30 high at the bottom, 40
    // at the top.
    image->SetBorder({30.f, 30.f, 30.f, 40.f});
    const UIMesh& sliced = image->mesh();
    // Nine cells of four vertices each, with none shared. Cells start at multiples of four, and in
    // each the first vertex is the lower-left and the third the upper-right.
    ASSERT_EQ(sliced.vertices.size(), 36u);
    // The lower-left corner cell: 30 x 30 canvas units, the sprite's corner texels.
    EXPECT_EQ(sliced.vertices[0].position, Vec2(-300.f, -200.f));
    EXPECT_EQ(sliced.vertices[2].position, Vec2(-270.f, -170.f));
    // One border unit takes one pixel of the sprite, so the corner keeps its look however large
    // the card is.
    EXPECT_NEAR(sliced.vertices[2].uv.x, 30.f / 256.f, 1e-5f);
    EXPECT_NEAR(sliced.vertices[2].uv.y, 1.f - 30.f / 168.f, 1e-5f);
    // The top-right cell is 30 x 40.
    EXPECT_EQ(sliced.vertices[32].position, Vec2(270.f, 160.f));
    EXPECT_EQ(sliced.vertices[34].position, Vec2(300.f, 200.f));
    image->SetFillCenter(false);
    // Only the middle cell's four vertices go; the eight cells of the frame stay.
    EXPECT_EQ(image->mesh().vertices.size(), 32u);

    image->SetType(ImageType::Simple);
    image->SetPreserveAspect(true);
    const UIMesh& fitted = image->mesh();
    // Wider than 600 x 400: the full width, the height cut to the sprite's aspect, centred.
    EXPECT_NEAR(fitted.vertices[2].position.x - fitted.vertices[0].position.x, 600.f, 1e-3f);
    // That is 393.75, just under the 400 there is. Fitting the height instead would take a width
    // of about 610, more than the card has.
    EXPECT_NEAR(fitted.vertices[2].position.y - fitted.vertices[0].position.y, 600.f * 168.f / 256.f, 1e-3f);
    EXPECT_NEAR(fitted.vertices[0].position.y + fitted.vertices[2].position.y, 0.f, 1e-3f);
    image->SetNativeSize();
    // One unit for each sprite pixel; the sprite's 100 pixels to the unit play no part on a
    // canvas.
    EXPECT_EQ(image->rectTransform()->rect().size(), Vec2(256.f, 168.f));
}

TEST_F(UiRenderTest, CustomGraphicsDrawTheirOwnTriangles) {
    auto* wedge = Box("Wedge", &canvas->transform(), {0.f, 0.f}, {100.f, 100.f}, {50.f, 50.f})->gameObject().AddComponent<Wedge>();
    wedge->SetColor(Color::FromHex("#FF0000"));
    // The wedge's own corner (0, 0) then falls on the box's lower-left at (100, 100), and its
    // vertices reach the list as screen points.
    wedge->rectTransform()->SetPivot({0.f, 0.f});
    Frames(1);
    const UiDraw* d = FindDraw("Wedge");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->indices, (std::vector<int>{0, 1, 2}));  // the triangle past the vertices is dropped
    EXPECT_EQ(d->vertices[1].position, Vec2(150.f, 100.f));
    EXPECT_EQ(d->vertices[2].position, Vec2(100.f, 150.f));
    EXPECT_EQ(d->sprite, nullptr);
}

TEST_F(UiRenderTest, WorldSpaceCanvasesGoThroughTheCamera) {
    GameObject* cam = CreateGameObject("Camera");
    cam->AddComponent<Camera>()->orthographicSize = 5.f;  // 592 px show 10 units: 59.2 px per unit
    GameObject* world = UI::CreateObject("Sign");
    auto* c = world->AddComponent<Canvas>();
    c->renderMode = CanvasRenderMode::WorldSpace;
    // Four units wide and centred at x 1, the sign spans -1..3 in the world. World 0 is the middle
    // of the screen, x 640, so it runs from 580.8 to 817.6 pixels.
    world->GetComponent<RectTransform>()->SetSizeDelta({4.f, 2.f});
    world->transform().SetPosition({1.f, 0.f});
    world->AddComponent<Image>();
    world->AddComponent<GraphicRaycaster>();
    Frames(1);
    const UiDraw* d = FindDraw("Sign");
    ASSERT_NE(d, nullptr);
    EXPECT_NEAR(d->rect.xMin(), 640.f - 59.2f, 1e-2f);
    EXPECT_NEAR(d->rect.xMax(), 640.f + 3.f * 59.2f, 1e-2f);
    EXPECT_NEAR(d->rect.center().y, 296.f, 1e-2f);
    EXPECT_TRUE(UI::RectangleContainsScreenPoint(*world->GetComponent<RectTransform>(), {700.f, 300.f}));
    // x 560 is left of that edge at 580.8, while 700 lies well inside. No camera is passed, yet
    // the point has to be mapped through the one in the scene.
    EXPECT_FALSE(UI::RectangleContainsScreenPoint(*world->GetComponent<RectTransform>(), {560.f, 300.f}));
    const Vec2 s = UI::WorldToScreenPoint(cam->GetComponent<Camera>(), {0.f, 1.f});
    EXPECT_NEAR(s.x, 640.f, 1e-3f);
    EXPECT_NEAR(s.y, 296.f + 59.2f, 1e-3f);
}

TEST_F(UiRenderTest, TheDrawListIsRewrittenInPlaceAsElementsComeAndGo) {
    Image* a = Panel("A", {0.f, 0.f}, {100.f, 50.f}, Color::White());
    auto* label = Box("Score", &canvas->transform(), {0.f, 0.f}, {0.f, 100.f}, {300.f, 60.f})->gameObject().AddComponent<Label>();
    label->SetText("120 m");
    Image* b = Panel("B", {200.f, 0.f}, {40.f, 40.f}, Color::White());
    // Reads the backend's list anew at every call, so it tells of the latest frame run.
    auto names = [] {
        std::vector<std::string> out;
        for (const UiDraw& d : Graphics::Backend()->LastUiFrame()) out.push_back(d.name);
        return out;
    };
    Frames(1);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "Score", "B"}));
    // Fewer elements: the list shrinks; what a text draw held is not left on a mesh draw.
    label->gameObject().SetActive(false);
    Frames(1);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    // B now stands second, where the label's text draw was a frame ago, so leftover glyphs or text
    // would turn up here. Draws are looked up again after each frame, since the list is rewritten.
    const UiDraw* bDraw = FindDraw("B");
    ASSERT_NE(bDraw, nullptr);
    EXPECT_EQ(bDraw->kind, UiDraw::Kind::Mesh);
    EXPECT_TRUE(bDraw->glyphs.empty());
    EXPECT_TRUE(bDraw->text.empty());
    EXPECT_EQ(bDraw->rect, Rect(200.f, 0.f, 40.f, 40.f));
    // Back again, with new text and a moved panel: every field is this frame's.
    label->SetText("7 m");
    label->gameObject().SetActive(true);
    a->rectTransform()->SetSizeDelta({80.f, 30.f});
    Frames(1);
    ASSERT_EQ(names(), (std::vector<std::string>{"A", "Score", "B"}));
    // The text changed while the label was hidden, so the draw must not bring back the old one.
    EXPECT_EQ(FindDraw("Score")->text, "7 m");
    EXPECT_FALSE(FindDraw("Score")->glyphs.empty());
    EXPECT_EQ(FindDraw("A")->rect, Rect(0.f, 0.f, 80.f, 30.f));
    // Still one plain rectangle of two triangles after the resize.
    EXPECT_EQ(FindDraw("A")->indices.size(), 6u);
    b->gameObject().SetActive(false);
    Frames(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Score"}));
}
