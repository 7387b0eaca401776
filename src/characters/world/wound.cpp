#include "characters/world/wound.h"

#include "platform/base/random.h"
#include "platform/fields.h"
#include "platform/object_memory.h"
#include "platform/render.h"

#include <nlohmann/json.hpp>

namespace {
// Lists of destroyed wounds, and those kept ahead for wounds about to be made. Never destroyed:
// wounds alive when the process exits give theirs back on the way out.
ObjectMemory::SpareBuffers<std::vector<std::string>>& KeptSpriteLists() {
    static auto* kept = new ObjectMemory::SpareBuffers<std::vector<std::string>>();
    return *kept;
}
ObjectMemory::SpareBuffers<std::vector<Color>>& KeptColorLists() {
    static auto* kept = new ObjectMemory::SpareBuffers<std::vector<Color>>();
    return *kept;
}
// What a file lists is read here first (see Inspect).
std::vector<std::string>& ReadSprites() {
    static std::vector<std::string> read;
    return read;
}
std::vector<Color>& ReadColors() {
    static std::vector<Color> read;
    return read;
}

std::size_t ListLength(const nlohmann::json& values, const char* key) {
    const auto it = values.find(key);
    const std::size_t n = it != values.end() && it->is_array() ? it->size() : 1;
    return n > 0 ? n : 1;
}

// Read through a kept list, so the wound's own list takes a kept one that fits before filling.
template <class T>
void ReadList(Fields& f, const char* key, std::vector<T>& own, std::vector<T>& read,
              ObjectMemory::SpareBuffers<std::vector<T>>& kept) {
    read.assign(own.begin(), own.end());
    f(key, read);
    if (own.capacity() < read.size()) {
        auto fits = kept.TakeAtLeast(read.size());
        kept.Put(std::move(own));
        own = std::move(fits);
    }
    own.assign(read.begin(), read.end());
}
}  // namespace

Wound::Wound() : _sprites(KeptSpriteLists().Take()), _colors(KeptColorLists().Take()) {
    _sprites.emplace_back();
    _colors.push_back(Color::White());
}

Wound::~Wound() {
    KeptSpriteLists().Put(std::move(_sprites));
    KeptColorLists().Put(std::move(_colors));
}

void Wound::KeepRoom(const nlohmann::json& values, std::size_t copies) {
    const std::size_t sprites = ListLength(values, "_sprites");
    const std::size_t colors = ListLength(values, "_colors");
    KeptSpriteLists().KeepRoom(sprites, copies);
    KeptColorLists().KeepRoom(colors, copies);
    ReadSprites().reserve(sprites);
    ReadColors().reserve(colors);
}

void Wound::Inspect(Fields& f) {
    ReadList(f, "_sprites", _sprites, ReadSprites(), KeptSpriteLists());
    ReadList(f, "_colors", _colors, ReadColors(), KeptColorLists());
}

void Wound::OnCreate() { _spriteRenderer = GetComponent<SpriteRenderer>(); }

void Wound::RandomizeSprite() {
    SpriteRenderer* sr = _spriteRenderer.Get();
    if (!sr) return;
    if (!_sprites.empty()) sr->SetSprite(_sprites[static_cast<size_t>(Random::Range(0, static_cast<int>(_sprites.size())))]);
    if (!_colors.empty()) sr->color = _colors[static_cast<size_t>(Random::Range(0, static_cast<int>(_colors.size())))];
}
