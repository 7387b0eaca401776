/*
 * Plain data with no playback code: one Inspect call passes every clip name and haptic pair, by
 * reference and under a text key, to the given Fields object.
 */
#pragma once
// A weapon's sounds (clip names in the sound library) and its haptic patterns.
#include "platform/fields.h"
#include "platform/haptics.h"

#include <string>

class GunAudioConfig final : public DataAsset {
public:
    // Each name starts as an empty string, and nothing in this class checks one.
    std::string ShootClip, PullTriggerClip, GunMechClip, PullBoltClip, PushBoltClip;
    std::string SnapMagClip, ReleaseMagClip, PullForendClip, PushForendClip, InsertShellClip;
    HapticPatternPair shootHaptic, pushBoltHaptic, pullBoltHaptic, reloadHaptic;

    // A member added above stays unknown to Fields until it gets a line here.
    void Inspect(Fields& f) override {
        f("ShootClip", ShootClip);
        f("PullTriggerClip", PullTriggerClip);
        f("GunMechClip", GunMechClip);
        f("PullBoltClip", PullBoltClip);
        f("PushBoltClip", PushBoltClip);
        f("SnapMagClip", SnapMagClip);
        f("ReleaseMagClip", ReleaseMagClip);
        f("PullForendClip", PullForendClip);
        f("PushForendClip", PushForendClip);
        f("InsertShellClip", InsertShellClip);
        f("shootHaptic", shootHaptic);
        f("pushBoltHaptic", pushBoltHaptic);
        f("pullBoltHaptic", pullBoltHaptic);
        f("reloadHaptic", reloadHaptic);
    }
};
