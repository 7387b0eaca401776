/*
 * Checks that the player's record survives restarts, damaged files, failed writes and a killed
 * process. The fixture picks a temporary data directory before the manager is created, because
 * creation is when the record is read or first written. After that, a change of the record's own
 * coin balance travels through the static ObservedValue channel to the manager, which writes the
 * file within the same call, so a test can read the disk straight after SetValue. World::Reset
 * followed by EnsureInstance plays a restart.
 */
#include "core/save/persistent_data_manager.h"

#include "core/save/save_file_format.h"
#include "engine_fixture.h"
#include "platform/analytics.h"
#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/local/sdk_events.h"
#include "platform/log.h"
#include "platform/base/nrbf_bytes.h"
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
std::string ReadAll(const fs::path& p) {
    std::string out, error;
    EXPECT_TRUE(Files::ReadFile(p, out, &error)) << error;
    return out;
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(Files::WriteFileSynced(p, bytes, &error)) << error;
}

PersistentData DecodeFile(const fs::path& p) {
    SaveFileFormat::Decoded d;
    std::string error;
    // A failed decode is recorded, but d is still returned as it stands. A default record has a
    // null coins holder, so callers that follow the holder count on readable bytes.
    EXPECT_TRUE(SaveFileFormat::Decode(ReadAll(p), d, error)) << error;
    return std::move(d.data);
}

std::vector<fs::path> KeptAside(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("PersistentData.data.bad-", 0) == 0) out.push_back(e.path());
    return out;
}

std::vector<nlohmann::json> ErrorEvents() { return SdkEvents::Calls("analytics", "addErrorEvent"); }

class PersistentDataManagerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "ragwalk-save-XXXXXX").string();
        // mkdtemp replaces the X's in place and creates the directory, so it needs a writable
        // string, which afterwards holds the real path.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        _dir = tmpl;
        Files::SetDataDir(_dir);
        SdkEvents::UseMemory();
        Analytics::Use(nullptr);
    }
    void TearDown() override {
        EngineTest::TearDown();
        Analytics::Use(nullptr);
        SdkEvents::UseMemory();
        Files::SetDataDir({});
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    fs::path SavePath() const { return _dir / "PersistentData.data"; }
    const fs::path& dir() const { return _dir; }

    static std::string ValidFileBytes(int coins) {
        PersistentData d;
        // A default record has neither holder nor shard list. Both are dereferenced below, so this
        // has to come first.
        d.InitializeNullValues();
        // Written to the field and not through SetValue, so building the bytes announces no change
        // that a listener or a live manager would react to.
        d.coinsAmountBigIntegerObservedValue->value = coins;
        auto s = std::make_shared<ShardState>();
        s->itemId = "bow";
        s->collectedShards = std::vector<bool>{true, false, true};
        d.weaponShardStates->Add(s);
        d.weaponShardMigrationVersion = 2;
        return SaveFileFormat::Encode(d);
    }

private:
    fs::path _dir;
};
}  // namespace

TEST_F(PersistentDataManagerTest, FirstLaunchWritesAFreshRecordAtOnce) {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(PersistentDataManager::Instance(), m);
    EXPECT_EQ(PersistentDataManager::EnsureInstance(), m);
    EXPECT_EQ(m->gameObject().name, "PersistentDataManager");
    EXPECT_TRUE(m->gameObject().IsKeptAcrossLoads());
    EXPECT_EQ(m->persistentDataPath, SavePath());
    EXPECT_FALSE(m->initializationError.has_value());

    ASSERT_TRUE(fs::exists(SavePath()));
    fs::path tmp = SavePath();
    tmp += ".tmp";
    EXPECT_FALSE(fs::exists(tmp));
    const PersistentData d = DecodeFile(SavePath());
    EXPECT_FALSE(d.hasShownRatePrompt);
    EXPECT_EQ(d.coinsAmountBigIntegerObservedValue->value, 0);
    EXPECT_EQ(d.coinsAmountBigIntegerObservedValue->value.ToNetLayout(), (BigInteger::NetLayout{0, std::nullopt}));
    ASSERT_NE(d.weaponShardStates, nullptr);
    EXPECT_TRUE(d.weaponShardStates->empty());
    EXPECT_EQ(d.weaponShardMigrationVersion, 0);
}

