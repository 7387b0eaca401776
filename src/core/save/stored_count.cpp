#include "core/save/stored_count.h"

#include "platform/log.h"
#include "platform/settings.h"

#include <set>

int ReadStoredCount(const std::string& key) {
    const int stored = Prefs::GetInt(key, 0);
    if (stored >= 0) return stored;
    static std::set<std::string, std::less<>> told;
    if (told.insert(key).second)
        Log::Warning("Settings: the stored count \"{}\" is {}; it is read as 0", key, stored);
    return 0;
}
