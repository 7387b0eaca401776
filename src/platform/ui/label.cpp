// The label: rich-text parsing, line breaking and alignment, and the glyph-quad mesh.
#include "platform/ui/label.h"

#include "platform/fields.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

// Turns a label's text into placed characters and then into glyph quads. `CurrentLayout` runs
// `Parse`, `BreakLines` and `MeasureLines`, places each character in the rectangle and keeps the
// result until the text, its style or the rectangle changes. `BuildMesh` reads that layout and
// writes each inked character's first vertex back into it. Setters that affect placement call
// `Changed`, which drops layout and mesh; the outline and the visible count only mark the mesh.
// `GetPreferredValues` runs the same steps on a layout of its own.
struct Label::Layout {
    struct Style {
        bool bold = false;
        float size = 0.f;
        bool colored = false;
        Color color;
    };
    struct Line {
        int first = 0, end = 0;  // characters [first, end)
        float width = 0.f;       // without trailing spaces
        // Largest extents among the line's characters; `descent` is zero or negative, as y runs
        // up.
        float ascent = 0.f, descent = 0.f, skip = 0.f;
        float baseline = 0.f;    // below the block's top (negative)
        float x = 0.f;           // left edge, local space
    };
    Rect rect;
    bool valid = false;  // false once the text or its style changed
    std::u32string text;
    // `text`, `styles` and `chars` share one index: entry i of each describes the same character
    // after tags are removed.
    std::vector<Style> styles;
    std::vector<LabelCharacter> chars;
    std::vector<Line> lines;
    float top = 0.f;  // the block's top edge, local space
    float preferredWidth = 0.f;
    float height = 0.f;
    Rect bounds;
    // Scratch kept between layouts, so a changing text lays out in the storage it already has.
    struct Scratch {
        std::u32string decoded;
        std::string tag;
        std::vector<bool> bold;
        std::vector<float> size;
        // Open colour tags only. Empty means the label's own colour, whereas `bold` and `size`
        // keep their base value at the bottom.
        std::vector<Color> color;
        std::vector<float> adv, kern;
        std::vector<Line> unwrapped;
    } scratch;
};