TEST_F(PersistentDataManagerTest, CreatedBeforeTheFirstSceneItOutlivesSceneLoads) {
    Scenes::RegisterBuilder("SaveFirst", [](Scene&) { return true; });
    Scenes::RegisterBuilder("SaveSecond", [](Scene&) { return true; });
    PersistentDataManager::CreatePersistentDataManager();  // no scene is loaded yet
    PersistentDataManager* m = PersistentDataManager::Instance();
    ASSERT_NE(m, nullptr);
    Scenes::LoadSceneNow("SaveFirst");
    Frames(2);
    Scenes::LoadSceneNow("SaveSecond");
    Frames(2);
    EXPECT_EQ(PersistentDataManager::Instance(), m);
    EXPECT_TRUE(m->IsAlive());
    // Nothing here calls Save, so an 8 in the file means that the manager's subscription outlived
    // both loads.
    m->persistentData.coinsAmountBigIntegerObservedValue->SetValue(8);
    EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, 8) << "still listening";
}

TEST_F(PersistentDataManagerTest, LoadsTheStoredRecordQuietly) {
    WriteAll(SavePath(), ValidFileBytes(77));
    int notifications = 0;
    Subscription sub = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) { ++notifications; });
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 77);
    ASSERT_EQ(m->persistentData.weaponShardStates->Count(), 1);
    EXPECT_EQ((*m->persistentData.weaponShardStates)[0]->itemId, "bow");
    EXPECT_EQ(m->persistentData.weaponShardMigrationVersion, 2);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(ReadAll(SavePath()), ValidFileBytes(77)) << "a good load does not rewrite the file";
}

TEST_F(PersistentDataManagerTest, ANegativeStoredBalanceReadsAsZeroAndTheRestOfTheRecordStays) {
    WriteAll(SavePath(), ValidFileBytes(-2147483647));
    LogCapture cap;
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    // The correction to zero is made in memory only; the file keeps the negative number after the
    // load.
    EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 0);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "-2147483647"), 1);
    ASSERT_EQ(m->persistentData.weaponShardStates->Count(), 1);
    EXPECT_EQ(m->persistentData.weaponShardMigrationVersion, 2);
    EXPECT_EQ(ReadAll(SavePath()), ValidFileBytes(-2147483647)) << "the load itself writes nothing";
}

TEST_F(PersistentDataManagerTest, CoinBalancesSurviveARestart) {
    // 5 fits a 32-bit int, 2^31 is one past its largest value, 2147483647, and 2^40 needs more
    // than 32 bits, so both sides of the limit are tried.
    for (const BigInteger& coins : {BigInteger(5), BigInteger::Pow(2, 31), BigInteger::Pow(2, 40)}) {
        SCOPED_TRACE(coins.ToString());
        PersistentDataManager::EnsureInstance()->persistentData.coinsAmountBigIntegerObservedValue->SetValue(coins);
        // Ends the manager, so the next EnsureInstance has only the file to go by. On later passes
        // the SetValue above runs on the manager that the pass before created.
        World::Reset();  // the next process
        PersistentDataManager* m = PersistentDataManager::EnsureInstance();
        EXPECT_FALSE(m->initializationError.has_value());
        EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, coins);
        EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value.ToNetLayout(), coins.ToNetLayout());
    }
}

TEST_F(PersistentDataManagerTest, NullHolderAndListInTheFileAreFilledIn) {
    PersistentData d;  // holder and list null
    d.hasShownRatePrompt = true;
    WriteAll(SavePath(), SaveFileFormat::Encode(d));
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    ASSERT_NE(m->persistentData.coinsAmountBigIntegerObservedValue, nullptr);
    EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 0);
    ASSERT_NE(m->persistentData.weaponShardStates, nullptr);
    // The flag was set before encoding: filling in the null parts must not swap the rest of the
    // record for a fresh one.
    EXPECT_TRUE(m->persistentData.hasShownRatePrompt);
}

