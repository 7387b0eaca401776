/*
 * Reads a count with 0 as the default, and remembers the keys already warned about in a static set
 * that lasts the run.
 */
#include "core/save/stored_count.h"

#include "platform/log.h"
#include "platform/settings.h"

#include <set>
#include <string>

int ReadStoredCount(std::string_view key) {
    const int stored = Prefs::GetInt(key, 0);
    if (stored >= 0) return stored;
    static std::set<std::string, std::less<>> told;
    if (told.insert(std::string(key)).second)
        Log::Warning("Settings: the stored count \"{}\" is {}; it is read as 0", key, stored);
    return 0;
}