namespace {

using Layout = Label::Layout;

void DecodeUtf8(std::string_view s, std::u32string& out) {
    out.clear();
    // There are at most as many characters as bytes, so one reservation is enough.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        char32_t c = b;
        if (b >= 0x80) {
            // The lead byte tells how many bytes follow and gives the top bits. E2 82 AC: two
            // follow, `c` starts as 2, becomes 0x82, then 0x20AC.
            if ((b >> 5) == 0x6) extra = 1, c = b & 0x1F;
            else if ((b >> 4) == 0xE) extra = 2, c = b & 0x0F;
            else if ((b >> 3) == 0x1E) extra = 3, c = b & 0x07;
            else extra = 4;  // not a lead byte
        }
        // A sequence cut off by the end of the string fails here, before its missing bytes are
        // read.
        bool ok = extra < 4 && i + extra < s.size();
        for (size_t k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out += U'\uFFFD';
            // Only one byte is skipped after an error, so a broken lead byte followed by "A" gives
            // the replacement character and then still "A".
            ++i;
            continue;
        }
        out += c;
        i += extra + 1;
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast to `unsigned char` is needed, as `tolower` is undefined for negative values other
    // than `EOF`.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool NamedColor(const std::string& name, Color& out) {
    struct Named {
        const char* name;
        Color color;
    };
    static const Named kNames[] = {
        {"white", {1.f, 1.f, 1.f, 1.f}},      {"black", {0.f, 0.f, 0.f, 1.f}},     {"red", {1.f, 0.f, 0.f, 1.f}},
        {"green", {0.f, 1.f, 0.f, 1.f}},      {"blue", {0.f, 0.f, 1.f, 1.f}},      {"yellow", {1.f, 1.f, 0.f, 1.f}},
        {"orange", {1.f, 0.5f, 0.f, 1.f}},    {"cyan", {0.f, 1.f, 1.f, 1.f}},      {"magenta", {1.f, 0.f, 1.f, 1.f}},
        {"grey", {0.5f, 0.5f, 0.5f, 1.f}},    {"gray", {0.5f, 0.5f, 0.5f, 1.f}},
    };
    for (const Named& n : kNames)
        if (name == n.name) {
            out = n.color;
            return true;
        }
    return false;
}

std::string Unquote(std::string_view v) {
    // At least two characters are required, so that a lone quote does not count as both opening
    // and closing.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// Applies one tag to the style stacks; false when it is not a tag this label knows.
bool ApplyTag(std::string_view tag, float baseSize, std::vector<bool>& bold, std::vector<float>& size,
              std::vector<Color>& color, bool& lineBreak) {
    const size_t eq = tag.find('=');
    const std::string name = Lower(tag.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : Unquote(tag.substr(eq + 1));
    if (eq == std::string_view::npos) {
        // The closing tags leave the base entry of `bold` and `size` in place, because `push` in
        // `Parse` reads `back()` without a check. A closing tag with nothing open is still
        // accepted and removed from the text.
        if (name == "b") bold.push_back(true);
        else if (name == "/b") { if (bold.size() > 1) bold.pop_back(); }
        else if (name == "/color") { if (!color.empty()) color.pop_back(); }
        else if (name == "/size") { if (size.size() > 1) size.pop_back(); }
        else if (name == "br" || name == "br/") lineBreak = true;
        else return false;
        return true;
    }
    if (name == "color") {
        // Negative red marks failure: it is handed to `FromHex` as the fallback, and a colour
        // still carrying it is rejected below.
        Color c{-1.f, 0.f, 0.f, 0.f};
        if (!value.empty() && value[0] == '#') c = Color::FromHex(value.c_str(), c);
        else if (!NamedColor(Lower(value), c)) return false;
        if (c.r < 0.f) return false;
        color.push_back(c);
        return true;
    }
    if (name == "size") {
        if (value.empty()) return false;
        const bool percent = value.back() == '%';
        const std::string number = percent ? value.substr(0, value.size() - 1) : value;
        char* end = nullptr;
        const float v = std::strtof(number.c_str(), &end);
        // The number must use up the whole value, so "12px" is rejected and the tag shows as plain
        // text.
        if (number.empty() || !end || *end || !std::isfinite(v) || v <= 0.f) return false;
        // A percentage refers to the label's font size, not to an enclosing size tag: at font size
        // 40, 50% gives 20 at any depth.
        size.push_back(percent ? baseSize * v / 100.f : v);
        return true;
    }
    return false;
}

void Parse(std::string_view source, bool rich, float baseSize, bool baseBold, Layout& out) {
    out.text.clear();
    out.styles.clear();
    Layout::Scratch& scratch = out.scratch;
    DecodeUtf8(source, scratch.decoded);
    const std::u32string& text = scratch.decoded;
    std::vector<bool>& bold = scratch.bold;
    std::vector<float>& size = scratch.size;
    std::vector<Color>& color = scratch.color;
    bold.assign(1, baseBold);
    size.assign(1, baseSize);
    color.clear();
    // The one place where `text` and `styles` grow, which keeps them the same length.
    auto push = [&](char32_t c) {
        out.text += c;
        Layout::Style s;
        s.bold = bold.back();
        s.size = size.back();
        s.colored = !color.empty();
        if (s.colored) s.color = color.back();
        out.styles.push_back(s);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (rich && c == U'<') {
            const size_t close = text.find(U'>', i + 1);
            // Limits a tag to 63 characters between the brackets. With no closing bracket in
            // reach, the "<" is ordinary text.
            if (close != std::u32string::npos && close - i <= 64) {
                std::string& tag = scratch.tag;
                tag.clear();
                bool ascii = true;
                for (size_t k = i + 1; k < close; ++k) {
                    // A second "<" spoils the outer tag only. For "<<b>" the first bracket is
                    // printed, and the scan, moving on by one character, then finds the bold tag.
                    if (text[k] >= 0x80 || text[k] == U'<') ascii = false;
                    tag += static_cast<char>(text[k]);
                }
                bool lineBreak = false;
                if (ascii && !tag.empty() && ApplyTag(tag, baseSize, bold, size, color, lineBreak)) {
                    if (lineBreak) push(U'\n');
                    // The loop's `++i` then steps past the ">".
                    i = close;
                    continue;
                }
            }
        }
        push(c == U'\r' ? U' ' : c);
    }
}

// The line break is not among these; the callers treat it separately.
bool IsSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x200B || c == 0x3000; }

float Advance(const Layout& l, int i) {
    const Layout::Style& s = l.styles[static_cast<size_t>(i)];
    return UiFont::Glyph(s.bold, s.size, l.text[static_cast<size_t>(i)]).advance;
}

// Adjustment between character i and the one before it. Pairs that differ in weight or size get
// none, as the font is asked for one weight and size at a time; colour does not matter.
float Kern(const Layout& l, int i) {
    if (i <= 0) return 0.f;
    const Layout::Style& a = l.styles[static_cast<size_t>(i - 1)];
    const Layout::Style& b = l.styles[static_cast<size_t>(i)];
    if (a.bold != b.bold || a.size != b.size) return 0.f;
    return UiFont::Kerning(b.bold, b.size, l.text[static_cast<size_t>(i - 1)], l.text[static_cast<size_t>(i)]);
}

// Greedy line breaking at spaces (inside a word only when the word alone is too wide), into
// `lines`; `adv` and `kern` are scratch.
void BreakLines(const Layout& l, float width, std::vector<Layout::Line>& lines, std::vector<float>& adv,
                std::vector<float>& kern) {
    lines.clear();
    const int n = static_cast<int>(l.text.size());
    if (n == 0) return;
    // Measured once up front, because `span` sums the same characters again at each break.
    adv.resize(static_cast<size_t>(n));
    kern.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        adv[static_cast<size_t>(i)] = Advance(l, i);
        kern[static_cast<size_t>(i)] = Kern(l, i);
    }
    auto span = [&](int first, int end) {
        float x = 0.f;
        // The first character's kerning is left out, since its left neighbour is not on this line.
        for (int k = first; k < end; ++k) x += adv[static_cast<size_t>(k)] + (k > first ? kern[static_cast<size_t>(k)] : 0.f);
        return x;
    };
    auto close = [&](int first, int end) {
        Layout::Line line;
        line.first = first;
        line.end = end;
        int visibleEnd = end;
        // Trailing spaces and the line break stay in the line's range but not in its width, so
        // they do not push centred or right-aligned text aside.
        while (visibleEnd > first && (IsSpace(l.text[static_cast<size_t>(visibleEnd - 1)]) || l.text[static_cast<size_t>(visibleEnd - 1)] == U'\n'))
            --visibleEnd;
        line.width = span(first, visibleEnd);
        lines.push_back(line);
    };
    // A little slack for rounding, so that text given exactly its measured width does not wrap.
    const float limit = width + 1e-3f;
    int start = 0, lastSpace = -1;
    float x = 0.f;
    for (int i = 0; i < n;) {
        const char32_t c = l.text[static_cast<size_t>(i)];
        if (c == U'\n') {
            // The line break belongs to the line it ends, so two in a row give a line holding just
            // the second.
            close(start, i + 1);
            start = i + 1;
            x = 0.f;
            lastSpace = -1;
            ++i;
            continue;
        }
        const float a = adv[static_cast<size_t>(i)] + (i > start ? kern[static_cast<size_t>(i)] : 0.f);
        // With `i > start` each line takes at least one character, so the loop moves on even at
        // width 0. Spaces do not cause a break; they may hang over the edge.
        if (i > start && !IsSpace(c) && x + a > limit) {
            // With advances of 10 and a width of 40, "aa bb" overflows at its last letter. The
            // space is at 2, so the line closes at 3 and "bb" starts the next.
            const int breakAt = lastSpace >= start ? lastSpace + 1 : i;
            close(start, breakAt);
            start = breakAt;
            // Re-measures what was carried over to the new line, here one "b" for 10. `i` stays
            // put, so the character that did not fit is tested again.
            x = span(start, i);
            lastSpace = -1;
            continue;
        }
        if (IsSpace(c)) lastSpace = i;
        x += a;
        ++i;
    }
    // A text ending in a line break gets no further empty line, as `start` has then reached `n`.
    if (start < n) close(start, n);
}

void MeasureLines(const Layout& l, std::vector<Layout::Line>& lines, float lineSpacing, float& height) {
    float baseline = 0.f;
    for (size_t k = 0; k < lines.size(); ++k) {
        Layout::Line& line = lines[k];
        line.ascent = 0.f;
        line.descent = 0.f;
        line.skip = 0.f;
        // An empty line takes the metrics of its line break.
        const int last = std::max(line.first + 1, line.end);
        for (int i = line.first; i < last && i < static_cast<int>(l.text.size()); ++i) {
            const Layout::Style& s = l.styles[static_cast<size_t>(i)];
            const UiFontMetrics m = UiFont::Metrics(s.bold, s.size);
            line.ascent = std::max(line.ascent, m.ascent);
            line.descent = std::min(line.descent, m.descent);
            line.skip = std::max(line.skip, m.lineSkip);
        }
        // The first baseline lies one ascent below the top, later ones a spaced line skip below
        // the previous. With ascent 8, descent -2, skip 12 and spacing 1, two lines have baselines
        // -8 and -20 and a height of 22.
        baseline = k == 0 ? -line.ascent : baseline - line.skip * lineSpacing;
        line.baseline = baseline;
    }
    height = lines.empty() ? 0.f : -(lines.back().baseline + lines.back().descent);
}

}  // namespace

