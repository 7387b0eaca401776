/*
 * Runs the Files functions on real files: whole reads, atomic and synced writes, replacing moves,
 * setting bad files aside and choosing the data folder. Each test works in its own TempDir, and
 * many compare the full set of names in it, so a leftover temp file fails them too. The data
 * folder tests change the environment of the whole process, which DataDirEnv puts back afterwards.
 */
#include "platform/files.h"

#include "platform/log.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

void WriteRaw(const fs::path& p, const std::string& bytes) {
    std::string error;
    // A failed ASSERT leaves only this helper; the calling test goes on with the file missing.
    ASSERT_TRUE(Files::WriteFileSynced(p, bytes, &error)) << error;
}

std::string ReadRaw(const fs::path& p) {
    std::string out;
    // ASSERT macros need a function that returns void, so this one uses EXPECT and returns an
    // empty string on failure.
    EXPECT_TRUE(Files::ReadFile(p, out)) << p;
    return out;
}

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    // Lists the top level only; what lies inside subfolders is not seen.
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Holds each byte value three times, then 100,000 zeros and "end", 100,771 bytes in all. Code that
// treats the data as text or stops at a zero byte would return something shorter or altered.
std::string AllBytes() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    bytes.append(100'000, '\0');  // larger than one read buffer
    bytes += "end";
    return bytes;
}

TEST(Files, BinaryDataRoundTripsThroughBothWriters) {
    TempDir dir;
    const std::string bytes = AllBytes();
    std::string error;
    ASSERT_TRUE(Files::AtomicWrite(dir / "a.bin", bytes, &error)) << error;
    ASSERT_TRUE(Files::WriteFileSynced(dir / "b.bin", bytes, &error)) << error;
    EXPECT_EQ(ReadRaw(dir / "a.bin"), bytes);
    EXPECT_EQ(ReadRaw(dir / "b.bin"), bytes);
    ASSERT_TRUE(Files::AtomicWrite(dir / "empty", "", &error)) << error;
    EXPECT_EQ(ReadRaw(dir / "empty"), "");
    // The atomic writer must have left no temp file next to its results.
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.bin", "b.bin", "empty"}));
}

TEST(Files, ReadFileReportsMissingFilesAndFolders) {
    TempDir dir;
    // On Linux a folder can be opened for reading and fails only when read, so it takes another
    // path than a missing file.
    for (const fs::path& p : {dir / "missing", dir.path()}) {
        std::string out = "untouched";
        std::string error;
        EXPECT_FALSE(Files::ReadFile(p, out, &error));
        EXPECT_EQ(out, "untouched");
        EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    }
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemp) {
    TempDir dir;
    const fs::path target = dir / "data.json";
    // With the longer old text, a write over it in place that didn't cut the file would leave its
    // tail behind "new".
    WriteRaw(target, "old content that is longer than the new");
    // A temp left behind by an earlier crash is simply overwritten.
    WriteRaw(dir / "data.json.tmp", "stale temp");
    std::string error;
    ASSERT_TRUE(Files::AtomicWrite(target, "new", &error)) << error;
    EXPECT_EQ(ReadRaw(target), "new");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"data.json"}));
}

TEST(Files, FailedAtomicWriteKeepsTheOldFileAndExplains) {
    struct Case {
        const char* name;
        // Prepares the folder and returns the target to write.
        fs::path (*setup)(const fs::path& dir);
        bool hasOldContent;
    };
    const Case cases[] = {
        {"folder missing", [](const fs::path& d) { return d / "nowhere" / "data.json"; }, false},
        {"parent is a file",
         [](const fs::path& d) {
             WriteRaw(d / "plain", "x");
             return d / "plain" / "data.json";
         },
         false},
        {"temp name is taken by a folder",
         [](const fs::path& d) {
             WriteRaw(d / "data.json", "old");
             // A folder under the temp file's name keeps the temp from being written, so the write
             // fails before it reaches the target.
             fs::create_directory(d / "data.json.tmp");
             return d / "data.json";
         },
         true},
        {"target is a non-empty folder",
         [](const fs::path& d) {
             // A file can't be renamed over a folder, so this failure comes after the temp was
             // written, and the temp has to be removed again.
             fs::create_directories(d / "data.json" / "inside");
             return d / "data.json";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path target = c.setup(dir.path());
        // Taken after the setup, so that what the setup made counts as already there.
        const std::set<std::string> before = Names(dir.path());
        std::string error;
        EXPECT_FALSE(Files::AtomicWrite(target, "new", &error));
        // "data.json" is also part of "data.json.tmp", so a message naming either path passes.
        EXPECT_NE(error.find("data.json"), std::string::npos) << error;
        EXPECT_EQ(Names(dir.path()), before) << "nothing may be left behind";
        if (c.hasOldContent) {
            EXPECT_EQ(ReadRaw(target), "old");
            EXPECT_TRUE(fs::is_directory(dir / "data.json.tmp"));
        }
    }
}

TEST(Files, MoveReplaceReplacesTheTarget) {
    TempDir dir;
    WriteRaw(dir / "from", "fresh");
    WriteRaw(dir / "to", "stale");
    std::string error;
    ASSERT_TRUE(Files::MoveReplace(dir / "from", dir / "to", &error)) << error;
    EXPECT_EQ(ReadRaw(dir / "to"), "fresh");
    EXPECT_FALSE(Files::Exists(dir / "from"));

    // The source went away with the first move. The second must fail without harming the target.
    EXPECT_FALSE(Files::MoveReplace(dir / "from", dir / "to", &error));
    EXPECT_NE(error.find("from"), std::string::npos) << error;
    EXPECT_EQ(ReadRaw(dir / "to"), "fresh");
}

TEST(Files, ExistsAndRemove) {
    TempDir dir;
    const fs::path p = dir / "f";
    EXPECT_FALSE(Files::Exists(p));
    EXPECT_FALSE(Files::Remove(p));
    WriteRaw(p, "x");
    EXPECT_TRUE(Files::Exists(p));
    EXPECT_TRUE(Files::Remove(p));
    EXPECT_FALSE(Files::Exists(p));
}

TEST(Files, KeepAsideMovesTheFileToAFreeName) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    WriteRaw(file, "first bad");
    EXPECT_EQ(Files::KeepAside(file, ".bad-7"), dir / "settings.json.bad-7");

    WriteRaw(file, "second bad");
    // The plain suffix is taken by now, so a counter is added: -1 here and -2 for the next file.
    // Earlier kept files are not overwritten.
    EXPECT_EQ(Files::KeepAside(file, ".bad-7"), dir / "settings.json.bad-7-1");
    WriteRaw(file, "third bad");
    EXPECT_EQ(Files::KeepAside(file, ".bad-7"), dir / "settings.json.bad-7-2");

    EXPECT_FALSE(Files::Exists(file));
    EXPECT_EQ(ReadRaw(dir / "settings.json.bad-7"), "first bad");
    EXPECT_EQ(ReadRaw(dir / "settings.json.bad-7-1"), "second bad");
    EXPECT_EQ(ReadRaw(dir / "settings.json.bad-7-2"), "third bad");
}

TEST(Files, KeepAsideOfAMissingFileIsLoggedAndEmpty) {
    TempDir dir;
    LogCapture cap;
    EXPECT_TRUE(Files::KeepAside(dir / "missing", ".bad").empty());
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "missing"));
    EXPECT_TRUE(Names(dir.path()).empty());
}

