/*
 * Measures text and renders single glyphs to white bitmaps through SDL_ttf. The measuring calls
 * round a fractional size to a whole one, take that size's measures from a table or an open font,
 * and scale them back to the size asked for. Open is the way to a font: it makes sure the face's
 * file is in memory, then reuses or opens a handle in a short least recently used list. Both
 * tables, the handles and the file bytes live in one state object, which SetFontFiles empties when
 * the paths change. When no font can be opened, measuring falls back to fixed proportions and
 * Render returns false.
 */
#include "platform/ui/ui_font.h"

#include "platform/log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#ifndef RAGWALK_FONT_PATH
#define RAGWALK_FONT_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef RAGWALK_FONT_BOLD_PATH
#define RAGWALK_FONT_BOLD_PATH "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace {

struct OpenFont {
    bool bold = false;
    int size = 0;
    int outline = 0;
    TTF_Font* font = nullptr;
    uint64_t lastUse = 0;
};

void CloseAll(struct FontState& s);

// Weight, size and outline together make an entry, so regular 16 px text with and without an
// outline takes two of these.
constexpr size_t kMaxOpenFonts = 12;
constexpr size_t kMaxCachedGlyphs = 16384;
constexpr int kMaxWholeSize = 4096;

// Measured glyphs of whole sizes in one open-addressed table whose room is taken once, so a label
// whose font size tweens through sizes never seen measures them without touching the heap. Full,
// it starts over, as the measures are the same whenever taken.
class GlyphTable {
public:
    // The probe stops at the first unused slot. That works because entries are not removed singly
    // and the table stays at most half full, so a gap exists. The pointer holds until the next Put
    // or Clear.
    const UiGlyphMetrics* Find(uint64_t key) const {
        if (_slots.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & kMask) {
            const Slot& slot = _slots[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.metrics;
        }
    }
    void Put(uint64_t key, const UiGlyphMetrics& m) {
        if (_slots.empty()) _slots.resize(kSlots);
        // Emptying comes before the probe below, so the probe has a free slot to end on.
        if (_count >= kMaxCachedGlyphs) Clear();
        size_t i = Home(key);
        while (_slots[i].used && _slots[i].key != key) i = (i + 1) & kMask;
        // Writing over a key already present must not raise the count.
        if (!_slots[i].used) ++_count;
        _slots[i] = {key, m, true};
    }
    // The slots keep their memory, so refilling after this allocates nothing.
    void Clear() {
        std::fill(_slots.begin(), _slots.end(), Slot{});
        _count = 0;
    }

private:
    static constexpr size_t kSlots = kMaxCachedGlyphs * 2;  // at most half full
    static constexpr size_t kMask = kSlots - 1;
    static_assert((kSlots & kMask) == 0, "the slot count is a power of two");
    struct Slot {
        uint64_t key = 0;
        UiGlyphMetrics metrics;
        bool used = false;
    };
    // The shift keeps the product's upper 24 bits, where the key's low bits have been mixed in,
    // and the mask cuts these to 15 bits for the 32768 slots.
    static size_t Home(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 40) & kMask; }
    std::vector<Slot> _slots;
    size_t _count = 0;
};

// A face's line measures, one entry per whole size (1..kMaxWholeSize) and face.
struct FontMetricsTable {
    std::vector<UiFontMetrics> metrics;
    std::vector<uint8_t> known;
    // Regular sizes 1 to 4096 take entries 0 to 4095 and bold ones 4096 to 8191. The size must
    // come from WholeSize, as no bounds are checked here.
    static size_t Index(bool bold, int size) { return (bold ? kMaxWholeSize : 0) + static_cast<size_t>(size - 1); }
    const UiFontMetrics* Find(bool bold, int size) const {
        if (known.empty() || !known[Index(bold, size)]) return nullptr;
        return &metrics[Index(bold, size)];
    }
    void Put(bool bold, int size, const UiFontMetrics& m) {
        if (known.empty()) {
            metrics.resize(2 * kMaxWholeSize);
            known.resize(2 * kMaxWholeSize, 0);
        }
        metrics[Index(bold, size)] = m;
        known[Index(bold, size)] = 1;
    }
    // Dropping the flags is enough: Find looks at the flag before it hands out a measure.
    void Clear() { std::fill(known.begin(), known.end(), uint8_t{0}); }
};

