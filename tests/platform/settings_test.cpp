/*
 * Exercises the Prefs key-value store through its public calls: typed get and set, the dirty flag,
 * Flush, and the switch between the memory and file backends. The store has no instance, so its
 * state would carry over from test to test; the fixture puts it on the memory backend before and
 * after each one. The file tests mostly follow one path: UseFile on a path in a temporary folder,
 * set values, Flush, then read the bytes raw or call UseFile again to load them back. Log lines
 * are counted through a LogCapture, which has to exist before the call being checked. Later tests
 * compare the saved text with a tree dumped by nlohmann::json and count allocations across saves.
 */
#include "platform/settings.h"

#include "platform/base/clock.h"
#include "platform/files.h"
#include "platform/log.h"

#include "alloc_count.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// A failed read marks the test as failed but does not stop it, because the fatal ASSERT macros
// need a function that returns void. The caller then goes on with whatever is in the string.
std::string ReadRaw(const fs::path& p) {
    std::string out;
    EXPECT_TRUE(Files::ReadFile(p, out)) << p;
    return out;
}

// ASSERT returns from this helper alone, so after a failed write the calling test carries on
// without the file it expected.
void WriteRaw(const fs::path& p, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(Files::WriteFileSynced(p, bytes, &error)) << error;
}

// Lists one level of the folder, subfolders included. The sorted set makes comparisons independent
// of the order in which the file system returns entries.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Comparing bits tells 0.f from -0.f, which are equal under ==: their patterns are 0x00000000 and
// 0x80000000.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Each test gets its own folder and a fixed clock (kept-aside names carry the UTC ticks), and
// leaves the store on the memory backend so nothing leaks into the next test.
class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _clock.SetDate(2026, 12, 27, 10, 0, 0);
        Prefs::UseMemory();
    }
    void TearDown() override { Prefs::UseMemory(); }

    // Builds the path without creating anything, so a test that writes nothing first starts with
    // the file absent.
    fs::path File() const { return _dir / "settings.json"; }
    // Reads the clock at the time of the call. It has to be called after any change to the clock
    // and with the same time in force as the UseFile that moves a file aside, or the ticks in the
    // two names differ.
    std::string BadName() const { return fmt::format("settings.json.bad-{}", _clock.UtcNowTicks()); }

    TempDir _dir;
    Clock::FakeClock _clock;
    // Must stay below _clock: members are built in declaration order and destroyed in reverse, so
    // the scope that refers to the clock starts after it and ends before it.
    Clock::ScopedClock _scoped{_clock};
};

// Walks one store from empty through set, delete, flush and delete-all. Reads with a default come
// first, which also shows that asking for an absent key neither creates it nor makes the store
// dirty.
TEST_F(PrefsTest, TypedValuesWithDefaultsOnTheMemoryBackend) {
    EXPECT_EQ(Prefs::GetInt("coins"), 0);
    EXPECT_EQ(Prefs::GetInt("coins", 5), 5);
    EXPECT_EQ(Prefs::GetFloat("volume", 0.75f), 0.75f);
    EXPECT_EQ(Prefs::GetString("name", "none"), "none");
    EXPECT_FALSE(Prefs::HasKey("coins"));
    EXPECT_FALSE(Prefs::IsDirty());

    Prefs::SetInt("coins", -12);
    Prefs::SetFloat("volume", 0.25f);
    Prefs::SetString("name", "ragwalker");
    EXPECT_TRUE(Prefs::IsDirty());
    EXPECT_EQ(Prefs::GetInt("coins", 5), -12);
    EXPECT_EQ(Prefs::GetFloat("volume", 0.75f), 0.25f);
    EXPECT_EQ(Prefs::GetString("name", "none"), "ragwalker");
    for (const char* key : {"coins", "volume", "name"}) EXPECT_TRUE(Prefs::HasKey(key)) << key;

    Prefs::DeleteKey("coins");
    EXPECT_FALSE(Prefs::HasKey("coins"));
    EXPECT_EQ(Prefs::GetInt("coins", 5), 5);
    EXPECT_TRUE(Prefs::HasKey("volume"));

    // With the memory backend there is nothing to write, yet Flush still reports success and
    // clears the dirty flag. That makes the flag meaningful for the DeleteAll that follows: it
    // starts out false and has to turn true.
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_FALSE(Prefs::IsDirty());
    Prefs::DeleteAll();
    EXPECT_TRUE(Prefs::IsDirty());
    EXPECT_FALSE(Prefs::HasKey("volume"));
    EXPECT_FALSE(Prefs::HasKey("name"));
    EXPECT_TRUE(Prefs::Flush());

    // The memory backend reports an empty path, and the test's folder is still empty after two
    // flushes.
    EXPECT_TRUE(Prefs::FilePath().empty());
    EXPECT_TRUE(Names(_dir.path()).empty());
}

