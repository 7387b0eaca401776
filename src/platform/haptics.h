#pragma once
// The haptics package as the game calls it: it plays a vibration pattern on the phone. A pattern
// is authored once per phone platform; the package picks the one for the device it runs on. The
// local backend logs every call and records it through SdkEvents; nothing vibrates.
#include "platform/fields.h"

#include <memory>
#include <string>

// One vibration pattern per phone platform (names of the package's pattern assets; empty: none).
struct HapticPatternPair {
    std::string android;
    std::string ios;
    bool empty() const { return android.empty() && ios.empty(); }
    void Inspect(Fields& f);
};

class Haptics {
public:
    virtual ~Haptics() = default;
    // Plays the pattern of the pair for this device (a pair without patterns plays nothing).
    virtual void Play(const HapticPatternPair& pattern) = 0;

    // The process-wide service (a local backend until one is installed).
    static Haptics& Get();
    // Installs `backend` (nullptr: a fresh local backend).
    static void Use(std::unique_ptr<Haptics> backend);
};

std::unique_ptr<Haptics> MakeLocalHaptics();
