/*
 * Plays a random clip when a collision passes the cooldown, layer and speed checks, louder the
 * harder the hit. OnImpact is the shared path: the derived sounds put a check of their own in
 * front of it, and the character's replaces UpdateCooldown to keep its time on the character. The
 * clip lists are recycled through one shared store, which the constructor takes from, the
 * destructor gives back to and KeepRoom fills in advance.
 */
#include "characters/world/impact_sound.h"

#include "characters/world/audio_manager.h"
#include "platform/fields.h"
#include "platform/object_memory.h"
#include "platform/base/random.h"
#include "platform/time.h"
#include "weapons/guns/weapon_manager.h"

#include <nlohmann/json.hpp>

namespace {
// Clip lists of destroyed sounds, kept for the next ones: a rig spawned in play carries a dozen.
// Never destroyed: sounds alive when the process exits give theirs back on the way out.
ObjectMemory::SpareBuffers<std::vector<std::string>>& KeptClipLists() {
    static auto* kept = new ObjectMemory::SpareBuffers<std::vector<std::string>>();
    return *kept;
}
// What a file lists is read here first (see Inspect).
std::vector<std::string>& ReadClips() {
    static std::vector<std::string> read;
    return read;
}
}  // namespace

// The resize gives the single empty clip a sound has by default, also when the kept list comes
// without entries.
ImpactSound::ImpactSound() : _impactClips(KeptClipLists().Take()) { _impactClips.resize(1); }

ImpactSound::~ImpactSound() { KeptClipLists().Put(std::move(_impactClips)); }

void ImpactSound::KeepRoom(const nlohmann::json& values, std::size_t copies) {
    const auto clips = values.find("_impactClips");
    const std::size_t n = clips != values.end() && clips->is_array() ? clips->size() : 1;
    // Room for at least one clip is asked for even when the list is empty, since the constructor
    // makes one entry in any case.
    KeptClipLists().KeepRoom(n > 0 ? n : 1, copies);
    ReadClips().reserve(n);
}

void ImpactSound::Inspect(Fields& f) {
    // Read through a kept list, so the sound's own list takes a kept one that fits before filling.
    std::vector<std::string>& read = ReadClips();
    // Starts from the present clips, so a field that leaves the list untouched changes nothing.
    read.assign(_impactClips.begin(), _impactClips.end());
    f("_impactClips", read);
    if (_impactClips.capacity() < read.size()) {
        auto fits = KeptClipLists().TakeAtLeast(read.size());
        KeptClipLists().Put(std::move(_impactClips));
        _impactClips = std::move(fits);
    }
    // Copied rather than moved, so the shared reading list keeps its room for the next sound.
    _impactClips.assign(read.begin(), read.end());
    f.Layers("_targetLayers", _targetLayers.bits);
    f("_volumeMultiplier", _volumeMultiplier);
    f("_minImpactSpeed", _minImpactSpeed);
    f("_maxImpactSpeed", _maxImpactSpeed);
    f("_cooldown", _cooldown);
}

void ImpactSound::OnImpact(const Collision2D& collision) {
    if (Time::time() < _nextPlayTime) return;
    Collider2D* other = collision.collider;
    if (!other || !_targetLayers.Contains(other->gameObject().layer())) return;
    const float impactSpeed = collision.relativeVelocity.Magnitude();
    if (impactSpeed < _minImpactSpeed) return;
    PlayImpact(impactSpeed);
    // Reached only after a hit that passed every check, so a soft or filtered one doesn't start
    // the cooldown.
    UpdateCooldown();
}

float ImpactSound::VolumeFor(float impactSpeed) const {
    // Equal limits would divide by zero below, so they give silence.
    if (_maxImpactSpeed == _minImpactSpeed) return 0.f;
    // With limits 1 and 15, a hit at speed 8 gives 7 / 14, half of the multiplier; speeds past 15
    // get no louder.
    return Mathf::Clamp01((impactSpeed - _minImpactSpeed) / (_maxImpactSpeed - _minImpactSpeed)) * _volumeMultiplier;
}

void ImpactSound::PlayImpact(float impactSpeed) {
    if (_impactClips.empty()) return;
    const std::string& clip = _impactClips[static_cast<size_t>(Random::Range(0, static_cast<int>(_impactClips.size())))];
    AudioManager::Play(clip, transform().position(), VolumeFor(impactSpeed), 0.f);
}

void ImpactSound::UpdateCooldown() { _nextPlayTime = Time::time() + _cooldown; }

void CharacterImpactSound::Inspect(Fields& f) {
    ImpactSound::Inspect(f);
    f("_character", _character);
    f.Enum("_bodyPartGroup", _bodyPartGroup,
           {{"Head", BodyPartGroup::Head}, {"Torso", BodyPartGroup::Torso}, {"FrontArm", BodyPartGroup::FrontArm},
            {"BackArm", BodyPartGroup::BackArm}, {"FrontLeg", BodyPartGroup::FrontLeg}, {"BackLeg", BodyPartGroup::BackLeg}});
}

void CharacterImpactSound::OnImpact(const Collision2D& collision) {
    Character* c = _character.Get();
    // A group last heard at 10.0 s with a cooldown of 0.2 stays quiet until 10.2 s, whichever of
    // its parts is hit.
    if (c && Time::time() < c->GetLastImpactTime(_bodyPartGroup) + _cooldown) return;
    ImpactSound::OnImpact(collision);
}

void CharacterImpactSound::UpdateCooldown() {
    // The base's _nextPlayTime isn't touched here, so with its initial 0 the base check lets hits
    // through and the character's time decides.
    if (Character* c = _character.Get()) c->SetLastImpactTime(_bodyPartGroup, Time::time());
}

void WeaponImpactSound::Inspect(Fields& f) { ImpactSound::Inspect(f); }

void WeaponImpactSound::OnCreate() { _weapon = GetComponent<Weapon>(); }

void WeaponImpactSound::OnImpact(const Collision2D& collision) {
    // Without a Weapon on the same object the sound stays silent.
    if (Weapon* w = _weapon.Get(); w && w->IsDropped) ImpactSound::OnImpact(collision);
}