// Setting a key with a new type moves it out of its old type. Here "k" goes from float to int to
// string, and a read as another type gives the caller's default, with no conversion of the stored
// value.
TEST_F(PrefsTest, AKeyHoldsOneTypeAndOtherTypesReadAsDefault) {
    Prefs::SetFloat("k", 0.5f);
    EXPECT_EQ(Prefs::GetInt("k", 7), 7);
    EXPECT_EQ(Prefs::GetString("k", "d"), "d");

    Prefs::SetInt("k", 3);
    EXPECT_EQ(Prefs::GetInt("k"), 3);
    EXPECT_EQ(Prefs::GetFloat("k", 9.f), 9.f);
    // The getter's default would look the same if the old float were merely hidden. Looking in the
    // map itself shows that the entry has been removed.
    EXPECT_EQ(Prefs::Snapshot().floats.count("k"), 0u);

    Prefs::SetString("k", "three");
    EXPECT_EQ(Prefs::GetString("k"), "three");
    EXPECT_EQ(Prefs::GetInt("k", 7), 7);
    EXPECT_EQ(Prefs::Snapshot().ints.count("k"), 0u);
    EXPECT_TRUE(Prefs::HasKey("k"));

    Prefs::DeleteKey("k");
    EXPECT_FALSE(Prefs::HasKey("k"));
    // Three empty maps show that DeleteKey left no trace of the types "k" held earlier.
    const Prefs::Values& v = Prefs::Snapshot();
    EXPECT_TRUE(v.ints.empty() && v.floats.empty() && v.strings.empty());
}

TEST_F(PrefsTest, OnlyRealChangesMakeTheStoreDirty) {
    Prefs::SetInt("i", 1);
    Prefs::SetFloat("f", 0.f);
    Prefs::SetString("s", "x");
    // Clears the dirty flag, so the checks below see just the effect of the calls after it.
    ASSERT_TRUE(Prefs::Flush());

    // Writing values equal to the stored ones, or deleting a key that does not exist, must not
    // cause a save.
    Prefs::SetInt("i", 1);
    Prefs::SetFloat("f", 0.f);
    Prefs::SetString("s", "x");
    Prefs::DeleteKey("absent");
    EXPECT_FALSE(Prefs::IsDirty());

    Prefs::SetFloat("f", -0.f);  // a different value, though it compares equal
    EXPECT_TRUE(Prefs::IsDirty());
    // The default of 1.f makes a missing key fail the check, and the bit comparison is needed
    // because -0.f == 0.f would hold even if the sign had been lost.
    EXPECT_EQ(Bits(Prefs::GetFloat("f", 1.f)), Bits(-0.f));
}

TEST_F(PrefsTest, NonFiniteFloatsAreRefused) {
    Prefs::SetFloat("f", 2.f);
    ASSERT_TRUE(Prefs::Flush());
    // For each refused value the earlier 2.f stays in place and the store stays clean, so a bad
    // result in the caller cannot overwrite a good setting.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        // A new capture for each value means each must give its own warning; one shared by the
        // loop would let the first warning satisfy the later checks.
        LogCapture cap;
        Prefs::SetFloat("f", bad);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, "\"f\""));
        EXPECT_EQ(Prefs::GetFloat("f"), 2.f);
        EXPECT_FALSE(Prefs::IsDirty());
    }
}

