/*
 * Checks how SDK calls are recorded: as JSON lines appended to a file, or as objects kept in
 * memory for tests to query. Record takes a JSON object and RecordText takes plain text or number
 * arguments, and both must write the same line apart from the time. The mode and the data folder
 * are process-wide, so the fixture gives a test its own temporary folder and puts both back
 * afterwards. File tests choose the file first, record, then read the lines back.
 */
#include "platform/local/sdk_events.h"

#include "platform/files.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {
class SdkEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "ragwalk-sdk-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
        // tmpl then holds the real path.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        _dir = tmpl;
        Files::SetDataDir(_dir);
    }
    void TearDown() override {
        // The recorder leaves file mode before its folder is deleted. The error_code form of
        // remove_all keeps a failed cleanup from throwing.
        SdkEvents::UseMemory();
        Files::SetDataDir({});
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
    // A file that cannot be opened gives an empty list, so a missing file shows up as a wrong line
    // count.
    std::vector<std::string> Lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    fs::path _dir;
};
}  // namespace

TEST_F(SdkEventsTest, FileModeAppendsOneJsonLinePerCall) {
    SdkEvents::UseFile();
    EXPECT_EQ(SdkEvents::FilePath(), _dir / "sdk-events.jsonl");
    SdkEvents::Record("analytics", "initialize");
    // "call" and "t" are passed as arguments on purpose: the recorder's own values must win, while
    // "placement" goes through.
    SdkEvents::Record("ads", "show", {{"placement", "reward"}, {"call", "not me"}, {"t", -1}});
    const auto lines = Lines(_dir / "sdk-events.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    EXPECT_EQ(lines[0].rfind("{\"t\":", 0), 0u) << "the time comes first: " << lines[0];
    const auto first = nlohmann::json::parse(lines[0]);
    EXPECT_TRUE(first["t"].is_number());
    EXPECT_EQ(first["sdk"], "analytics");
    EXPECT_EQ(first["call"], "initialize");
    EXPECT_EQ(first.size(), 3u);
    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["call"], "show") << "arguments cannot replace the fixed keys";
    EXPECT_NE(second["t"], -1);
    EXPECT_EQ(second["placement"], "reward");
    // Key order is checked on the raw text, because parsing does not preserve it.
    EXPECT_NE(lines[1].find("\"sdk\":\"ads\",\"call\":\"show\""), std::string::npos) << lines[1];
    EXPECT_TRUE(SdkEvents::Recorded().empty()) << "file mode keeps nothing in memory";
}

TEST_F(SdkEventsTest, TextThatIsNotUtf8IsStillWritten) {
    SdkEvents::UseFile(_dir / "events.jsonl");
    // The byte 0xff is never valid in UTF-8, and nlohmann's dump throws on it by default. The line
    // must still be written, with U+FFFD, the bytes EF BF BD, in its place.
    SdkEvents::Record("analytics", "addErrorEvent", {{"message", std::string("bad \xff byte")}});
    const auto lines = Lines(_dir / "events.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["message"], "bad \xEF\xBF\xBD byte");
}

TEST_F(SdkEventsTest, AnUnwritableFileIsReportedOnce) {
    // The folder is never created, so the append fails both times. The warning comes once, yet
    // both calls still reach the debug log.
    SdkEvents::UseFile(_dir / "missing-folder" / "events.jsonl");
    LogCapture cap;
    SdkEvents::Record("analytics", "initialize");
    SdkEvents::Record("analytics", "initialize");
    EXPECT_EQ(cap.Count(LogLevel::Warning, "SdkEvents: cannot append"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Debug, "\"call\":\"initialize\""), 2) << "every call is logged";
    EXPECT_EQ(cap.Count(LogLevel::Info, "\"call\""), 0) << "at debug level, out of the player's terminal";
}

TEST_F(SdkEventsTest, MemoryModeKeepsCallsForTests) {
    SdkEvents::UseMemory();
    EXPECT_TRUE(SdkEvents::FilePath().empty());
    SdkEvents::Record("analytics", "initialize");
    SdkEvents::Record("ads", "load", {{"unit", "u1"}});
    SdkEvents::Record("analytics", "addErrorEvent", {{"message", "m"}});
    EXPECT_EQ(SdkEvents::Recorded().size(), 3u);
    EXPECT_EQ(SdkEvents::Calls("analytics").size(), 2u);
    ASSERT_EQ(SdkEvents::Calls("ads", "load").size(), 1u);
    EXPECT_EQ(SdkEvents::Calls("ads", "load")[0]["unit"], "u1");
    EXPECT_FALSE(fs::exists(_dir / "sdk-events.jsonl"));
    // Choosing memory mode again also empties the list, which other tests use as their reset.
    SdkEvents::UseMemory();
    EXPECT_TRUE(SdkEvents::Recorded().empty());
}

TEST_F(SdkEventsTest, TextCallsWriteTheSameLineAsJsonCalls) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> arguments;
    };
    // nlohmann's default object sorts its keys and holds a key once, so the text path must do the
    // same: "alpha" comes before "zeta", and for "a" given twice the last value, "2", is kept.
    const std::vector<Case> cases = {
        {"plain text", {{"android", "0,40,60"}, {"ios", "light"}}},
        {"no arguments", {}},
        {"a quote and a backslash", {{"message", "say \"hi\" \\ bye"}}},
        {"a control byte", {{"message", "two\nlines"}}},
        {"bytes that are not UTF-8", {{"message", std::string("bad \xff byte")}}},
        {"keys out of order", {{"zeta", "1"}, {"alpha", "2"}}},
        {"a key given twice", {{"a", "1"}, {"a", "2"}}},
        {"a fixed key", {{"call", "not me"}, {"unit", "u1"}}},
    };
    for (const Case& c : cases) {
        SdkEvents::UseFile(_dir / "text.jsonl");
        // Removed after UseFile, so that a case starts without old lines. This works only if the
        // file is opened when a call is written, not when it is chosen.
        fs::remove(_dir / "text.jsonl");
        // Up to three arguments, as the callers pass them.
        std::vector<SdkEvents::TextArgument> args;
        for (const auto& [k, v] : c.arguments) args.push_back({k, v});
        // The length of a braced list is fixed in the source, so there is a branch for each count.
        // The cases above have two arguments at most, which the default branch covers.
        switch (args.size()) {
            case 0: SdkEvents::RecordText("haptics", "play", {}); break;
            case 1: SdkEvents::RecordText("haptics", "play", {args[0]}); break;
            default: SdkEvents::RecordText("haptics", "play", {args[0], args[1]}); break;
        }
        SdkEvents::UseFile(_dir / "json.jsonl");
        fs::remove(_dir / "json.jsonl");
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [k, v] : c.arguments) object[k] = v;
        SdkEvents::Record("haptics", "play", object);

        const auto text = Lines(_dir / "text.jsonl");
        const auto json = Lines(_dir / "json.jsonl");
        ASSERT_EQ(text.size(), 1u) << c.what;
        ASSERT_EQ(json.size(), 1u) << c.what;
        // Everything after the time is the same byte for byte; the time is a number either way.
        const size_t at = text[0].find(",\"sdk\":");
        ASSERT_NE(at, std::string::npos) << c.what << ": " << text[0];
        EXPECT_EQ(text[0].substr(at), json[0].substr(json[0].find(",\"sdk\":"))) << c.what;
        EXPECT_EQ(text[0].rfind("{\"t\":", 0), 0u) << c.what;
        // The time must be written as a floating-point number, even when it falls on a whole
        // value.
        EXPECT_TRUE(nlohmann::json::parse(text[0])["t"].is_number_float()) << c.what;
    }
}

