/*
 * Checks how text is measured, wrapped, styled, aligned and turned into quads, by comparing a
 * label's results with font metrics, hand-worked coordinates and other labels. Each test gets a
 * new canvas, builds labels under it, changes them through setters and reads bounds, characters or
 * mesh straight back, with no layout call in between, so every read has to reflect the latest
 * setters. Many expectations count quads: an inked character gives one quad of four vertices, and
 * outline or shadow quads come before the faces. The last two tests turn to the font's glyph
 * measures, first for heap use and then for repeatability.
 */
#include "platform/ui/ui_test_fixture.h"

#include "alloc_count.h"
#include "platform/ui/ui_font.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

class UiTextTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        canvas = PixelCanvas();
    }
    // The rectangle is centred on its own origin, so its edges lie at plus and minus half the
    // size: 1000 by 100 spans -500 to 500 and -50 to 50. The expected positions in the tests are
    // worked out from this.
    Label* MakeLabel(const std::string& text, Vec2 size, float fontSize = 32.f) {
        RectTransform* r = Box("Label", &canvas->transform(), {0.5f, 0.5f}, {0.f, 0.f}, size);
        auto* l = r->gameObject().AddComponent<Label>();
        l->SetFontSize(fontSize);
        l->SetText(text);
        return l;
    }
    // Widens one byte to one code point, which is right for ASCII only; a multi-byte UTF-8
    // character would come out as several wrong code points.
    static std::u32string U(const char* s) {
        std::u32string out;
        for (; *s; ++s) out += static_cast<char32_t>(*s);
        return out;
    }
    // Null until SetUp has run. MakeLabel dereferences it, so labels can be made only from a test
    // body or later in SetUp.
    GameObject* canvas = nullptr;
};

// Makes every vertex that has the mesh's last colour red (the face of a text), leaving the rest.
class FaceTint : public MeshEffect {
public:
    // The last vertex belongs to a face because shadow quads are put in front of the faces. Alpha
    // is left out of the match and kept as it was, so a shadow with the same red, green and blue
    // as the face would be tinted too.
    void ModifyMesh(UIMesh& mesh) override {
        // Calling back() on an empty vector is undefined, and a label without inked characters can
        // have an empty mesh.
        if (mesh.vertices.empty()) return;
        const Color32 key = mesh.vertices.back().color;
        for (UIVertex& v : mesh.vertices)
            if (v.color.r == key.r && v.color.g == key.g && v.color.b == key.b) v.color = {255, 0, 0, v.color.a};
    }
};

}  // namespace

TEST_F(UiTextTest, FontMeasuresWithoutADisplay) {
    const UiFontMetrics m = UiFont::Metrics(false, 32.f);
    EXPECT_GT(m.ascent, 20.f);
    // Descent is measured downwards from the baseline as a negative number, so a line's full
    // height is ascent minus descent.
    EXPECT_LT(m.descent, -4.f);
    EXPECT_GE(m.lineSkip, m.ascent - m.descent);
    const UiGlyphMetrics w = UiFont::Glyph(false, 32.f, U'W');
    const UiGlyphMetrics i = UiFont::Glyph(false, 32.f, U'i');
    EXPECT_GT(w.advance, i.advance);
    EXPECT_TRUE(w.hasInk);
    EXPECT_FALSE(UiFont::Glyph(false, 32.f, U' ').hasInk);
    // The one percent of slack lets a bold face have the same advance as the regular one; it just
    // must not be clearly narrower.
    EXPECT_GT(UiFont::Glyph(true, 32.f, U'W').advance, w.advance * 0.99f);
    // A fractional size scales the nearest whole size.
    EXPECT_NEAR(UiFont::Glyph(false, 16.f, U'W').advance * 2.f, UiFont::Glyph(false, 32.f, U'W').advance, 2.f);
}

TEST_F(UiTextTest, BoundsGrowWithTheText) {
    Label* l = MakeLabel("1", {1000.f, 100.f});
    l->SetWordWrap(false);
    // Starting from zero makes the first pass check that even a single digit has a positive width.
    float previous = 0.f;
    for (const char* text : {"1", "12", "1234", "12345678"}) {
        l->SetText(text);
        EXPECT_GT(l->preferredWidth(), previous) << text;
        EXPECT_NEAR(l->textBounds().width, l->preferredWidth(), 1e-3f) << text;
        previous = l->preferredWidth();
    }
    const UiFontMetrics m = UiFont::Metrics(false, 32.f);
    // A single line takes ascent minus descent; the line skip counts only from one line to the
    // next.
    EXPECT_NEAR(l->preferredHeight(), m.ascent - m.descent, 1e-3f);
    EXPECT_EQ(l->lineCount(), 1);
    // Upper-left alignment: the text starts at the rectangle's left edge, its top at the top edge.
    EXPECT_NEAR(l->textBounds().xMin(), -500.f, 1e-3f);
    EXPECT_NEAR(l->textBounds().yMax(), 50.f, 1e-3f);
}