// ---- label ----------------------------------------------------------------------------------------

void Label::Changed() {
    // The storage is kept and only marked stale, so that the next layout can reuse it.
    if (_layout) _layout->valid = false;
    SetVerticesDirty();
}

void Label::SetText(std::string text) {
    if (text == _text) return;
    _text = std::move(text);
    Changed();
}
void Label::SetFontSize(float size) {
    // NaN or infinity becomes 0, and negative sizes are raised to 0.
    size = std::isfinite(size) ? std::max(0.f, size) : 0.f;
    if (size == _fontSize) return;
    _fontSize = size;
    Changed();
}
void Label::SetBold(bool bold) {
    if (bold == _bold) return;
    _bold = bold;
    Changed();
}
void Label::SetAlignment(TextAnchor a) {
    if (a == _alignment) return;
    _alignment = a;
    Changed();
}
void Label::SetWordWrap(bool wrap) {
    if (wrap == _wordWrap) return;
    _wordWrap = wrap;
    Changed();
}
void Label::SetRichText(bool rich) {
    if (rich == _richText) return;
    _richText = rich;
    Changed();
}
void Label::SetLineSpacing(float spacing) {
    // Unlike the font size, a spacing that is not finite is ignored and the old value stays.
    if (!std::isfinite(spacing) || spacing == _lineSpacing) return;
    _lineSpacing = spacing;
    Changed();
}
void Label::SetOutline(float width, Color color) {
    width = std::isfinite(width) ? std::max(0.f, width) : 0.f;
    if (width == _outlineWidth && color == _outlineColor) return;
    _outlineWidth = width;
    _outlineColor = color;
    // An outline is drawn around finished boxes and moves no character, so the layout remains
    // valid and only the mesh is rebuilt.
    SetVerticesDirty();
}
void Label::SetMaxVisibleCharacters(int count) {
    // Any negative count means all characters, stored as -1 so that the comparison below sees them
    // as equal.
    count = std::max(-1, count);
    if (count == _maxVisible) return;
    _maxVisible = count;
    SetVerticesDirty();
}

