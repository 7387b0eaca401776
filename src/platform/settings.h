#pragma once
// Stored settings: a process-wide key-value store of ints, floats and strings.
//
// Each key holds one type at a time. Setting a key under another type replaces it (SetInt on a key
// holding a float leaves only the int). Reading a key through the wrong type gives the default:
// an int key read with GetFloat returns the float default, not a converted value.
//
// Backends: one JSON file, {"ints": {...}, "floats": {...}, "strings": {...}}, written only by
// Flush and always by atomic replace; or memory only, for tests. Until a backend is chosen the
// file in the data folder is used, loaded on first access. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

class Prefs {
public:
    struct Values {
        std::map<std::string, int32_t, std::less<>> ints;
        std::map<std::string, float, std::less<>> floats;
        std::map<std::string, std::string, std::less<>> strings;
    };

    Prefs() = delete;

    static int GetInt(std::string_view key, int def = 0);
    static void SetInt(std::string_view key, int value);
    static float GetFloat(std::string_view key, float def = 0.f);
    // NaN and infinities cannot be stored (the file could not hold them): logged, key unchanged.
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string def = "");
    // Text should be UTF-8; invalid bytes are written to the file as U+FFFD.
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes unsaved changes to the backend now (nothing to write: succeeds at once). On failure
    // the error is logged, the values stay in memory and the store stays dirty, so a later Flush
    // can try again.
    static bool Flush();
    // True when there are changes Flush has not written yet.
    static bool IsDirty();

    // Switches to the file backend and loads `file` (empty: the data folder's "settings.json").
    // Unsaved changes of the previous backend are dropped. A missing file is an empty store. A file
    // that cannot be opened (a folder in its place, no permission) is logged once and left alone:
    // the store starts empty in memory and Flush never writes over it. A file that is not valid
    // JSON is kept aside as "<file>.bad-<UTC ticks>" and the store starts empty (and dirty, so the
    // next Flush writes a valid file). A section of the wrong type is left out and only it is
    // copied aside under that name; the other sections load. Single entries of the wrong type are
    // logged and skipped.
    static void UseFile(std::filesystem::path file = {});
    // Switches to an empty store that never touches the disk; Flush always succeeds.
    static void UseMemory();
    // The file in use, or empty for the memory backend.
    static std::filesystem::path FilePath();

    // Everything currently stored (for tests and --summary). Valid until the next change.
    static const Values& Snapshot();
};
