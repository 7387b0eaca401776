#pragma once
// Vibration patterns through the haptics package while the player's "Haptics" setting is on, and
// the menu toggle that flips it (its icon dims while haptics are off).
#include "platform/haptics.h"
#include "platform/object.h"

class Image;

class HapticsManager final : public Component {
public:
    static constexpr const char* HapticsKey = "Haptics";
    static constexpr float OffIconAlpha = 0.3f;

    HapticPatternPair coinsSpawn, tap, success, destruction, hitHaptic, hardHaptic;
    Ref<Image> img;
    bool useHaptics = true;

    // The registered manager; none when there is none or it was destroyed (with its scene).
    static HapticsManager* instance() { return _instance.Get(); }

    void PlayHaptic(const HapticPatternPair& pattern);
    void PlayHardHaptic() { PlayHaptic(hardHaptic); }
    void PlayHitHaptic() { PlayHaptic(hitHaptic); }
    void CoinsSpawn() { PlayHaptic(coinsSpawn); }
    void DestructionHaptic() { PlayHaptic(destruction); }
    void PlayTap() { PlayHaptic(tap); }
    void PlaySuccess() { PlayHaptic(success); }
    void ToggleHaptics();
    void Inspect(Fields& f) override;

protected:
    void OnCreate() override;

private:
    void ApplySetting();
    static inline Ref<HapticsManager> _instance;
};
