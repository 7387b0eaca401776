/*
 * Holds one haptics backend for the whole process, created as the local one on the first Get; Use
 * replaces and destroys it, so references from earlier Get calls must not be kept.
 */
#include "platform/haptics.h"

#include "platform/local/local_haptics.h"

namespace {
std::unique_ptr<Haptics>& Installed() {
    static std::unique_ptr<Haptics> backend;
    return backend;
}
}  // namespace

void HapticPatternPair::Inspect(Fields& f) {
    f("android", android);
    f("ios", ios);
}

Haptics& Haptics::Get() {
    auto& backend = Installed();
    if (!backend) backend = MakeLocalHaptics();
    return *backend;
}

void Haptics::Use(std::unique_ptr<Haptics> backend) { Installed() = backend ? std::move(backend) : MakeLocalHaptics(); }

std::unique_ptr<Haptics> MakeLocalHaptics() { return std::make_unique<LocalHaptics>(); }