struct FontState {
    ~FontState();
    bool ttfTried = false;
    bool ttfReady = false;
    std::string paths[2] = {RAGWALK_FONT_PATH, RAGWALK_FONT_BOLD_PATH};
    // The open fonts read from these bytes without a copy, so a face's bytes must not change or
    // move while one of its fonts is open.
    std::vector<uint8_t> data[2];
    bool loaded[2] = {false, false};
    bool failed[2] = {false, false};
    std::vector<OpenFont> open;  // a few sizes at a time, least recently used one closed first
    // Counts calls of Open that got past loading the face; the font with the smallest lastUse is
    // the one unused for longest.
    uint64_t clock = 0;
    GlyphTable glyphs;  // whole sizes only
    FontMetricsTable fonts;
};

FontState& F() {
    static FontState s;
    return s;
}

// The tables go together with the fonts, since their measures belong to the faces being closed.
void CloseAll(FontState& s) {
    for (OpenFont& f : s.open)
        if (f.font) TTF_CloseFont(f.font);
    s.open.clear();
    s.glyphs.Clear();
    s.fonts.Clear();
}

// The fonts close before the library quits, and while the file bytes, destroyed after this body,
// still exist.
FontState::~FontState() {
    CloseAll(*this);
    if (ttfReady) TTF_Quit();
}

// Starting is tried once and the outcome remembered, so a failure is logged a single time.
bool Ready() {
    FontState& s = F();
    if (!s.ttfTried) {
        s.ttfTried = true;
        s.ttfReady = TTF_WasInit() > 0 || TTF_Init() == 0;
        if (!s.ttfReady) Log::Error("UI: cannot start the font renderer: {}", TTF_GetError());
    }
    return s.ttfReady;
}

// A face's file is read at most once, whether that works or not, until SetFontFiles resets the
// flags. An empty file counts as unreadable.
bool LoadFace(bool bold) {
    FontState& s = F();
    const int i = bold ? 1 : 0;
    if (s.loaded[i]) return true;
    if (s.failed[i] || !Ready()) return false;
    std::ifstream in(s.paths[i], std::ios::binary);
    if (in) s.data[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s.data[i].empty()) {
        s.failed[i] = true;
        Log::Error("UI: cannot read the font file {}; text is measured with plain boxes and not drawn.", s.paths[i]);
        return false;
    }
    s.loaded[i] = true;
    return true;
}

// The list keeps ownership of the font returned. A later call may close it to make room, so use it
// at once and don't store it.
TTF_Font* Open(bool bold, int size, int outline) {
    if (!LoadFace(bold)) return nullptr;
    FontState& s = F();
    ++s.clock;
    for (OpenFont& f : s.open)
        if (f.bold == bold && f.size == size && f.outline == outline) {
            f.lastUse = s.clock;
            return f.font;
        }
    const auto& data = s.data[bold ? 1 : 0];
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    // The 1 hands the stream over to SDL_ttf, which closes it together with the font.
    TTF_Font* font = rw ? TTF_OpenFontRW(rw, 1, size) : nullptr;
    if (!font) {
        s.failed[bold ? 1 : 0] = true;
        Log::Error("UI: cannot open the font {} at {} px: {}", s.paths[bold ? 1 : 0], size, TTF_GetError());
        return nullptr;
    }
    if (outline > 0) TTF_SetFontOutline(font, outline);
    // Room is made after the new font has opened, so a failed open costs no font already in the
    // list.
    if (s.open.size() >= kMaxOpenFonts) {
        auto oldest = std::min_element(s.open.begin(), s.open.end(),
                                       [](const OpenFont& a, const OpenFont& b) { return a.lastUse < b.lastUse; });
        TTF_CloseFont(oldest->font);
        s.open.erase(oldest);
    }
    if (s.open.capacity() < kMaxOpenFonts) s.open.reserve(kMaxOpenFonts);
    s.open.push_back({bold, size, outline, font, s.clock});
    return font;
}