TEST_F(PrefsTest, FileRoundTripKeepsEveryValueExactly) {
    // The list leans on the edges of the type: both zeros, the largest finite values, the smallest
    // subnormal (1e-45f rounds to it), the smallest normal, and 16777216, which is 2^24, where
    // floats stop holding each whole number.
    const float floats[] = {0.1f, 1e-7f, 3.4028235e38f, -3.4028235e38f, -0.f, 0.f, 1e-45f, FLT_MIN,
                            16777216.f, 1.f / 3.f, 123456.789f, -2.5f,
                            // Its shortest text read as a double and then narrowed lands one ulp off.
                            7.0385307e-26f};
    const int ints[] = {INT_MIN, INT_MAX, 0, -1, 42};
    // Covers characters that JSON must escape and UTF-8 sequences of two, three and four bytes.
    // The explicit length of 10 keeps the null byte and what follows it; without it the string
    // would end after "nul".
    const std::string strings[] = {"", "plain", "quote \" backslash \\ slash /", "line\nbreak\ttab",
                                   "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", std::string("nul\0inside", 10)};

    Prefs::UseFile(File());
    EXPECT_EQ(Prefs::FilePath(), File());
    // The letter in front of the index keeps the types apart. With plain "0", "1" and so on, the
    // later loops would take the keys over from the floats, as a key holds one type.
    for (size_t i = 0; i < std::size(floats); ++i) Prefs::SetFloat(fmt::format("f{}", i), floats[i]);
    for (size_t i = 0; i < std::size(ints); ++i) Prefs::SetInt(fmt::format("i{}", i), ints[i]);
    for (size_t i = 0; i < std::size(strings); ++i) Prefs::SetString(fmt::format("s{}", i), strings[i]);
    Prefs::SetString("", "empty key");
    ASSERT_TRUE(Prefs::Flush());
    EXPECT_FALSE(Prefs::IsDirty());
    // One name in the folder shows that the save left no temporary file behind.
    EXPECT_EQ(Names(_dir.path()), (std::set<std::string>{"settings.json"}));

    // Leaving the file backend drops the values from memory, so what is read after the next
    // UseFile must have come from the file.
    Prefs::UseMemory();
    EXPECT_FALSE(Prefs::HasKey("f0"));
    Prefs::UseFile(File());
    EXPECT_FALSE(Prefs::IsDirty());
    // The defaults in these loops, 99 and "?", are not among the stored values, so a key lost on
    // the way cannot pass as a match.
    for (size_t i = 0; i < std::size(floats); ++i) {
        SCOPED_TRACE(floats[i]);
        EXPECT_EQ(Bits(Prefs::GetFloat(fmt::format("f{}", i), 99.f)), Bits(floats[i]));
    }
    for (size_t i = 0; i < std::size(ints); ++i) EXPECT_EQ(Prefs::GetInt(fmt::format("i{}", i), 99), ints[i]);
    for (size_t i = 0; i < std::size(strings); ++i) EXPECT_EQ(Prefs::GetString(fmt::format("s{}", i), "?"), strings[i]);
    EXPECT_EQ(Prefs::GetString(""), "empty key");
}

TEST_F(PrefsTest, SeededRandomFloatBitPatternsSurviveTheFile) {
    // The standard fixes the output of mt19937 for a given seed, so the same 10000 values are
    // tested on each run and platform.
    std::mt19937 rng(20261227);
    std::vector<float> values;
    while (values.size() < 10000) {
        // Drawing the bits and not the number spreads the values over the whole exponent range,
        // subnormals included. Infinities and NaNs are dropped on the next line because SetFloat
        // refuses them.
        const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
        if (std::isfinite(f)) values.push_back(f);
    }
    Prefs::UseFile(File());
    for (size_t i = 0; i < values.size(); ++i) Prefs::SetFloat(std::to_string(i), values[i]);
    ASSERT_TRUE(Prefs::Flush());
    // Choosing the same path again loads the file afresh, so the comparison runs against what was
    // written.
    Prefs::UseFile(File());
    int wrong = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // The NAN default has bits that no finite value shares, so a missing key counts as wrong.
        // The && adds to the count just on a mismatch, and the limit of five keeps a broad failure
        // from flooding the output.
        if (Bits(Prefs::GetFloat(std::to_string(i), NAN)) != Bits(values[i]) && ++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << values[i] << " came back as " << Prefs::GetFloat(std::to_string(i));
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PrefsTest, HandWrittenNumbersReadAsTheNearestFloat) {
    // Text as a person might type it: a whole number among the floats, more digits than a float
    // can hold, and a negative zero. "b" is 0.1f written out as a double, so it must give the same
    // float as "a".
    WriteRaw(File(), R"({"floats": {"a": 0.1, "b": 0.10000000149011612, "c": 1e-7, "d": 3.4028235e38, "e": -0.0,
                                    "f": 2, "g": 16777217, "h": 1.00000005960464477539062500001}})");
    Prefs::UseFile(File());
    EXPECT_EQ(Bits(Prefs::GetFloat("a")), Bits(0.1f));
    EXPECT_EQ(Bits(Prefs::GetFloat("b")), Bits(0.1f));
    EXPECT_EQ(Bits(Prefs::GetFloat("c")), Bits(1e-7f));
    EXPECT_EQ(Bits(Prefs::GetFloat("d")), Bits(FLT_MAX));
    EXPECT_EQ(Bits(Prefs::GetFloat("e", 1.f)), Bits(-0.f));
    EXPECT_EQ(Prefs::GetFloat("f"), 2.f);
    // 16777217 is 2^24 + 1 and lies halfway between the floats 16777216 and 16777218. Ties go to
    // the even neighbour, which is 16777216.
    EXPECT_EQ(Prefs::GetFloat("g"), 16777216.f);
    // Just above the midpoint between 1 and the next float: rounds up, though as a double it is a tie.
    EXPECT_EQ(Prefs::GetFloat("h"), std::nextafter(1.f, 2.f));
}