void Label::OnCreate() {
    Graphic::OnCreate();
    Changed();
}

namespace {
// A label's text tends to change length as it counts; a first room for a short line spares the
// small steps of growth.
constexpr size_t kFirstRoom = 32;
// Lines, and the rich-text style stacks, of a label with a few of each.
constexpr size_t kFirstLines = 4;
}  // namespace

// Creates the layout on first use and gives it its first room. It does not make it valid; that is
// up to `CurrentLayout`.
Label::Layout& Label::KeptLayout() const {
    if (!_layout) _layout = std::make_shared<Layout>();
    Layout* l = _layout.get();
    // The text's capacity stands for the whole group, as these vectors are reserved together.
    if (l->text.capacity() < kFirstRoom) {
        l->text.reserve(kFirstRoom);
        l->styles.reserve(kFirstRoom);
        l->chars.reserve(kFirstRoom);
        l->scratch.decoded.reserve(kFirstRoom);
        l->scratch.adv.reserve(kFirstRoom);
        l->scratch.kern.reserve(kFirstRoom);
    }
    if (l->lines.capacity() < kFirstLines) {
        l->lines.reserve(kFirstLines);
        l->scratch.unwrapped.reserve(kFirstLines);
        l->scratch.bold.reserve(kFirstLines);
        l->scratch.size.reserve(kFirstLines);
        l->scratch.color.reserve(kFirstLines);
        l->scratch.tag.reserve(64);
    }
    return *l;
}