TEST_F(UiTextTest, WrapsAtTheWidthAndBreaksLines) {
    Label* l = MakeLabel("the south pole antarctica and the moon", {200.f, 100.f});
    const float width = l->rectTransform()->rect().width;
    ASSERT_GT(l->lineCount(), 2);
    // Only inked characters are held to the right edge, so a space ending a line may hang past it.
    // The 2 px of slack leaves room for ink that reaches beyond a glyph's advance.
    for (const LabelCharacter& c : l->characters())
        if (c.hasInk) {
            EXPECT_LE(c.box.xMax(), l->rectTransform()->rect().xMax() + 2.f) << static_cast<char>(c.character);
        }
    EXPECT_LE(l->textBounds().width, width + 1e-3f);
    EXPECT_GT(l->preferredWidth(), width);  // the unwrapped width
    const UiFontMetrics m = UiFont::Metrics(false, 32.f);
    // Unlike the preferred width, the preferred height follows the wrapped lines: three lines give
    // two line skips plus one ascent minus descent.
    EXPECT_NEAR(l->preferredHeight(), (l->lineCount() - 1) * m.lineSkip + m.ascent - m.descent, 1e-2f);
    // Words stay whole: every line break falls after a space.
    const auto& chars = l->characters();
    // The space at a break stays in the character list as the last character of its line, so the
    // character before each line change can be tested.
    for (size_t i = 1; i < chars.size(); ++i)
        if (chars[i].line != chars[i - 1].line) {
            EXPECT_EQ(chars[i - 1].character, U' ') << i;
        }

    l->SetWordWrap(false);
    EXPECT_EQ(l->lineCount(), 1);
    EXPECT_GT(l->textBounds().width, width);

    l->SetWordWrap(true);
    l->SetText("antidisestablishment");  // one word wider than the box breaks inside
    EXPECT_GT(l->lineCount(), 1);
    // The second newline ends an empty line, which still counts: "a", nothing, "b".
    l->SetText("a\n\nb");
    EXPECT_EQ(l->lineCount(), 3);

    const Vec2 pref = l->GetPreferredValues("one two three four five six", 150.f);
    EXPECT_LE(pref.x, 150.f);
    // More than two line skips means at least three lines. Two lines would need one skip plus
    // ascent minus descent, and the line skip is at least as large as that second part.
    EXPECT_GT(pref.y, 2.f * m.lineSkip);
}

TEST_F(UiTextTest, RichTextTagsStyleTheTextAndAreNotShown) {
    Label* l = MakeLabel("<b>Gold</b> <color=#FFC83D>100</color>", {600.f, 100.f});
    EXPECT_EQ(l->parsedText(), U("Gold 100"));
    // Tags take no place in the character list: four letters, a space and three digits make 8.
    EXPECT_EQ(l->characterCount(), 8);
    const UIMesh& mesh = l->mesh();
    ASSERT_EQ(mesh.glyphs.size(), 7u);  // the space has no quad
    EXPECT_TRUE(mesh.glyphs[0].bold);
    // Quad indices skip the space, so quad 4 is the "1", the first character after the closing
    // bold tag.
    EXPECT_FALSE(mesh.glyphs[4].bold);
    EXPECT_EQ(mesh.vertices[0].color, (Color32{255, 255, 255, 255}));
    // Quad 4 starts at vertex 16. The hex pairs FF, C8 and 3D are 255, 200 and 61.
    EXPECT_EQ(mesh.vertices[4 * 4].color, (Color32{255, 200, 61, 255}));

    // Bold is wider; a size tag makes bigger glyphs.
    Label* plain = MakeLabel("Gold", {600.f, 100.f});
    Label* bold = MakeLabel("<b>Gold</b>", {600.f, 100.f});
    EXPECT_GT(bold->preferredWidth(), plain->preferredWidth());
    // With the label at 32, the three letters are laid out at 32, 64 and 16. The percentage is
    // taken from the label's size, as the earlier size tag has already closed.
    Label* sized = MakeLabel("a<size=64>a</size><size=50%>a</size>", {600.f, 200.f});
    const auto& chars = sized->characters();
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_NEAR(chars[1].box.height, 2.f * chars[0].box.height, 2.f);
    EXPECT_NEAR(chars[2].box.height, 0.5f * chars[0].box.height, 2.f);

    struct Case {
        const char* source;
        const char* shown;
    };
    // Text in angle brackets that cannot be read as a tag stays visible as typed. Tag names match
    // in either case, a line break tag becomes a newline, and a tag left open is no error.
    const Case cases[] = {
        {"<i>x</i>", "<i>x</i>"},                  // a tag it does not know
        {"<color=nothing>x", "<color=nothing>x"},  // a colour it cannot read
        {"<size=0>x", "<size=0>x"},
        {"a<br>b", "a\nb"},
        {"</b>x", "x"},                            // a stray closing tag is dropped
        {"<COLOR=red>x</COLOR>", "x"},
        {"a < b > c", "a < b > c"},
    };
    for (const Case& c : cases) {
        l->SetText(c.source);
        EXPECT_EQ(l->parsedText(), U(c.shown)) << c.source;
    }
    l->SetRichText(false);
    l->SetText("<b>x</b>");
    // With rich text off the tags count as plain characters: three, one and four.
    EXPECT_EQ(l->characterCount(), 8);
}