TEST_F(PrefsTest, FileHasTheThreeTypedSectionsAndShortFloats) {
    Prefs::UseFile(File());
    Prefs::SetInt("key", 1);
    Prefs::SetFloat("key2", 0.5f);
    Prefs::SetFloat("tenth", 0.1f);
    Prefs::SetString("key3", "x");
    ASSERT_TRUE(Prefs::Flush());

    const std::string text = ReadRaw(File());
    const nlohmann::json j = nlohmann::json::parse(text);
    // Comparing parsed values ignores spacing and the order of keys, so the number format and the
    // section order are checked on the raw text below.
    EXPECT_EQ(j, nlohmann::json::parse(R"({"ints": {"key": 1}, "floats": {"key2": 0.5, "tenth": 0.1},
                                           "strings": {"key3": "x"}})"));
    // The shortest text that reads back as the same float, not the double expansion.
    EXPECT_NE(text.find("0.1"), std::string::npos) << text;
    // Written as a double, 0.1f would start 0.10000000149, which this search would find.
    EXPECT_EQ(text.find("0.100000"), std::string::npos) << text;
    // Sections appear in a fixed order so diffs of the file stay readable.
    EXPECT_LT(text.find("\"ints\""), text.find("\"floats\""));
    EXPECT_LT(text.find("\"floats\""), text.find("\"strings\""));
}

TEST_F(PrefsTest, AMissingFileIsAnEmptyStoreAndIsWrittenOnlyWhenChanged) {
    // Set up before UseFile so that the checks at the end cover the load too: a missing file is
    // the normal first start and must log no warning or error.
    LogCapture cap;
    Prefs::UseFile(File());
    EXPECT_FALSE(Prefs::HasKey("anything"));
    EXPECT_FALSE(Prefs::IsDirty());
    // Flush succeeds with nothing to save and does not create the file; the first change is what
    // brings it into being.
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_FALSE(Files::Exists(File()));
    Prefs::SetInt("a", 1);
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_TRUE(Files::Exists(File()));
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0);
    EXPECT_EQ(cap.Count(LogLevel::Error), 0);
}

TEST_F(PrefsTest, FailedFlushKeepsValuesAndTheOldFile) {
    Prefs::UseFile(File());
    Prefs::SetInt("a", 1);
    ASSERT_TRUE(Prefs::Flush());
    // Kept to show that a failed save leaves the earlier file byte for byte as it was.
    const std::string saved = ReadRaw(File());

    Prefs::SetInt("a", 2);
    // A folder squatting on the temp name makes the write fail even for root.
    fs::create_directory(_dir / "settings.json.tmp");
    LogCapture cap;
    EXPECT_FALSE(Prefs::Flush());
    EXPECT_EQ(cap.Count(LogLevel::Error, File().string()), 1);
    // The flag has to survive a failed save. It is what lets the later Flush write the value
    // without another Set call.
    EXPECT_TRUE(Prefs::IsDirty());
    EXPECT_EQ(Prefs::GetInt("a"), 2);
    EXPECT_EQ(ReadRaw(File()), saved);

    EXPECT_FALSE(Prefs::Flush());
    EXPECT_EQ(cap.Count(LogLevel::Error, File().string()), 1) << "the same error again is not said again";

    // With the temporary name free again, the pending change is saved, and the folder listing then
    // shows that no temporary file remains.
    fs::remove(_dir / "settings.json.tmp");
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_FALSE(Prefs::IsDirty());
    EXPECT_EQ(Names(_dir.path()), (std::set<std::string>{"settings.json"}));
    Prefs::UseFile(File());
    EXPECT_EQ(Prefs::GetInt("a"), 2);
}

TEST_F(PrefsTest, FlushIntoAMissingFolderFailsWithoutLosingValues) {
    // The folder "gone" is not created, and Flush does not create it either: it fails, logs one
    // error and keeps the value in memory.
    const fs::path file = _dir / "gone" / "settings.json";
    Prefs::UseFile(file);
    Prefs::SetString("s", "kept");
    LogCapture cap;
    EXPECT_FALSE(Prefs::Flush());
    EXPECT_EQ(cap.Count(LogLevel::Error, "settings.json"), 1);
    EXPECT_EQ(Prefs::GetString("s"), "kept");
    EXPECT_TRUE(Prefs::IsDirty());
}