void Label::ReserveStorage() {
    KeptLayout();
    // As the first mesh of a short line would reserve it (see BuildMesh).
    const size_t quads = kFirstRoom * (_outlineWidth > 0.f ? 2u : 1u) * 2u;
    ReserveMesh(quads * 4, quads * 6, quads);
}

// The results are dropped; what counts is that the glyphs of the current text, and the digits and
// signs a counter may show, are looked up in `UiFont` beforehand.
void Label::MeasureGlyphsAhead() const {
    GetPreferredValues(_text);
    GetPreferredValues("0123456789.,%+-x");
}

const Label::Layout& Label::CurrentLayout() const {
    const Rect r = rectTransform()->rect();
    // The rectangle takes part in the check because moving or resizing it does not call `Changed`,
    // yet positions and wrapping depend on it.
    if (_layout && _layout->valid && _layout->rect == r) return *_layout;
    Layout* l = &KeptLayout();
    l->rect = r;
    l->valid = true;
    l->top = 0.f;
    l->preferredWidth = 0.f;
    l->height = 0.f;
    l->bounds = {};
    Parse(_text, _richText, _fontSize, _bold, *l);
    float unwrappedHeight = 0.f;
    Layout::Scratch& scratch = l->scratch;
    // Unlimited width breaks only at line breaks, which gives a preferred width that does not
    // depend on wrapping or the rectangle.
    BreakLines(*l, Mathf::Infinity, scratch.unwrapped, scratch.adv, scratch.kern);
    for (const Layout::Line& line : scratch.unwrapped) l->preferredWidth = std::max(l->preferredWidth, line.width);
    // With wrapping on, a second pass fills the final lines. Otherwise the first pass is already
    // final, and the swap saves copying while both vectors keep their storage.
    if (_wordWrap) BreakLines(*l, std::max(0.f, r.width), l->lines, scratch.adv, scratch.kern);
    else l->lines.swap(scratch.unwrapped);
    // Despite the variable's name, this is the height of the lines as shown, wrapped or not.
    MeasureLines(*l, l->lines, _lineSpacing, unwrappedHeight);
    l->height = unwrappedHeight;

    // The anchors count row by row, three to a row: value 5 gives column 2 and row 1, middle
    // right.
    const int column = static_cast<int>(_alignment) % 3;  // 0 left, 1 centre, 2 right
    const int row = static_cast<int>(_alignment) / 3;     // 0 upper, 1 middle, 2 lower
    // Only the anchor decides the top, so text taller than the rectangle spills out: downwards for
    // upper, both ways for middle and upwards for lower.
    l->top = row == 0 ? r.yMax() : row == 1 ? r.center().y + l->height * 0.5f : r.yMin() + l->height;
    const float anchorX = column == 0 ? r.xMin() : column == 1 ? r.center().x : r.xMax();

    l->chars.assign(l->text.size(), LabelCharacter{});
    // Starting from infinities, the first line sets all four limits. Without any lines they would
    // remain, hence the separate case for empty text below.
    Vec2 lo{Mathf::Infinity, Mathf::Infinity}, hi{-Mathf::Infinity, -Mathf::Infinity};
    for (size_t k = 0; k < l->lines.size(); ++k) {
        Layout::Line& line = l->lines[k];
        line.x = column == 0 ? anchorX : column == 1 ? anchorX - line.width * 0.5f : anchorX - line.width;
        const float y = l->top + line.baseline;
        lo = {std::min(lo.x, line.x), std::min(lo.y, y + line.descent)};
        hi = {std::max(hi.x, line.x + line.width), std::max(hi.y, y + line.ascent)};
        float pen = 0.f;
        for (int i = line.first; i < line.end; ++i) {
            const Layout::Style& s = l->styles[static_cast<size_t>(i)];
            const char32_t c = l->text[static_cast<size_t>(i)];
            // Kerning follows the same rule as `span`, none for a line's first character, so the
            // pen agrees with the width used for breaking and aligning.
            if (i > line.first) pen += Kern(*l, i);
            const UiGlyphMetrics m = UiFont::Glyph(s.bold, s.size, c);
            LabelCharacter& ch = l->chars[static_cast<size_t>(i)];
            ch.character = c;
            ch.line = static_cast<int>(k);
            ch.origin = {line.x + pen, y};
            ch.advance = c == U'\n' ? 0.f : m.advance;
            ch.hasInk = m.hasInk && c != U'\n';
            // Glyph metrics are relative to the pen on the baseline, so the origin is added to get
            // local coordinates.
            if (ch.hasInk) ch.box = Rect::MinMax(ch.origin.x + m.minX, y + m.minY, ch.origin.x + m.maxX, y + m.maxY);
            else ch.box = {ch.origin.x, y, 0.f, 0.f};
            pen += ch.advance;
        }
    }
    if (l->lines.empty()) {
        // Empty text still has a place: bounds without size at the anchor point.
        const float anchorY = row == 0 ? r.yMax() : row == 1 ? r.center().y : r.yMin();
        l->bounds = {anchorX, anchorY, 0.f, 0.f};
    } else {
        l->bounds = Rect::MinMax(lo.x, lo.y, hi.x, hi.y);
    }
    return *_layout;
}