// 15.5 becomes 16, 0.3 becomes 1, and sizes past 4096 stay at 4096; the callers make up the
// difference by scaling.
int WholeSize(float size) { return std::clamp(static_cast<int>(std::lround(size)), 1, kMaxWholeSize); }

// Characters that leave no mark. They may still have an advance, so this decides about ink and not
// about width.
bool IsBlank(char32_t c) { return c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xA0 || c == 0x200B; }

// A glyph the face lacks is drawn as the replacement character (or '?').
uint32_t Resolve(TTF_Font* font, char32_t c) {
    if (TTF_GlyphIsProvided32(font, c)) return c;
    if (TTF_GlyphIsProvided32(font, 0xFFFD)) return 0xFFFD;
    return '?';
}

UiGlyphMetrics WholeGlyph(bool bold, int size, char32_t c) {
    FontState& s = F();
    // The codepoint fills the low 32 bits, the size starts at bit 32 and the weight is bit 63. A
    // size of at most 4096 needs 13 bits, so the parts can't overlap.
    const uint64_t key = (static_cast<uint64_t>(bold) << 63) | (static_cast<uint64_t>(size) << 32) | c;
    if (const UiGlyphMetrics* kept = s.glyphs.Find(key)) return *kept;
    UiGlyphMetrics m;
    TTF_Font* font = Open(bold, size, 0);
    if (!font) {
        // At 20 px this is an advance of 11 and a box from 1 to 10 across and 14 high. It returns
        // without Put, so the table holds measures from real fonts alone.
        m.advance = 0.55f * static_cast<float>(size);
        if (!IsBlank(c)) {
            m.minX = 0.05f * static_cast<float>(size);
            m.maxX = 0.5f * static_cast<float>(size);
            m.maxY = 0.7f * static_cast<float>(size);
            m.hasInk = true;
        }
        return m;
    }
    // The key was made before this, so a tab gets its own entry with the measures of a space.
    if (c == '\t') c = ' ';
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    // Other control characters take no width, and that result is cached too.
    if (c < 0x20) {
        m = {};
    } else if (TTF_GlyphMetrics32(font, Resolve(font, c), &minx, &maxx, &miny, &maxy, &adv) == 0) {
        m.advance = static_cast<float>(adv);
        m.minX = static_cast<float>(minx);
        m.maxX = static_cast<float>(maxx);
        m.minY = static_cast<float>(miny);
        m.maxY = static_cast<float>(maxy);
        m.hasInk = !IsBlank(c) && maxx > minx && maxy > miny;
    }
    s.glyphs.Put(key, m);
    return m;
}

}  // namespace