TEST_F(PrefsTest, ACorruptFileIsKeptAsideAndTheStoreStartsFromDefaults) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // These are bytes that are not JSON, JSON cut short or followed by more text, and valid JSON
    // whose root is not an object. The explicit length keeps the leading null byte, at which the
    // string would otherwise end. The 200,000 open brackets check that sheer depth is handled as a
    // corrupt file and does not bring the loader down.
    const Case cases[] = {
        {"garbage bytes", std::string("\x00\xff\x13garbage\x80", 12)},
        {"truncated JSON", R"({"ints": {"a": 1}, "floats": {"b": 0.)"},
        {"array at the root", R"([{"ints": {"a": 1}}])"},
        {"number at the root", "17"},
        {"empty file", ""},
        {"trailing garbage", R"({"ints": {"a": 1}} x)"},
        {"deeply nested", std::string(200'000, '[')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps files moved aside in earlier rounds out of this one.
        TempDir dir;
        const fs::path file = dir / "settings.json";
        WriteRaw(file, c.bytes);
        _clock.Advance(1.0);  // a new kept-aside name each round
        const fs::path aside = dir / BadName().c_str();

        LogCapture cap;
        Prefs::UseFile(file);
        // The name of the moved file begins with the path of the original, so a second warning
        // that named just the moved file would be counted here as well.
        EXPECT_EQ(cap.Count(LogLevel::Warning, file.string()), 1);
        EXPECT_TRUE(cap.Contains(LogLevel::Warning, aside.string()));
        EXPECT_EQ(cap.Count(LogLevel::Error), 0);
        // The whole file is moved, not copied: its exact bytes are under the new name and the
        // original path is free.
        EXPECT_EQ(ReadRaw(aside), c.bytes);
        EXPECT_FALSE(Files::Exists(file));

        EXPECT_EQ(Prefs::GetInt("a", 9), 9);
        EXPECT_FALSE(Prefs::HasKey("a"));

        // No value was set, yet this Flush writes a file with three empty sections. A file that
        // was absent from the start is treated differently and stays unwritten until something
        // changes.
        ASSERT_TRUE(Prefs::Flush());
        // The last argument turns exceptions off. Text that does not parse gives a discarded
        // value, which fails the comparison below without ending the test early.
        const auto j = nlohmann::json::parse(ReadRaw(file), nullptr, false);
        EXPECT_EQ(j, nlohmann::json::parse(R"({"ints": {}, "floats": {}, "strings": {}})"));
        Prefs::UseFile(file);
        EXPECT_EQ(cap.Count(LogLevel::Warning), 1) << "the rewritten file loads cleanly";
    }
}

TEST_F(PrefsTest, AFileThatCannotBeOpenedIsLeftAloneAndTheSessionRunsOnDefaults) {
    // Makes settings.json itself a folder, so the path exists but cannot be read as a file. The
    // folder within it shows afterwards whether anything was moved or replaced.
    fs::create_directories(File() / "inside");
    LogCapture cap;
    Prefs::UseFile(File());
    EXPECT_EQ(cap.Count(LogLevel::Warning, File().string()), 1);
    EXPECT_TRUE(fs::is_directory(File() / "inside")) << "left where it is";
    Prefs::SetInt("a", 1);
    EXPECT_EQ(Prefs::GetInt("a"), 1) << "the session still has its values in memory";
    // Saving is refused for as long as the session uses this path, even with a changed value
    // waiting. The warning from the load stands for these failures too, so the total below stays
    // at one.
    EXPECT_FALSE(Prefs::Flush());
    EXPECT_FALSE(Prefs::Flush());
    EXPECT_EQ(cap.Count(LogLevel::Warning) + cap.Count(LogLevel::Error), 1) << "said once";
    EXPECT_TRUE(fs::is_directory(File() / "inside")) << "nothing is written over it";
    EXPECT_EQ(Names(_dir.path()), (std::set<std::string>{"settings.json"})) << "nothing is kept aside";
}

TEST_F(PrefsTest, ASectionOfTheWrongTypeIsKeptAsideWhileTheOthersLoad) {
    // Valid JSON with one section of the wrong type. Unlike a corrupt file, it stays in place and
    // its other sections are used.
    const std::string bad = R"({"ints": "oops", "floats": {"g": 0.25}, "strings": {"t": "ok"}})";
    WriteRaw(File(), bad);
    const fs::path aside = _dir / BadName().c_str();
    LogCapture cap;
    Prefs::UseFile(File());
    EXPECT_EQ(Prefs::GetFloat("g"), 0.25f);
    EXPECT_EQ(Prefs::GetString("t"), "ok") << "a wrong-type section does not drop the others";
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "\"ints\""));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, aside.string()));
    EXPECT_EQ(nlohmann::json::parse(ReadRaw(aside)), nlohmann::json::parse(R"({"ints": "oops"})"))
        << "only what could not be read is kept aside";
    EXPECT_EQ(ReadRaw(File()), bad) << "the file is rewritten only at the next save";
    // Flush rewrites the file although no value was set, because part of it could not be loaded.
    // The reload then shows that the good sections survived the rewrite.
    ASSERT_TRUE(Prefs::Flush());
    Prefs::UseFile(File());
    EXPECT_EQ(Prefs::GetString("t"), "ok");
    EXPECT_EQ(Prefs::GetFloat("g"), 0.25f);
}

