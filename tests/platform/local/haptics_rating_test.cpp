/*
 * Checks that haptics and rating calls made through Get() end up in the SdkEvents recorder, in
 * memory or as lines in a file. The recorder and the chosen backends are shared by the whole
 * process, so the fixture resets them before a test makes its calls. One test swaps in its own
 * haptics backend and expects the recorder to stay empty until the local one is back.
 */
#include "platform/haptics.h"
#include "platform/rating.h"

#include "platform/local/sdk_events.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {
class LocalSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        SdkEvents::UseMemory();
        Haptics::Use(nullptr);
        Rating::Use(nullptr);
    }
    // A test's TempDir is a local and is gone by now, so the recorder must not stay pointed at a
    // file in it.
    void TearDown() override { SdkEvents::UseMemory(); }
};
}  // namespace

// Only a pair with both sides empty is skipped. A half-filled pair is recorded with the empty side
// kept as "".
TEST_F(LocalSdkTest, HapticsRecordsEachPatternPairAndSkipsAnEmptyOne) {
    Haptics::Get().Play({"tap_android", "tap_ios"});
    Haptics::Get().Play({});
    Haptics::Get().Play({"", "only_ios"});
    const auto calls = SdkEvents::Calls("haptics", "play");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["android"], "tap_android");
    EXPECT_EQ(calls[0]["ios"], "tap_ios");
    EXPECT_EQ(calls[1]["android"], "");
    EXPECT_EQ(calls[1]["ios"], "only_ios");
}

TEST_F(LocalSdkTest, RatingRecordsEveryRequest) {
    Rating::Get().RequestReview();
    Rating::Get().RequestReview();
    EXPECT_EQ(SdkEvents::Calls("rating", "requestReview").size(), 2u);
    EXPECT_TRUE(SdkEvents::Calls("haptics").empty());
}

TEST_F(LocalSdkTest, CallsGoToTheEventsFileOneLineEach) {
    TempDir dir{"ragwalk-sdk"};
    SdkEvents::UseFile(dir / "sdk-events.jsonl");
    Haptics::Get().Play({"hard", "hard"});
    Rating::Get().RequestReview();
    // Read while the recorder is still in file mode, so a line has to be on disk by the time its
    // call returns.
    std::ifstream in(dir / "sdk-events.jsonl");
    std::string first, second, extra;
    ASSERT_TRUE(std::getline(in, first));
    ASSERT_TRUE(std::getline(in, second));
    EXPECT_FALSE(std::getline(in, extra));
    const auto a = nlohmann::json::parse(first), b = nlohmann::json::parse(second);
    EXPECT_EQ(a["sdk"], "haptics");
    EXPECT_EQ(a["call"], "play");
    EXPECT_EQ(a["android"], "hard");
    EXPECT_TRUE(a["t"].is_number());
    EXPECT_EQ(b["sdk"], "rating");
    EXPECT_EQ(b["call"], "requestReview");
}

// A backend the game installs in place of the local one receives the calls.
TEST_F(LocalSdkTest, AnInstalledBackendReplacesTheLocalOne) {
    struct Counting final : Haptics {
        // The counter lives in the test, because the backend is moved into Haptics and the count
        // is still read after it has been replaced.
        int* plays;
        explicit Counting(int* p) : plays(p) {}
        void Play(const HapticPatternPair&) override { ++*plays; }
    };
    int plays = 0;
    Haptics::Use(std::make_unique<Counting>(&plays));
    Haptics::Get().Play({"a", "b"});
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(SdkEvents::Calls("haptics").empty());
    // Null brings the local backend back: plays stays at 1 and the recorder gets its first call.
    Haptics::Use(nullptr);
    Haptics::Get().Play({"a", "b"});
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(SdkEvents::Calls("haptics").size(), 1u);
}