const std::u32string& Label::parsedText() const { return CurrentLayout().text; }
int Label::characterCount() const { return static_cast<int>(CurrentLayout().text.size()); }
float Label::preferredWidth() const { return CurrentLayout().preferredWidth; }
float Label::preferredHeight() const { return CurrentLayout().height; }
Rect Label::textBounds() const { return CurrentLayout().bounds; }
int Label::lineCount() const { return static_cast<int>(CurrentLayout().lines.size()); }

const std::vector<LabelCharacter>& Label::characters() const {
    const_cast<Label*>(this)->mesh();  // the mesh fills in each character's vertices
    // This refers to the kept layout, so the contents are replaced when the label is next laid
    // out.
    return CurrentLayout().chars;
}

// Works in a local layout and leaves the label's kept one alone. Wrapping depends only on `width`,
// not on `_wordWrap`; a width that is not finite means no wrapping. Empty text gives 0 by 0.
Vec2 Label::GetPreferredValues(std::string_view text, float width) const {
    Layout l;
    Parse(text, _richText, _fontSize, _bold, l);
    std::vector<Layout::Line> lines;
    BreakLines(l, std::isfinite(width) ? std::max(0.f, width) : Mathf::Infinity, lines, l.scratch.adv, l.scratch.kern);
    float w = 0.f, h = 0.f;
    for (const Layout::Line& line : lines) w = std::max(w, line.width);
    MeasureLines(l, lines, _lineSpacing, h);
    return {w, h};
}