// Saves and restores the variables DataDir reads, and the data-dir override.
class DataDirEnv {
public:
    DataDirEnv() {
        Save("XDG_DATA_HOME", _xdg);
        Save("HOME", _home);
        Files::SetDataDir({});
    }
    // As a destructor this also runs when a failed ASSERT leaves the test early, so later tests
    // don't inherit its folders.
    ~DataDirEnv() {
        Restore("XDG_DATA_HOME", _xdg);
        Restore("HOME", _home);
        Files::SetDataDir({});
    }

private:
    static void Save(const char* name, std::optional<std::string>& slot) {
        // Copied into a string, because the pointer from getenv may stop being valid once setenv
        // is called.
        if (const char* v = std::getenv(name)) slot = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot) {
        if (slot) setenv(name, slot->c_str(), 1);
        else unsetenv(name);
    }
    // An empty optional means the variable was not set, which Restore must tell apart from one set
    // to an empty value.
    std::optional<std::string> _xdg, _home;
};

TEST(Files, DataDirFollowsOverrideThenXdgThenHome) {
    TempDir dir;
    // Declared after dir and so destroyed first: the variables are back before the temp folder
    // goes.
    DataDirEnv env;
    // HOME is set from the start to show that XDG_DATA_HOME wins over it, and to keep the test out
    // of the real home folder.
    setenv("HOME", (dir / "home").c_str(), 1);

    setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    EXPECT_EQ(Files::DataDir(), dir / "xdg" / "ragwalk");
    EXPECT_TRUE(fs::is_directory(dir / "xdg" / "ragwalk"));

    // A value that is not an absolute path is passed over in favour of HOME.
    for (const char* ignored : {"", "relative/path"}) {
        SCOPED_TRACE(ignored);
        setenv("XDG_DATA_HOME", ignored, 1);
        EXPECT_EQ(Files::DataDir(), dir / "home" / ".local" / "share" / "ragwalk");
    }
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(Files::DataDir(), dir / "home" / ".local" / "share" / "ragwalk");
    EXPECT_TRUE(fs::is_directory(dir / "home" / ".local" / "share" / "ragwalk"));

    // The override is used exactly as given, with no folder name added, and both missing levels
    // are created.
    Files::SetDataDir(dir / "custom" / "deep");
    EXPECT_EQ(Files::DataDir(), dir / "custom" / "deep");
    EXPECT_TRUE(fs::is_directory(dir / "custom" / "deep"));

    Files::SetDataDir({});
    EXPECT_EQ(Files::DataDir(), dir / "home" / ".local" / "share" / "ragwalk");
}

TEST(Files, UncreatableDataDirIsLoggedOnce) {
    TempDir dir;
    DataDirEnv env;
    WriteRaw(dir / "plain", "x");
    // "plain" is a file, so no folder can be made beneath it.
    const fs::path bad = dir / "plain" / "data";
    Files::SetDataDir(bad);
    LogCapture cap;
    EXPECT_EQ(Files::DataDir(), bad);
    // The path is returned even though it can't be created, and asking again must not log a second
    // error.
    EXPECT_EQ(Files::DataDir(), bad);
    EXPECT_EQ(cap.Count(LogLevel::Error, "cannot create data folder"), 1);
}
}  // namespace
