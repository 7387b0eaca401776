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
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        _dir = tmpl;
        Files::SetDataDir(_dir);
    }
    void TearDown() override {
        SdkEvents::UseMemory();
        Files::SetDataDir({});
        std::error_code ec;
        fs::remove_all(_dir, ec);
    }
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
    SdkEvents::Record("ads", "show", {{"placement", "reward"}, {"call", "not me"}, {"t", -1}});
    const auto lines = Lines(_dir / "sdk-events.jsonl");
    ASSERT_EQ(lines.size(), 2u);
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
    EXPECT_NE(lines[1].find("\"sdk\":\"ads\",\"call\":\"show\""), std::string::npos) << lines[1];
    EXPECT_TRUE(SdkEvents::Recorded().empty()) << "file mode keeps nothing in memory";
}

TEST_F(SdkEventsTest, TextThatIsNotUtf8IsStillWritten) {
    SdkEvents::UseFile(_dir / "events.jsonl");
    SdkEvents::Record("analytics", "addErrorEvent", {{"message", std::string("bad \xff byte")}});
    const auto lines = Lines(_dir / "events.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(lines[0])["message"], "bad \xEF\xBF\xBD byte");
}

TEST_F(SdkEventsTest, AnUnwritableFileIsReportedOnce) {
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
    SdkEvents::UseMemory();
    EXPECT_TRUE(SdkEvents::Recorded().empty());
}
