/*
 * Keeps one player record in memory and in step with its file. OnCreate claims the instance,
 * installs the save hook used by value holders and loads the file; OnEnable then subscribes to
 * coin changes, and OnStart reports a failed load. Load and Save share _keepAsideBeforeSave, which
 * makes the first save after a bad load move the old file away before writing. A duplicate manager
 * destroys its object and never gets a path, so it can neither load nor save.
 */
#include "core/save/persistent_data_manager.h"

#include "core/save/save_file_format.h"
#include "platform/analytics.h"
#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/log.h"

namespace {
Ref<PersistentDataManager> g_instance;

// Looks the manager up on each call, so the installed hook stays usable after a manager is gone
// and then just returns false.
bool SaveThroughManager() {
    PersistentDataManager* m = PersistentDataManager::Instance();
    return m && m->Save();
}

// The first `maxChars` characters (code points) of `text`.
std::string CutToCharacters(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and start no character. With maxChars 1
        // and the bytes C3 A9 61, the cut comes at index 2, which keeps the two-byte character
        // whole.
        const bool starts = (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
        if (starts && chars++ == maxChars) return text.substr(0, i);
    }
    return text;
}
}  // namespace

PersistentDataManager* PersistentDataManager::Instance() { return g_instance.Get(); }

PersistentDataManager* PersistentDataManager::EnsureInstance() {
    if (PersistentDataManager* m = Instance()) return m;
    GameObject* go = CreateGameObject("PersistentDataManager");
    DontDestroyOnLoad(go);
    PersistentDataManager* added = go->AddComponent<PersistentDataManager>();
    // Prefers the registered instance; the component just added is returned only when none is
    // registered yet.
    if (PersistentDataManager* m = Instance()) return m;
    return added;
}

void PersistentDataManager::CreatePersistentDataManager() { EnsureInstance(); }

bool PersistentDataManager::IsTheInstance() const { return Instance() == this; }

void PersistentDataManager::OnCreate() {
    if (PersistentDataManager* existing = Instance(); existing && existing != this) {
        Destroy(&gameObject());
        return;
    }
    g_instance = this;
    DontDestroyOnLoad(&gameObject());
    observed_value_detail::saveThroughManager = &SaveThroughManager;
    // Must be set before Load, which reads this path and may call Save for a missing file.
    persistentDataPath = Files::DataDir() / FileName;

    std::string error;
    if (!Load(error)) {
        initializationError = error;
        persistentData = PersistentData{};
        persistentData.InitializeNullValues();
        _keepAsideBeforeSave = true;
        // One line for the player's terminal: what went wrong and what happens next. The analytics
        // report keeps the whole text.
        Log::Exception("{}; playing on with a fresh record, and the unreadable file is kept aside as '{}.bad-<time>' "
                       "at the first save",
                       error.substr(0, error.find('\n')), persistentDataPath.string());
    }
}

bool PersistentDataManager::Load(std::string& error) {
    if (!Files::Exists(persistentDataPath)) {
        persistentData = PersistentData{};
        persistentData.InitializeNullValues();
        // The result is ignored: if this first write fails, Save logs it and play goes on with the
        // record in memory.
        Save();
        return true;
    }
    std::string bytes, why;
    if (!Files::ReadFile(persistentDataPath, bytes, &why)) {
        error = fmt::format("SaveFileReadError: {}\n  at PersistentDataManager.Load", why);
        return false;
    }
    SaveFileFormat::Decoded decoded;
    if (!SaveFileFormat::Decode(bytes, decoded, why)) {
        error = fmt::format("SaveFileFormatError: '{}' is not a readable save file: {}\n  at PersistentDataManager.Load",
                            persistentDataPath.string(), why);
        return false;
    }
    if (decoded.rootIsPersistentData) {
        persistentData = std::move(decoded.data);
    } else {
        Log::Warning("PersistentDataManager: '{}' holds another kind of record; starting from a fresh record",
                     persistentDataPath.string());
        persistentData = PersistentData{};
        // This case still returns true, so no initialization error is reported, but the foreign
        // file is kept aside just like an unreadable one.
        _keepAsideBeforeSave = true;
    }
    // Must come before the balance check, which dereferences the coin holder.
    persistentData.InitializeNullValues();
    // A damaged or hand-edited file can hold a debt; the balance reads as 0, and only the next
    // save (when the balance changes) writes it back.
    BigInteger& coins = persistentData.coinsAmountBigIntegerObservedValue->value;
    if (coins < BigInteger(0)) {
        Log::Warning("PersistentDataManager: the stored coin balance is {}; it is read as 0", coins.ToString());
        // Assigned directly instead of through SetValue, so no change event fires.
        coins = BigInteger(0);
    }
    return true;
}

bool PersistentDataManager::Save() {
    const auto fail = [](const std::string& why) {
        Log::Exception("Player progress could not be saved. In-memory changes are not durable. ({})", why);
        return false;
    };
    if (persistentDataPath.empty()) return fail("PersistentDataManager: this manager owns no save file");
    const std::string& bytes = _encoder.Encode(persistentData);

    // The old file is moved before the new one is written. If the move fails, the flag stays set,
    // the file is left in place and the next save tries again.
    if (_keepAsideBeforeSave) {
        if (Files::Exists(persistentDataPath)) {
            const std::filesystem::path kept =
                Files::KeepAside(persistentDataPath, fmt::format(".bad-{}", Clock::UtcNowTicks()));
            if (kept.empty()) return fail("cannot keep the unreadable save file aside, so it is not replaced");
            Log::Warning("PersistentDataManager: the unreadable save file was kept as '{}'", kept.string());
        }
        _keepAsideBeforeSave = false;
    }

    _tmpPath.assign(persistentDataPath.native());
    _tmpPath.append(".tmp");
    std::string why;
    // The move runs only after a complete write, so a failed write leaves the existing file as it
    // was.
    if (!Files::WriteFileSynced(_tmpPath.c_str(), bytes, &why) ||
        !Files::MoveReplace(_tmpPath.c_str(), persistentDataPath.c_str(), &why))
        return fail(why);
    return true;
}

void PersistentDataManager::OnEnable() {
    // Relies on OnCreate having claimed the instance first; a duplicate must not subscribe.
    if (!IsTheInstance()) return;
    _coinListener = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [this](ObservedValue<BigInteger>* sender, const BigInteger&, const BigInteger&) {
            // The channel is shared by all BigInteger holders, so the sender is compared by
            // address with the record's own coin holder. That holder is read at each event, so one
            // put in its place later is followed too.
            if (sender && sender == persistentData.coinsAmountBigIntegerObservedValue.get()) Save();
        });
}

void PersistentDataManager::OnDisable() { _coinListener.Reset(); }

void PersistentDataManager::OnStart() {
    if (IsTheInstance() && initializationError) StartRoutine(ReportInitializationError());
}

Routine PersistentDataManager::ReportInitializationError() {
    // A load fails before analytics may be ready, so the report waits, and the settings are read
    // only afterwards.
    co_await wait::until([] { return Analytics::Get().IsInitialized(); });
    Analytics& analytics = Analytics::Get();
    const AnalyticsSettings* settings = analytics.Settings();
    if (!settings || !settings->submitErrors || !initializationError) co_return;
    const std::string text = "[PersistenceInit] version=" + applicationVersion + ": " + *initializationError;
    // The limit applies to the whole text, prefix included, so a long error loses its end and
    // keeps the version.
    analytics.AddErrorEvent(AnalyticsErrorSeverity::Critical, CutToCharacters(text, MaxErrorEventLength));
}