TEST_F(PersistentDataManagerTest, UnreadableFileStartsFreshIsKeptAsideAndReportedOnce) {
    const std::string valid = ValidFileBytes(500);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"garbage", "this is not a save file"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case needs a manager that has not loaded yet, an empty event list and no kept
        // files, or the counts of 1 further down would include the case before.
        World::Reset();
        SdkEvents::UseMemory();
        Analytics::Use(nullptr);
        for (const fs::path& p : KeptAside(dir())) fs::remove(p);
        WriteAll(SavePath(), bytes);

        // The kept file's name ends in the clock's ticks, so a fake clock makes the expected name
        // exact.
        Clock::FakeClock clock(Clock::TicksFromDate(2024, 3, 1, 12, 0, 0));
        Clock::ScopedClock useClock(clock);
        LogCapture cap;
        PersistentDataManager* m = PersistentDataManager::EnsureInstance();
        ASSERT_TRUE(m->initializationError.has_value());
        EXPECT_TRUE(cap.Contains(LogLevel::Exception, "PersistentData.data"));
        EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 0);
        EXPECT_TRUE(m->persistentData.weaponShardStates->empty());
        EXPECT_EQ(ReadAll(SavePath()), bytes) << "the load does not write over the file";

        Frames(5);
        EXPECT_TRUE(ErrorEvents().empty()) << "nothing is sent before analytics starts";
        Analytics::Get().Initialize();
        // The report waits until analytics has started and goes out while frames run, so frames
        // are needed on both sides of Initialize to show it.
        Frames(5);
        const auto events = ErrorEvents();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["severity"], "Critical");
        const std::string message = events[0]["message"];
        EXPECT_EQ(message.rfind("[PersistenceInit] version=" + PersistentDataManager::applicationVersion + ": ", 0), 0u)
            << message;
        EXPECT_NE(message.find(*m->initializationError), std::string::npos);
        Frames(30);
        EXPECT_EQ(ErrorEvents().size(), 1u);

        // The first save keeps the unreadable file first, then writes the fresh record.
        m->persistentData.coinsAmountBigIntegerObservedValue->SetValue(12);
        const std::vector<fs::path> kept = KeptAside(dir());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].filename().string(), "PersistentData.data.bad-" + std::to_string(clock.UtcNowTicks()));
        EXPECT_EQ(ReadAll(kept[0]), bytes);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, kept[0].string()));
        EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, 12);

        // By now the file on disk is a good one written by this manager, so it is replaced without
        // being kept.
        m->persistentData.coinsAmountBigIntegerObservedValue->SetValue(13);
        EXPECT_EQ(KeptAside(dir()).size(), 1u) << "only the first save keeps a file aside";
        EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, 13);
    }
}

TEST_F(PersistentDataManagerTest, ErrorEventFollowsTheAnalyticsSettings) {
    AnalyticsSettings off;
    off.submitErrors = false;
    // Two ways to send nothing: settings that turn error reports off, and no settings at all. In
    // both, the load error is still recorded on the manager.
    for (std::optional<AnalyticsSettings> settings : {std::optional<AnalyticsSettings>(off), std::optional<AnalyticsSettings>()}) {
        World::Reset();
        SdkEvents::UseMemory();
        Analytics::Use(MakeLocalAnalytics(settings));
        WriteAll(SavePath(), "broken");
        LogCapture cap;
        PersistentDataManager* m = PersistentDataManager::EnsureInstance();
        ASSERT_TRUE(m->initializationError.has_value());
        Analytics::Get().Initialize();
        Frames(5);
        EXPECT_TRUE(ErrorEvents().empty());
    }
}

TEST_F(PersistentDataManagerTest, ErrorEventIsCutTo8191Characters) {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    // Makes 9000 characters in 18000 bytes, so a limit counted in bytes would give a different
    // result from one counted in characters.
    std::string longError;
    for (int i = 0; i < 9000; ++i) longError += "\xC3\xA9";  // two bytes, one character
    m->initializationError = longError;
    Analytics::Get().Initialize();
    Frames(3);
    const auto events = ErrorEvents();
    ASSERT_EQ(events.size(), 1u);
    const std::string message = events[0]["message"];
    size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: C3 counts, A9 does not.
    for (unsigned char c : message) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(characters, 8191u);
    EXPECT_EQ(message.back(), '\xA9') << "never cut inside a character";
}