TEST_F(PrefsTest, ARepeatedSaveErrorIsLoggedOnce) {
    const fs::path file = _dir / "missing" / "settings.json";
    Prefs::UseFile(file);
    LogCapture cap;
    // Each round changes the value, so each Flush has something to save and fails for the same
    // reason. Just the first failure is logged.
    for (int i = 0; i < 5; ++i) {
        Prefs::SetInt("a", i);
        EXPECT_FALSE(Prefs::Flush());
    }
    EXPECT_EQ(cap.Count(LogLevel::Error), 1);
    // Once the folder exists, the pending change is written without another Set; the last value
    // set was 4.
    fs::create_directories(file.parent_path());
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_EQ(Prefs::GetInt("a"), 4);
}

TEST_F(PrefsTest, WronglyTypedEntriesAreSkippedOneWarningEach) {
    // The bad numbers sit just past the limits: 4294967296 is 2^32, -2147483649 is one below
    // INT_MIN, and 1e39 is beyond the largest float. INT_MAX itself must load, and so must the
    // whole number 3 among the floats. "b" appears under both ints and strings to force a clash,
    // and "deep" is valid JSON nested 50,000 levels down.
    WriteRaw(File(), R"({
        "ints": {"a": "text", "b": 2, "c": 1.5, "d": 4294967296, "e": -2147483649, "n": null, "max": 2147483647},
        "floats": {"f": "x", "g": 0.25, "h": 3, "o": {"nested": 1}, "huge": 1e39},
        "strings": {"s": 5, "t": "ok", "u": ["x"], "b": "clash", "deep": )" + std::string(50'000, '[') +
                                 std::string(50'000, ']') + R"(},
        "extra": true
    })");
    LogCapture cap;
    Prefs::UseFile(File());

    EXPECT_EQ(Prefs::GetInt("b"), 2);
    EXPECT_EQ(Prefs::GetInt("max"), INT_MAX);
    EXPECT_EQ(Prefs::GetFloat("g"), 0.25f);
    EXPECT_EQ(Prefs::GetFloat("h"), 3.f);
    EXPECT_EQ(Prefs::GetString("t"), "ok");
    // The int has already claimed "b", so the string of that name is dropped and the read gives
    // its default.
    EXPECT_EQ(Prefs::GetString("b", "int wins"), "int wins");
    for (const char* key : {"a", "c", "d", "e", "n", "f", "o", "huge", "s", "u", "deep"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Prefs::HasKey(key));
        EXPECT_EQ(cap.Count(LogLevel::Warning, fmt::format("\"{}\"", key)), 1);
    }
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "\"extra\""));
    // Eleven bad entries, the clash on "b" and the unknown section.
    EXPECT_EQ(cap.Count(LogLevel::Warning, File().string()), 13);
    // The value of "deep" alone is 100,000 characters long, so a warning that quoted values whole
    // would break this limit.
    for (const LogEntry& e : cap.Entries()) EXPECT_LT(e.text.size(), 300u) << "a bad value is shown cut short";
    EXPECT_EQ(Names(_dir.path()), (std::set<std::string>{"settings.json"})) << "nothing is kept aside";
    // Skipping single entries does not make the store dirty, unlike a whole section of the wrong
    // type. Loading by itself therefore does not lead to a save that would drop the skipped
    // entries from the file.
    EXPECT_FALSE(Prefs::IsDirty());
}

TEST_F(PrefsTest, TheDefaultFileIsInTheDataFolder) {
    // Nothing in this test creates the data folder itself, yet the save into it succeeds.
    Files::SetDataDir(_dir / "data");
    Prefs::UseFile();
    EXPECT_EQ(Prefs::FilePath(), _dir / "data" / "settings.json");
    Prefs::SetFloat("v", 0.5f);
    EXPECT_TRUE(Prefs::Flush());
    EXPECT_TRUE(Files::Exists(_dir / "data" / "settings.json"));
    // The data folder is a global setting, so it is reset here to keep later tests from using a
    // path inside this test's temporary folder.
    Files::SetDataDir({});
}
}  // namespace