TEST_F(UiTextTest, AlignmentPlacesTheBlockInTheRectangle) {
    Label* l = MakeLabel("AUTO", {400.f, 200.f});
    l->SetAlignment(TextAnchor::MiddleCenter);
    Rect b = l->textBounds();
    EXPECT_NEAR(b.center().x, 0.f, 1e-3f);
    EXPECT_NEAR(b.center().y, 0.f, 1e-3f);
    l->SetAlignment(TextAnchor::LowerRight);
    b = l->textBounds();
    EXPECT_NEAR(b.xMax(), 200.f, 1e-3f);
    EXPECT_NEAR(b.yMin(), -100.f, 1e-3f);
    l->SetText("");
    EXPECT_EQ(l->lineCount(), 0);
    // Empty text still has a position: a rectangle of zero size at the corner the alignment points
    // to, here the lower right one.
    EXPECT_EQ(l->textBounds(), Rect(200.f, -100.f, 0.f, 0.f));
}

TEST_F(UiTextTest, VisibleCharacterLimitKeepsTheLayout) {
    Label* l = MakeLabel("<b>nebraska</b> usa", {600.f, 100.f});
    // The boxes are copied, so they keep the values from before the limit changes.
    const Rect first = l->characters()[0].box;
    const Rect last = l->characters()[11].box;
    // "nebraska usa" has 12 characters, indices 0 to 11, and the space gives no quad.
    EXPECT_EQ(l->mesh().glyphs.size(), 11u);
    l->SetMaxVisibleCharacters(3);
    EXPECT_EQ(l->mesh().glyphs.size(), 3u);
    EXPECT_EQ(l->characters()[0].box, first);
    EXPECT_EQ(l->characters()[11].box, last);
    // Two quads of four vertices come before the third character. A character with no quad in the
    // mesh, as the fourth is now, has -1.
    EXPECT_EQ(l->characters()[2].firstVertex, 8);
    EXPECT_EQ(l->characters()[3].firstVertex, -1);
    l->SetMaxVisibleCharacters(0);
    // Zero hides the whole text; it does not stand for "no limit".
    EXPECT_TRUE(l->mesh().vertices.empty());
}

TEST_F(UiTextTest, OutlineQuadsGoUnderTheFaces) {
    Label* l = MakeLabel("42", {300.f, 100.f});
    l->SetBold(true);
    l->SetOutline(2.f, Color{0.1f, 0.1f, 0.2f, 1.f});
    const UIMesh& mesh = l->mesh();
    ASSERT_EQ(mesh.glyphs.size(), 4u);
    // Both outline quads come first and both faces after them, so vertices 0 to 7 are outline and
    // 8 to 15 are face. The same corner of the same character is therefore 8 vertices apart.
    EXPECT_EQ(mesh.glyphs[0].outline, 2.f);
    EXPECT_EQ(mesh.glyphs[2].outline, 0.f);
    EXPECT_EQ(mesh.vertices[0].color, Color32::From({0.1f, 0.1f, 0.2f, 1.f}));
    // The outline quad of '4' is the face quad grown by the outline on each side.
    EXPECT_NEAR(mesh.vertices[0].position.x, mesh.vertices[8].position.x - 2.f, 1e-4f);
    EXPECT_NEAR(mesh.vertices[2].position.y, mesh.vertices[10].position.y + 2.f, 1e-4f);
}