TEST_F(PersistentDataManagerTest, AnotherRootTypeStartsFreshWithoutAnErrorAndIsKeptAside) {
    // A stream whose root object is a ShardState with three named members. It can be read, so it
    // is handled as the wrong kind of record and not as a damaged file: a warning, but no
    // initializationError and no error event.
    NrbfBytes b;
    b.Header(1).Library(2, SaveFileFormat::GameLibrary);
    b.U8(5).I32(1).Str("ShardState").I32(3).Str("itemId").Str("unlocked").Str("collectedShards");
    b.U8(1).U8(0).U8(7).U8(1).U8(1).I32(2).U8(10).U8(1).U8(10).End();
    WriteAll(SavePath(), b.str());
    LogCapture cap;
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    EXPECT_FALSE(m->initializationError.has_value());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "another kind of record"));
    EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 0);
    EXPECT_EQ(ReadAll(SavePath()), b.str()) << "the file stays until the next save";
    Analytics::Get().Initialize();
    Frames(3);
    EXPECT_TRUE(ErrorEvents().empty());

    ASSERT_TRUE(m->Save());
    const auto kept = KeptAside(dir());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadAll(kept[0]), b.str());
    EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, 0);
}

TEST_F(PersistentDataManagerTest, EveryCoinChangeOfTheRecordsHolderSaves) {
    BigIntegerObservedValue other;
    int thrown = 0;
    // Subscribed before the manager, and throwing: the manager's listener still runs.
    Subscription first = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) {
            ++thrown;
            throw std::runtime_error("first listener failed");
        });
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    auto& coins = *m->persistentData.coinsAmountBigIntegerObservedValue;
    // With the file gone, its return is the sign that a save took place.
    ASSERT_TRUE(fs::remove(SavePath()));

    other.SetValue(1000);
    EXPECT_FALSE(fs::exists(SavePath())) << "another holder's change is not the balance";
    coins.SetValue(0);
    EXPECT_FALSE(fs::exists(SavePath())) << "no change, no save";

    LogCapture cap;
    coins.SetValue(2147483648LL);
    ASSERT_TRUE(fs::exists(SavePath()));
    EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, BigInteger(2147483648LL));
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "first listener failed"));
    // The throwing listener hears both holders: once for the 1000 of other and once for
    // 2147483648. Setting coins to its current 0 announced nothing.
    EXPECT_EQ(thrown, 2);

    ASSERT_TRUE(fs::remove(SavePath()));
    // The value is the same, so no announcement reaches the manager's listener; the save flag
    // takes a way of its own.
    coins.SetValue(2147483648LL, true);
    EXPECT_TRUE(fs::exists(SavePath())) << "save-on-set saves without a change";

    m->gameObject().SetActive(false);
    ASSERT_TRUE(fs::remove(SavePath()));
    coins.SetValue(3);
    EXPECT_FALSE(fs::exists(SavePath())) << "a disabled manager does not listen";
}

TEST_F(PersistentDataManagerTest, AFailedSaveIsLoggedAndKeepsTheRecord) {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    const std::string before = ReadAll(SavePath());
    fs::path tmp = SavePath();
    tmp += ".tmp";
    fs::create_directory(tmp);  // the temporary file cannot be created
    LogCapture cap;
    // The failure surfaces in the log and not as an exception to the caller. The new balance stays
    // in memory, where a later Save can still write it.
    m->persistentData.coinsAmountBigIntegerObservedValue->SetValue(55);
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "Player progress could not be saved. In-memory changes are not durable."));
    EXPECT_EQ(m->persistentData.coinsAmountBigIntegerObservedValue->value, 55);
    EXPECT_EQ(ReadAll(SavePath()), before) << "the old file is untouched";
    fs::remove(tmp);
    EXPECT_TRUE(m->Save());
    EXPECT_EQ(DecodeFile(SavePath()).coinsAmountBigIntegerObservedValue->value, 55);
}