namespace {
using TreeJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, float>;

// The store written in one go as a tree of its own, the way the library lays a tree out.
std::string AsTree(const Prefs::Values& values) {
    // The ordered map keeps insertion order, so creating the sections here fixes it as ints,
    // floats, strings; the default map would sort floats first. It also makes an empty section
    // come out as {}. Using float as the number type makes 0.1f print as 0.1 and not as its longer
    // double form.
    TreeJson root = TreeJson::object();
    root["ints"] = TreeJson::object();
    root["floats"] = TreeJson::object();
    root["strings"] = TreeJson::object();
    for (const auto& [k, v] : values.ints) root["ints"][k] = v;
    for (const auto& [k, v] : values.floats) root["floats"][k] = v;
    for (const auto& [k, v] : values.strings) root["strings"][k] = v;
    return root.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) + "\n";
}
}  // namespace

// Saves during play rewrite the file from storage kept between them: after any run of changes
// (values only, keys added or removed, a key changing type, strings growing and shrinking) the
// file must read exactly as one save of only the final values writes it.
TEST_F(PrefsTest, RepeatedSavesWriteWhatOneSaveOfTheSameValuesWould) {
    // The change is a plain function pointer, which the lambdas below convert to because they
    // capture nothing.
    struct Step {
        const char* what;
        void (*change)();
    };
    // The steps build on one another: each starts from what the one before left in the store, so
    // their order matters. Removing "coins", for example, needs the first step, and changing the
    // type of "volume" moves it from floats to strings.
    const Step steps[] = {
        {"first values", [] { Prefs::SetInt("coins", 1); Prefs::SetFloat("volume", 0.5f); Prefs::SetString("name", "a"); }},
        {"values only", [] { Prefs::SetInt("coins", 123456); Prefs::SetFloat("volume", 0.1f); Prefs::SetString("name", "a much longer name \xC3\xA9"); }},
        {"a string shrinks", [] { Prefs::SetString("name", "b"); }},
        {"a key added", [] { Prefs::SetInt("attempt", 2); }},
        {"a key removed", [] { Prefs::DeleteKey("coins"); }},
        {"a key changes type", [] { Prefs::SetString("volume", "loud"); }},
        {"invalid bytes", [] { Prefs::SetString("name", std::string("x\xFFy")); }},
        {"everything gone", [] { Prefs::DeleteAll(); }},
        {"back again", [] { Prefs::SetInt("coins", 7); }},
    };
    Prefs::UseFile(File());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(Prefs::Flush());
        const std::string written = ReadRaw(File());
        // A copy is needed, since the UseFile below reloads the store and a reference would then
        // show the new contents on both sides of the comparison.
        const Prefs::Values values = Prefs::Snapshot();
        // The same values written in one go, as a tree of their own.
        EXPECT_EQ(written, AsTree(values));
        // And the kept text is what reads back.
        Prefs::UseFile(File());
        EXPECT_EQ(Prefs::Snapshot().ints, values.ints);
        // (Invalid bytes read back as U+FFFD.)
        if (std::string(step.what) != "invalid bytes") {
            EXPECT_EQ(Prefs::Snapshot().strings, values.strings);
        }
    }
}


TEST_F(PrefsTest, EveryKindOfKeyAndValueIsWrittenAsTheTreeWouldBe) {
    Prefs::UseFile(File());
    ASSERT_TRUE(Prefs::Flush());
    Prefs::SetInt("only", 0);  // two sections empty
    ASSERT_TRUE(Prefs::Flush());
    EXPECT_EQ(ReadRaw(File()), AsTree(Prefs::Snapshot()));

    // The keys cover quotes, backslashes, control characters, an embedded null, valid and invalid
    // UTF-8, and a length beyond small-string storage. There are eight, matched by index with the
    // eight floats and eight ints below.
    const std::string keys[] = {"plain",
                                "quote \" and backslash \\",
                                "tab\tnew\nline\rcr\bbs\ffeed",
                                std::string("nul\0and\x01\x1F", 9),
                                "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                "bad \xFF\xFE bytes \xC3",
                                "a key long enough that no small-string room holds it at all",
                                "/slash and del \x7F"};
    const float floats[] = {0.1f, -0.f, 1e20f, -3.4028235e38f, 1.4e-45f, 123456.789f, 1.f, 2.5e-5f};
    const int ints[] = {INT_MIN, INT_MAX, -1, 0, 42, 1000000, -99, 7};
    for (size_t i = 0; i < std::size(keys); ++i) {
        Prefs::SetInt("i " + keys[i], ints[i]);
        Prefs::SetFloat("f " + keys[i], floats[i]);
        // Each awkward text also serves as a value, taken three places further on and wrapping
        // round: entry 6 takes text 1, since (6 + 3) % 8 is 1.
        Prefs::SetString("s " + keys[i], keys[(i + 3) % std::size(keys)]);
    }
    ASSERT_TRUE(Prefs::Flush());
    EXPECT_EQ(ReadRaw(File()), AsTree(Prefs::Snapshot()));
}