TEST_F(UiTextTest, MeshEffectsRunInComponentOrder) {
    Label* l = MakeLabel("Hi", {300.f, 100.f});
    auto* shadow = l->gameObject().AddComponent<Shadow>();
    shadow->effectColor = {0.f, 0.f, 0.f, 0.5f};
    shadow->effectDistance = {3.f, -3.f};
    // Added after the shadow, so the mesh it receives ends with white face vertices and the black
    // shadow vertices do not match its key.
    l->gameObject().AddComponent<FaceTint>();
    const UIMesh& mesh = l->mesh();
    ASSERT_EQ(mesh.glyphs.size(), 4u);  // two shadow quads, then the two faces
    EXPECT_EQ(mesh.vertices.size(), 16u);
    // Half alpha is 127.5 of 255 and rounds up to 128.
    EXPECT_EQ(mesh.vertices[0].color, (Color32{0, 0, 0, 128}));
    EXPECT_EQ(mesh.vertices[8].color, (Color32{255, 0, 0, 255}));
    EXPECT_NEAR(mesh.vertices[0].position.x, mesh.vertices[8].position.x + 3.f, 1e-4f);
    shadow->SetEnabled(false);
    // Disabling the effect is enough to change the next mesh read: only the two faces remain.
    EXPECT_EQ(l->mesh().vertices.size(), 8u);
}

// A label laid out again after a change must look exactly like a new label with the final state:
// nothing of the previous text (longer, wrapped, styled, in other lines) may linger.
TEST_F(UiTextTest, RelayoutAfterAChangeMatchesAFreshLabel) {
    struct Case {
        const char* before;
        const char* after;
        bool wrap;
    };
    const Case cases[] = {
        {"the south pole antarctica and the moon", "ok", true},
        {"ok", "the south pole antarctica and the moon", true},
        {"<b>Gold</b> <color=#FFC83D>100</color> and more", "plain 7", true},
        {"plain", "<size=150%>big</size> <color=red>red</color><br>next", false},
        {"a\n\nb\nc", "", true},
        {"", "one two three four five", false},
    };
    for (const Case& c : cases) {
        Label* reused = MakeLabel(c.before, {200.f, 100.f});
        // The first layout uses the opposite wrap setting, and reading the mesh forces it to be
        // built. Without that read the setters could replace the first state before anything had
        // been laid out, leaving nothing to linger.
        reused->SetWordWrap(!c.wrap);
        (void)reused->mesh();
        reused->SetWordWrap(c.wrap);
        reused->SetText(c.after);
        Label* fresh = MakeLabel(c.after, {200.f, 100.f});
        fresh->SetWordWrap(c.wrap);
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        EXPECT_EQ(reused->parsedText(), fresh->parsedText());
        EXPECT_EQ(reused->lineCount(), fresh->lineCount());
        EXPECT_FLOAT_EQ(reused->preferredWidth(), fresh->preferredWidth());
        EXPECT_FLOAT_EQ(reused->preferredHeight(), fresh->preferredHeight());
        EXPECT_EQ(reused->textBounds(), fresh->textBounds());
        const auto& a = reused->characters();
        const auto& b = fresh->characters();
        // The size checks here and below are assertions that stop the test, because the loops
        // index both sides with one counter.
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].character, b[i].character) << i;
            EXPECT_EQ(a[i].line, b[i].line) << i;
            EXPECT_EQ(a[i].origin, b[i].origin) << i;
            EXPECT_EQ(a[i].box, b[i].box) << i;
            EXPECT_EQ(a[i].firstVertex, b[i].firstVertex) << i;
        }
        const UIMesh& ma = reused->mesh();
        const UIMesh& mb = fresh->mesh();
        ASSERT_EQ(ma.vertices.size(), mb.vertices.size());
        ASSERT_EQ(ma.indices, mb.indices);
        ASSERT_EQ(ma.glyphs.size(), mb.glyphs.size());
        for (size_t i = 0; i < ma.vertices.size(); ++i) {
            EXPECT_EQ(ma.vertices[i].position, mb.vertices[i].position) << i;
            EXPECT_EQ(ma.vertices[i].color, mb.vertices[i].color) << i;
        }
    }
}

