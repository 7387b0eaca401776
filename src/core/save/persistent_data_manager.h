#pragma once
// Owner of the save file "PersistentData.data": created before the first scene, kept across
// scene loads, loads the file once, writes it whole on request (every coin change among others)
// and reports a failed load to analytics once analytics has started.
//
// A file that cannot be read, or whose root is another record, is never written over: before
// the first save after such a load it is kept aside as "PersistentData.data.bad-<UTC ticks>".
// A save writes "PersistentData.data.tmp" completely (synced) before moving it over the file,
// so a crash at any moment leaves the old file or the new one.
#include "core/save/persistent_data.h"
#include "core/save/save_file_format.h"
#include "platform/event.h"
#include "platform/object.h"
#include "platform/routine.h"

#include <filesystem>
#include <optional>
#include <string>

class PersistentDataManager final : public Component {
public:
    static constexpr std::string_view FileName = "PersistentData.data";
    // Longest analytics error text, in characters.
    static constexpr size_t MaxErrorEventLength = 8191;

    // The live manager, or nullptr.
    static PersistentDataManager* Instance();
    // The live manager; creates it when there is none (an object "PersistentDataManager" kept
    // across scene loads, whose creation loads the file).
    static PersistentDataManager* EnsureInstance();
    // The start-up hook before the first scene: EnsureInstance.
    static void CreatePersistentDataManager();
    // The version the load-failure event names.
    static inline std::string applicationVersion = "1.0.0";

    // The live record; callers change it in place, then Save.
    PersistentData persistentData;
    std::filesystem::path persistentDataPath;
    // What broke the load (kind, reason, file), or nullopt when the load worked.
    std::optional<std::string> initializationError;

    // Writes the whole record now. A failure to write is logged ("Player progress could not be
    // saved. In-memory changes are not durable.") and returns false; the record stays in memory.
    bool Save();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;

private:
    // False with the reason when the file exists but cannot be read as a save file.
    bool Load(std::string& error);
    Routine ReportInitializationError();
    bool IsTheInstance() const;

    Subscription _coinListener;
    // Kept from save to save: the encoder's graph and bytes, and the temp file's name.
    SaveFileFormat::Encoder _encoder;
    std::string _tmpPath;
    // The file on disk is not ours to overwrite yet (unreadable, or another record).
    bool _keepAsideBeforeSave = false;
};