TEST_F(PrefsTest, SavingAgainTakesNoNewStorage) {
    Prefs::UseFile(File());
    for (const char* key : {"Current Level Rounds", "Map", "weapon upgrade with a long stored name"}) Prefs::SetInt(key, 1);
    Prefs::SetFloat("the high score of the level", 12.5f);
    Prefs::SetString("a stored text with room", "some text that is longer than a small string");
    // The first save may allocate what it needs. The count is taken after it, so just the repeated
    // saves are measured.
    ASSERT_TRUE(Prefs::Flush());
    const long before = TestAllocations();
    // The keys used below include ones of 20 and 27 characters. The longer does not fit the
    // small-string room of the common standard libraries, so building a temporary std::string just
    // to look it up would show in the count.
    Prefs::SetInt("Current Level Rounds", 2);
    Prefs::SetFloat("the high score of the level", 0.f);
    ASSERT_TRUE(Prefs::Flush());
    Prefs::DeleteKey("Map");  // keys that change save without new storage too
    ASSERT_TRUE(Prefs::Flush());
    EXPECT_EQ(TestAllocations() - before, 0);
    // Comes after the allocation check because reading the file and building the tree both
    // allocate.
    EXPECT_EQ(ReadRaw(File()), AsTree(Prefs::Snapshot()));
}

TEST_F(PrefsTest, KeysStoredForTheFirstTimeInPlayTakeNoNewStorage) {
    Prefs::UseFile(File());
    // One key and one save get the store going before the count starts; the new keys after that
    // must fit in storage set aside beforehand.
    Prefs::SetInt("existing", 1);
    ASSERT_TRUE(Prefs::Flush());
    const long before = TestAllocations();
    Prefs::SetInt("Current Level Rounds", 1);
    Prefs::SetInt("an upgrade's stored level, named at length", 0);
    Prefs::SetFloat("HighScore", 10.5f);
    Prefs::DeleteKey("existing");
    Prefs::SetInt("existing again", 3);  // in the node the deleted key left
    Prefs::SetString("a text", "short");
    ASSERT_TRUE(Prefs::Flush());
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(Prefs::GetInt("Current Level Rounds"), 1);
    // The stored value is 0, the same as the getter's own default, so -1 is passed to tell a
    // stored zero from a missing key.
    EXPECT_EQ(Prefs::GetInt("an upgrade's stored level, named at length", -1), 0);
    EXPECT_EQ(Prefs::GetFloat("HighScore"), 10.5f);
    EXPECT_FALSE(Prefs::HasKey("existing"));
    EXPECT_EQ(Prefs::GetInt("existing again"), 3);
    EXPECT_EQ(Prefs::GetString("a text"), "short");
    EXPECT_EQ(ReadRaw(File()), AsTree(Prefs::Snapshot()));
    // And the store reads back as it was.
    const Prefs::Values values = Prefs::Snapshot();
    Prefs::UseFile(File());
    EXPECT_EQ(Prefs::Snapshot().ints, values.ints);
    EXPECT_EQ(Prefs::Snapshot().floats, values.floats);
    EXPECT_EQ(Prefs::Snapshot().strings, values.strings);
}

TEST_F(PrefsTest, ManyNewKeysOutlastTheSparesAndStillStoreEveryOne) {
    Prefs::UseMemory();
    // Key i ends in i letters x, so the lengths run from 5 characters for "key 0" to 105 for "key
    // 99". Entries of many sizes are taken beyond what was set aside.
    for (int i = 0; i < 100; ++i) Prefs::SetInt("key " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'), i);
    // Deleting the 50 even keys between the two rounds of inserts mixes removal with new storage.
    // A reused entry that kept its old key or value would show up in the sizes or reads below.
    for (int i = 0; i < 100; i += 2) Prefs::DeleteKey("key " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'));
    for (int i = 0; i < 100; ++i) Prefs::SetFloat("f" + std::to_string(i), static_cast<float>(i));
    ASSERT_EQ(Prefs::Snapshot().ints.size(), 50u);
    for (int i = 1; i < 100; i += 2)
        EXPECT_EQ(Prefs::GetInt("key " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'), -1), i);
    ASSERT_EQ(Prefs::Snapshot().floats.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Prefs::GetFloat("f" + std::to_string(i), -1.f), static_cast<float>(i));
}