// Mesh effects rewrite the mesh in place: rebuilding it again and again gives the same mesh, not
// one that grows with each rebuild.
TEST_F(UiTextTest, RebuiltMeshWithAShadowStaysTheSame) {
    Label* l = MakeLabel("Hi there", {300.f, 100.f});
    auto* shadow = l->gameObject().AddComponent<Shadow>();
    shadow->effectDistance = {2.f, -2.f};
    // A copy, not a reference: the label's mesh is rebuilt in place, so a reference would end up
    // being compared with itself.
    const UIMesh first = l->mesh();
    ASSERT_EQ(first.glyphs.size(), 14u);  // seven shadows, then seven faces
    for (int i = 0; i < 3; ++i) {
        // Alternates between a longer and a shorter text, so the original mesh is rebuilt after
        // both a larger and a smaller one.
        l->SetText(i % 2 ? "Hi" : "Longer words here");
        (void)l->mesh();
        l->SetText("Hi there");
        const UIMesh& again = l->mesh();
        ASSERT_EQ(again.vertices.size(), first.vertices.size());
        EXPECT_EQ(again.indices, first.indices);
        for (size_t k = 0; k < again.vertices.size(); ++k) EXPECT_EQ(again.vertices[k].position, first.vertices[k].position) << k;
        for (size_t k = 0; k < again.glyphs.size(); ++k) EXPECT_EQ(again.glyphs[k].codepoint, first.glyphs[k].codepoint) << k;
    }
}

TEST_F(UiTextTest, AFontSizeTweenedThroughUnseenSizesLaysOutWithoutTheHeap) {
    // Whole sizes no other test measures, so each step of the tween meets new glyphs.
    Label* l = MakeLabel("Round 7 complete! +250", {2000.f, 400.f}, 300.f);
    l->SetWordWrap(false);
    // Reading the width does the first layout before the count starts, which keeps the label's
    // initial allocations out of the measured span.
    const float widthAt300 = l->preferredWidth();
    ASSERT_GT(widthAt300, 0.f);
    float last = widthAt300;
    const long before = TestAllocations();
    // Runs 23 steps, from 301.5 to 329, each of which must give a wider text than the one before.
    for (float size = 301.5f; size < 330.f; size += 1.25f) {
        l->SetFontSize(size);
        const float width = l->preferredWidth();
        // The message is streamed only on failure, so a passing check builds no text inside the
        // counted span.
        EXPECT_GT(width, last) << "at " << size << " px";
        last = width;
    }
    EXPECT_EQ(TestAllocations() - before, 0) << "new sizes' glyphs fit the room the font keeps";
}

TEST_F(UiTextTest, GlyphMeasuresStayTheSameAfterTheCacheStartsOver) {
    struct Probe {
        bool bold;
        float size;
        char32_t c;
    };
    // Covers regular and bold, whole and fractional sizes, and two characters without ink.
    const Probe probes[] = {{false, 27.f, U'W'}, {true, 27.f, U'g'}, {false, 13.4f, U'7'}, {true, 61.f, U' '}, {false, 44.f, U'\t'}};
    std::vector<UiGlyphMetrics> first;
    for (const Probe& p : probes) first.push_back(UiFont::Glyph(p.bold, p.size, p.c));
    // More distinct glyphs than the cache holds.
    for (int size = 400; size < 424; ++size)
        for (char32_t c = 0x20; c < 0x20 + 720; ++c) UiFont::Glyph((size & 1) != 0, static_cast<float>(size), c);
    // The loop above asked for 24 sizes of 720 characters, 17280 glyphs, none at a probe's size.
    // The measures taken again must equal the first ones exactly, with no tolerance.
    for (size_t i = 0; i < std::size(probes); ++i) {
        const UiGlyphMetrics again = UiFont::Glyph(probes[i].bold, probes[i].size, probes[i].c);
        EXPECT_EQ(again.advance, first[i].advance) << i;
        EXPECT_EQ(again.minX, first[i].minX) << i;
        EXPECT_EQ(again.maxX, first[i].maxX) << i;
        EXPECT_EQ(again.minY, first[i].minY) << i;
        EXPECT_EQ(again.maxY, first[i].maxY) << i;
        EXPECT_EQ(again.hasInk, first[i].hasInk) << i;
    }
    EXPECT_TRUE(first[0].hasInk);
    EXPECT_FALSE(first[3].hasInk);
    EXPECT_EQ(first[4].advance, UiFont::Glyph(false, 44.f, U' ').advance) << "a tab measures as a space";
}
