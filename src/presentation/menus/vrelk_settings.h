#pragma once
// Run-time switches that input, weapons, damage, camera and the day-and-night switch read and
// the pause menu edits. Never stored: every process starts from the defaults, and scene loads
// leave them as they are. Main thread only.
namespace Vrelk {
// The values every switch has when a process starts.
struct SettingsDefaults {
    bool LockActions = false;  // true while the pause menu is open
    bool SlowMotionActive = false;
    bool HoldDownAim = false;
    bool HoldDownCrouch = false;
    bool AutoCycle = false;
    bool DayTime = true;
    bool TracerRounds = true;
    float BulletForceMultiplier = 1.f;
    float SlowMotionEffect = 0.3f;  // time scale while slow motion is on
    float MasterVolume = 1.f;
};

struct Settings {
    Settings() = delete;

    static constexpr SettingsDefaults Defaults{};

    static inline bool LockActions = Defaults.LockActions;
    static inline bool SlowMotionActive = Defaults.SlowMotionActive;
    static inline bool HoldDownAim = Defaults.HoldDownAim;
    static inline bool HoldDownCrouch = Defaults.HoldDownCrouch;
    static inline bool AutoCycle = Defaults.AutoCycle;
    static inline bool DayTime = Defaults.DayTime;
    static inline bool TracerRounds = Defaults.TracerRounds;
    static inline float BulletForceMultiplier = Defaults.BulletForceMultiplier;
    static inline float SlowMotionEffect = Defaults.SlowMotionEffect;
    static inline float MasterVolume = Defaults.MasterVolume;

    // Puts every switch back to its process-start value (tests and tools; the game never does).
    static void RestoreDefaults();
};
}  // namespace Vrelk