TEST_F(SdkEventsTest, NumberArgumentsWriteTheSameLineAsAJsonRecord) {
    // Covers zero, a negative and both 32-bit limits. The last value is 2^53 + 1, which a double
    // cannot hold: passing through one would give 9007199254740992.
    const std::vector<long long> numbers{0, 7, -3, 2147483647LL, -2147483648LL, 9007199254740993LL};
    for (long long n : numbers) {
        for (const char* name : {"plain", "needs \"escaping\""}) {
            SdkEvents::UseFile(_dir / "text.jsonl");
            fs::remove(_dir / "text.jsonl");
            // The score leaves its text empty, and the flag makes the recorder write n as a bare
            // number without quotes.
            SdkEvents::RecordText("analytics", "addProgressionEvent",
                                  {{"progression01", name}, {"score", {}, true, n}, {"status", "Start"}});
            SdkEvents::UseFile(_dir / "json.jsonl");
            fs::remove(_dir / "json.jsonl");
            // The arguments come in another order than above, but the JSON object sorts them into
            // the same line.
            SdkEvents::Record("analytics", "addProgressionEvent", {{"status", "Start"}, {"progression01", name}, {"score", n}});
            const auto text = Lines(_dir / "text.jsonl");
            const auto json = Lines(_dir / "json.jsonl");
            ASSERT_EQ(text.size(), 1u) << n;
            ASSERT_EQ(json.size(), 1u) << n;
            EXPECT_EQ(text[0].substr(text[0].find(",\"sdk\":")), json[0].substr(json[0].find(",\"sdk\":"))) << n << " " << name;
            EXPECT_EQ(nlohmann::json::parse(text[0])["score"], n);
        }
    }
}

// The default file is looked up again when a call is written, so changing the data folder moves
// the next line without another UseFile.
TEST_F(SdkEventsTest, TextCallsFollowTheDataFolderAndLogAtDebugLevel) {
    SdkEvents::UseFile();
    SdkEvents::RecordText("haptics", "play", {{"ios", "light"}});
    const fs::path other = _dir / "other";
    // Nothing in this test creates the new folder, yet the next call has to end up in it.
    Files::SetDataDir(other);
    LogCapture cap;
    SdkEvents::RecordText("haptics", "play", {{"ios", "heavy"}});
    ASSERT_EQ(Lines(_dir / "sdk-events.jsonl").size(), 1u);
    const auto moved = Lines(other / "sdk-events.jsonl");
    ASSERT_EQ(moved.size(), 1u) << "a new data folder takes the next line";
    EXPECT_EQ(nlohmann::json::parse(moved[0])["ios"], "heavy");
    // Capturing began after the first call, so only the second is counted.
    EXPECT_EQ(cap.Count(LogLevel::Debug, "Haptics: {\"t\":"), 1);
    Files::SetDataDir(_dir);
}

TEST_F(SdkEventsTest, TextCallsInMemoryModeAreKept) {
    SdkEvents::UseMemory();
    // Text arguments must come back from Calls as JSON fields, just as those given to Record do.
    SdkEvents::RecordText("haptics", "play", {{"android", "0,40"}, {"ios", "light"}});
    ASSERT_EQ(SdkEvents::Calls("haptics", "play").size(), 1u);
    EXPECT_EQ(SdkEvents::Calls("haptics", "play")[0]["android"], "0,40");
    EXPECT_FALSE(fs::exists(_dir / "sdk-events.jsonl"));
}