void Label::BuildMesh(UIMesh& mesh) {
    const Layout& l = CurrentLayout();
    const int n = static_cast<int>(l.chars.size());
    const int shown = _maxVisible < 0 ? n : std::min(n, _maxVisible);
    // Room for every quad at once (and the same again for effects such as a shadow), grown in
    // doublings as the text gets longer.
    const size_t quads = static_cast<size_t>(std::max(shown, 16)) * (_outlineWidth > 0.f ? 2u : 1u) * 2u;
    if (mesh.vertices.capacity() < quads * 4) mesh.vertices.reserve(std::max(quads * 4, mesh.vertices.capacity() * 2));
    if (mesh.indices.capacity() < quads * 6) mesh.indices.reserve(std::max(quads * 6, mesh.indices.capacity() * 2));
    if (mesh.glyphs.capacity() < quads) mesh.glyphs.reserve(std::max(quads, mesh.glyphs.capacity() * 2));
    // Positions from the previous mesh are void. Characters that get no quad, being hidden or
    // without ink, keep -1.
    for (LabelCharacter& ch : _layout->chars) ch.firstVertex = -1;
    if (_outlineWidth > 0.f) {
        Color oc = _outlineColor;
        // The outline fades together with the label.
        oc.a *= _color.a;
        const Color32 outline = Color32::From(oc);
        // All outlines go in before any letter, since later quads draw on top and an outline would
        // otherwise cover its left neighbour.
        for (int i = 0; i < shown; ++i) {
            const LabelCharacter& ch = l.chars[static_cast<size_t>(i)];
            if (!ch.hasInk) continue;
            const Layout::Style& s = l.styles[static_cast<size_t>(i)];
            const float w = _outlineWidth;
            // Grown on each side: a 10 by 12 box with a width of 2 becomes 14 by 16.
            mesh.AddQuad(Rect(ch.box.x - w, ch.box.y - w, ch.box.width + 2.f * w, ch.box.height + 2.f * w), outline);
            // One glyph entry per quad, in the same order. Each `AddQuad` here needs its matching
            // push, or later quads would be paired with the wrong letters.
            mesh.glyphs.push_back({ch.character, s.size, w, s.bold});
        }
    }
    for (int i = 0; i < shown; ++i) {
        LabelCharacter& ch = _layout->chars[static_cast<size_t>(i)];
        if (!ch.hasInk) continue;
        const Layout::Style& s = l.styles[static_cast<size_t>(i)];
        Color c = _color;
        // A colour tag replaces the label's red, green and blue, while the alphas multiply: an
        // opaque tag in a label at alpha 0.5 is drawn at 0.5.
        if (s.colored) c = {s.color.r, s.color.g, s.color.b, s.color.a * _color.a};
        // Taken just before the quad is added, so it names the letter's own quad and not its
        // outline.
        ch.firstVertex = static_cast<int>(mesh.vertices.size());
        mesh.AddQuad(ch.box, Color32::From(c));
        mesh.glyphs.push_back({ch.character, s.size, 0.f, s.bold});
    }
}

void Label::Inspect(Fields& f) {
    Graphic::Inspect(f);
    f("text", _text);
    f("fontSize", _fontSize);
    f("bold", _bold);
    f.Enum("alignment", _alignment,
           {{"UpperLeft", TextAnchor::UpperLeft},
            {"UpperCenter", TextAnchor::UpperCenter},
            {"UpperRight", TextAnchor::UpperRight},
            {"MiddleLeft", TextAnchor::MiddleLeft},
            {"MiddleCenter", TextAnchor::MiddleCenter},
            {"MiddleRight", TextAnchor::MiddleRight},
            {"LowerLeft", TextAnchor::LowerLeft},
            {"LowerCenter", TextAnchor::LowerCenter},
            {"LowerRight", TextAnchor::LowerRight}});
    f("wordWrap", _wordWrap);
    f("richText", _richText);
    f("lineSpacing", _lineSpacing);
    f("outlineWidth", _outlineWidth);
    f("outlineColor", _outlineColor);
    f("maxVisibleCharacters", _maxVisible);
    // The fields were written past their setters, so the same limits are applied again before the
    // layout is dropped.
    _fontSize = std::isfinite(_fontSize) ? std::max(0.f, _fontSize) : 0.f;
    _outlineWidth = std::isfinite(_outlineWidth) ? std::max(0.f, _outlineWidth) : 0.f;
    _maxVisible = std::max(-1, _maxVisible);
    Changed();
}
