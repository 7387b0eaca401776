#pragma once
// Labels: rich text laid out in a rectangle.
#include "platform/base/maths.h"
#include "platform/render_backend.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Fields;

enum class TextAnchor : uint8_t {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

// One character of a label's text as laid out (rich-text tags are not characters).
struct LabelCharacter {
    char32_t character = 0;
    int line = 0;
    Vec2 origin;           // the pen on the baseline, local space
    float advance = 0.f;
    Rect box;              // the glyph's box (empty for spaces and line breaks)
    bool hasInk = false;   // drawn as a glyph
    int firstVertex = -1;  // its face quad (four vertices) in the label's own mesh, before mesh
                           // effects add theirs; -1 when not drawn
};

// Text in DejaVu Sans (bold: DejaVu Sans Bold) with a small rich-text subset:
//   <b>…</b>  <color=#RRGGBB>, <color=#RRGGBBAA> or a name (white, black, red, green, blue,
//   yellow, orange, cyan, magenta, grey) …</color>  <size=N> or <size=N%>…</size>  <br>
// A tag it does not know is shown as it is written. Text wraps at the rectangle's width when
// `wordWrap` is on and overflows the rectangle otherwise.
class Label : public Graphic {
public:
    const std::string& text() const { return _text; }
    void SetText(std::string text);

    float fontSize() const { return _fontSize; }
    void SetFontSize(float size);  // canvas units
    bool bold() const { return _bold; }
    void SetBold(bool bold);
    TextAnchor alignment() const { return _alignment; }
    void SetAlignment(TextAnchor a);
    bool wordWrap() const { return _wordWrap; }
    void SetWordWrap(bool wrap);
    bool richText() const { return _richText; }
    void SetRichText(bool rich);
    // Line distance as a multiple of the font's.
    float lineSpacing() const { return _lineSpacing; }
    void SetLineSpacing(float spacing);
    // A dark band around the glyphs (canvas units; 0 for none).
    float outlineWidth() const { return _outlineWidth; }
    Color outlineColor() const { return _outlineColor; }
    void SetOutline(float width, Color color);
    // Characters drawn, from the start (tags not counted); -1 draws all. The layout stays that
    // of the whole text.
    int maxVisibleCharacters() const { return _maxVisible; }
    void SetMaxVisibleCharacters(int count);

    // The text without its tags, and its number of characters.
    const std::u32string& parsedText() const;
    int characterCount() const;
    // Laid-out size: the widest line without wrapping, and the height at the current width.
    float preferredWidth() const;
    float preferredHeight() const;
    // The size `text` (with this label's style) takes when wrapped at `width`.
    Vec2 GetPreferredValues(std::string_view text, float width = Mathf::Infinity) const;
    // The lines' extent in local space (a zero-size rectangle at the alignment point when empty).
    Rect textBounds() const;
    int lineCount() const;
    const std::vector<LabelCharacter>& characters() const;

    // Fields: those of Graphic, text, fontSize, bold, alignment (the TextAnchor names), wordWrap,
    // richText, lineSpacing, outlineWidth, outlineColor, maxVisibleCharacters.
    void Inspect(Fields& f) override;
    void ReserveStorage() override;
    // Measures the glyphs of its text, and the digits, in its style, so counting up later finds
    // them measured (the font keeps measures for the whole run). Done at its scene's load.
    void MeasureGlyphsAhead() const;

    struct Layout;  // internal

protected:
    void BuildMesh(UIMesh& mesh) override;
    void OnCreate() override;

private:
    const Layout& CurrentLayout() const;
    // The layout's storage, made with a first room for a short line.
    Layout& KeptLayout() const;
    void Changed();

    std::string _text;
    float _fontSize = 32.f;
    bool _bold = false;
    TextAnchor _alignment = TextAnchor::UpperLeft;
    bool _wordWrap = true;
    bool _richText = true;
    float _lineSpacing = 1.f;
    float _outlineWidth = 0.f;
    Color _outlineColor{0.1f, 0.1f, 0.14f, 1.f};
    int _maxVisible = -1;
    mutable std::shared_ptr<Layout> _layout;
};