TEST_F(PersistentDataManagerTest, ASecondManagerDestroysItself) {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    GameObject* go = CreateGameObject("Another");
    PersistentDataManager* second = go->AddComponent<PersistentDataManager>();
    EXPECT_FALSE(go->IsAlive());
    EXPECT_FALSE(second->IsAlive());
    EXPECT_EQ(PersistentDataManager::Instance(), m);
    Frames(1);
    EXPECT_EQ(PersistentDataManager::Instance(), m);
    EXPECT_EQ(FindObjectsOfType<PersistentDataManager>().size(), 1u);
}

// A child process saves without pause and is killed at a varying moment; the file must then decode
// and hold at least the last save the child reported. fork gives each child a copy of the parent's
// unchanged record, so only the number in acknowledged carries progress from one child to the
// next.
TEST_F(PersistentDataManagerTest, KilledMidSaveNeverLeavesAnUnreadableFile) {
    PersistentDataManager* m = PersistentDataManager::EnsureInstance();
    ASSERT_TRUE(fs::exists(SavePath()));
    std::mt19937 rng(7311);
    constexpr int kIterations = 120;
    int64_t acknowledged = 0;
    for (int iteration = 0; iteration < kIterations; ++iteration) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves in a loop, growing the record, and tells the parent after each save.
            ::close(pipeFds[0]);
            auto& data = m->persistentData;
            // Starts one above what the file already holds, so the stored balance keeps growing
            // from child to child and the lower bound checked below stays meaningful.
            for (int64_t i = acknowledged + 1;; ++i) {
                if (i % 7 == 0) {
                    auto s = std::make_shared<ShardState>();
                    s->itemId = "weapon" + std::to_string(i);
                    s->collectedShards = std::vector<bool>(static_cast<size_t>(i % 13), true);
                    data.weaponShardStates->Add(s);
                }
                // Multiplying by 2^33 keeps the balance beyond 32 bits, and dividing by it gives i
                // back. SetValue saves before it returns, so the byte sent next stands for a
                // finished save.
                data.coinsAmountBigIntegerObservedValue->SetValue(BigInteger(i) * BigInteger::Pow(2, 33));
                const char tick = 1;
                if (::write(pipeFds[1], &tick, 1) != 1) _exit(2);
            }
        }
        ::close(pipeFds[1]);
        // Wait for a few saves, then kill at a random point of the next one.
        const int wanted = 1 + static_cast<int>(rng() % 3);
        int seen = 0;
        char buffer[64];
        while (seen < wanted) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen += static_cast<int>(n);
        }
        // volatile keeps the compiler from dropping a loop with no visible result; its random
        // length varies the delay before the kill.
        volatile uint64_t spin = 0;
        const uint64_t spins = rng() % 400000;
        for (uint64_t i = 0; i < spins; ++i) spin = spin + i;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Saves the parent heard about before the kill are on disk.
        while (true) {
            // Ticks left in the pipe still count. The loop ends because the parent has closed its
            // own write end and the child is dead; with a write end still open, read would block
            // for good.
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen += static_cast<int>(n);
        }
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child must have been killed, not have exited";
        ASSERT_GE(seen, wanted);

        SaveFileFormat::Decoded decoded;
        std::string bytes, error;
        ASSERT_TRUE(Files::ReadFile(SavePath(), bytes, &error)) << error;
        ASSERT_TRUE(SaveFileFormat::Decode(bytes, decoded, error)) << "iteration " << iteration << ": " << error;
        const BigInteger coins = decoded.data.coinsAmountBigIntegerObservedValue->value;
        // With acknowledged = 4 and seen = 2 the file must hold at least 6 * 2^33. It may hold 7 *
        // 2^33 if the kill came after a save but before its byte, so the check is not for
        // equality.
        const BigInteger expectedAtLeast = BigInteger(acknowledged + seen) * BigInteger::Pow(2, 33);
        ASSERT_GE(coins, expectedAtLeast) << "iteration " << iteration;
        // Taken from the file and not from seen, so a save that went unreported is counted and the
        // next child starts above it.
        acknowledged = (coins / BigInteger::Pow(2, 33)).ToInt64();
    }
}