namespace UiFont {

UiFontMetrics Metrics(bool bold, float size) {
    // Written as a negation so that NaN is turned away along with zero and negative sizes.
    if (!(size > 0.f)) return {};
    const int n = WholeSize(size);
    // For 15.5 the font is measured at 16 and scaled by 0.96875; for 8192 it is measured at 4096
    // and doubled.
    const float k = size / static_cast<float>(n);
    FontState& s = F();
    UiFontMetrics m;
    if (const UiFontMetrics* kept = s.fonts.Find(bold, n)) {
        m = *kept;
    } else if (TTF_Font* font = Open(bold, n, 0)) {
        m.ascent = static_cast<float>(TTF_FontAscent(font));
        m.descent = static_cast<float>(TTF_FontDescent(font));
        m.lineSkip = static_cast<float>(TTF_FontLineSkip(font));
        s.fonts.Put(bold, n, m);
    } else {
        // At 20 px this gives an ascent of 16, a descent of -4 and a line skip of 23.4. It isn't
        // stored either.
        m = {0.8f * static_cast<float>(n), -0.2f * static_cast<float>(n), 1.17f * static_cast<float>(n)};
    }
    return {m.ascent * k, m.descent * k, m.lineSkip * k};
}

UiGlyphMetrics Glyph(bool bold, float size, char32_t c) {
    if (!(size > 0.f)) return {};
    const int n = WholeSize(size);
    const float k = size / static_cast<float>(n);
    UiGlyphMetrics m = WholeGlyph(bold, n, c);
    m.advance *= k;
    m.minX *= k;
    m.maxX *= k;
    m.minY *= k;
    m.maxY *= k;
    return m;
}

// Kerning has no table: each call that passes the first check goes through Open, which also marks
// the font as recently used. Both characters are resolved first, so the pair matches the glyphs
// really drawn.
float Kerning(bool bold, float size, char32_t previous, char32_t c) {
    if (!(size > 0.f) || previous < 0x20 || c < 0x20) return 0.f;
    const int n = WholeSize(size);
    TTF_Font* font = Open(bold, n, 0);
    if (!font) return 0.f;
    const int kern = TTF_GetFontKerningSizeGlyphs32(font, Resolve(font, previous), Resolve(font, c));
    return static_cast<float>(kern) * size / static_cast<float>(n);
}

bool Render(const UiGlyphKey& key, UiGlyphBitmap& out) {
    // Cleared up front, so a false return leaves no bitmap of an earlier glyph behind.
    out = {};
    if (key.pixelSize == 0 || IsBlank(key.codepoint)) return false;
    const int size = std::min<int>(key.pixelSize, kMaxPixelSize);
    TTF_Font* font = Open(key.bold, size, key.outline);
    if (!font) return false;
    const uint32_t c = Resolve(font, key.codepoint);
    int minx = 0, maxx = 0, miny = 0, maxy = 0, adv = 0;
    if (TTF_GlyphMetrics32(font, c, &minx, &maxx, &miny, &maxy, &adv) != 0 || maxx <= minx || maxy <= miny) return false;
    // White, so that the colour of the quad's vertices alone decides how the text looks.
    SDL_Surface* raw = TTF_RenderGlyph32_Blended(font, c, SDL_Color{255, 255, 255, 255});
    if (!raw) return false;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!rgba) return false;

    // The cell puts the pen at max(0, -minx) and the baseline at the ascent; crop it to the box.
    const int ascent = TTF_FontAscent(font);
    // This comes to max(minx, 0): a glyph with minx -2 starts in column 0, one with minx 3 in
    // column 3. With an ascent of 15 and maxy 12 its first row is 3.
    const int x0 = std::max(0, -minx) + minx;
    const int y0 = ascent - maxy;
    out.width = maxx - minx;
    out.height = maxy - miny;
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    SDL_LockSurface(rgba);
    const auto* pixels = static_cast<const uint8_t*>(rgba->pixels);
    for (int y = 0; y < out.height; ++y) {
        const int sy = y0 + y;
        // Pixels that fall outside the rendered surface stay transparent, as assigned above.
        if (sy < 0 || sy >= rgba->h) continue;
        for (int x = 0; x < out.width; ++x) {
            const int sx = x0 + x;
            if (sx < 0 || sx >= rgba->w) continue;
            const uint8_t* p = pixels + static_cast<size_t>(sy) * static_cast<size_t>(rgba->pitch) + static_cast<size_t>(sx) * 4;
            uint8_t* q = &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) + static_cast<size_t>(x)) * 4];
            // The colour is white even where alpha is zero, so linear filtering at the glyph's
            // edge blends in no dark fringe.
            q[0] = 255;
            q[1] = 255;
            q[2] = 255;
            q[3] = p[3];
        }
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

// Changes the faces while running; an empty path brings back the built-in one. The fonts must
// close first, as they read from the bytes cleared below. The new files are read when text next
// needs them.
void SetFontFiles(std::string regular, std::string bold) {
    FontState& s = F();
    CloseAll(s);
    s.paths[0] = regular.empty() ? RAGWALK_FONT_PATH : std::move(regular);
    s.paths[1] = bold.empty() ? RAGWALK_FONT_BOLD_PATH : std::move(bold);
    for (int i = 0; i < 2; ++i) {
        s.data[i].clear();
        s.loaded[i] = false;
        s.failed[i] = false;
    }
}

}  // namespace UiFont
