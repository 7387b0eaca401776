/*
 * Drives the local analytics backend and reads back what it recorded as SDK events in memory. The
 * backend is reached through Analytics::Get, and Use swaps it: after Use(nullptr) the next Get
 * answers with a new, uninitialised one. The events are kept apart from the backend, so the
 * fixture resets both around each test.
 */
#include "platform/analytics.h"

#include "platform/local/sdk_events.h"
#include "platform/log.h"

#include <gtest/gtest.h>

namespace {
class AnalyticsTest : public ::testing::Test {
protected:
    // Without this reset a test could find a backend already initialised, or calls recorded by the
    // test before it.
    void SetUp() override {
        SdkEvents::UseMemory();
        Analytics::Use(nullptr);
    }
    void TearDown() override {
        Analytics::Use(nullptr);
        SdkEvents::UseMemory();
    }
};
}  // namespace

TEST_F(AnalyticsTest, LocalBackendStartsUninitialisedWithDefaultSettings) {
    Analytics& a = Analytics::Get();
    EXPECT_FALSE(a.IsInitialized());
    ASSERT_NE(a.Settings(), nullptr);
    EXPECT_TRUE(a.Settings()->submitErrors);
    EXPECT_TRUE(a.Settings()->customDimensions01.empty());
    a.Initialize();
    EXPECT_TRUE(a.IsInitialized());
    Analytics::Use(nullptr);
    EXPECT_FALSE(Analytics::Get().IsInitialized()) << "a new backend is a new SDK";
    // With nullopt the backend exists but has no settings, which callers see as a null pointer.
    Analytics::Use(MakeLocalAnalytics(std::nullopt));
    EXPECT_EQ(Analytics::Get().Settings(), nullptr);
}

TEST_F(AnalyticsTest, EveryCallIsRecordedInOrderWithItsArguments) {
    Analytics& a = Analytics::Get();
    // The three calls before Initialize are recorded too; initialize takes index 3, exactly where
    // it was called.
    a.ConfigureAvailableCustomDimensions(2, {"x", "y"});
    a.SetCustomDimension(3, "z");
    a.SetGlobalCustomEventFields({{"CombatControls", "default"}, {"UpgradeGateV1", "control"}});
    a.Initialize();
    a.AddErrorEvent(AnalyticsErrorSeverity::Critical, "it broke");
    const auto& calls = SdkEvents::Recorded();
    ASSERT_EQ(calls.size(), 5u);
    for (const auto& c : calls) EXPECT_EQ(c["sdk"], "analytics");
    EXPECT_EQ(calls[0]["call"], "configureAvailableCustomDimensions");
    EXPECT_EQ(calls[0]["dimension"], 2);
    // A flat list in braces becomes a JSON array, while the list of string pairs compared further
    // down becomes an object.
    EXPECT_EQ(calls[0]["values"], nlohmann::json({"x", "y"}));
    EXPECT_EQ(calls[1]["call"], "setCustomDimension");
    EXPECT_EQ(calls[1]["value"], "z");
    EXPECT_EQ(calls[2]["call"], "setGlobalCustomEventFields");
    EXPECT_EQ(calls[2]["fields"], nlohmann::json({{"CombatControls", "default"}, {"UpgradeGateV1", "control"}}));
    EXPECT_EQ(calls[3]["call"], "initialize");
    EXPECT_EQ(calls[4]["call"], "addErrorEvent");
    EXPECT_EQ(calls[4]["severity"], "Critical");
    EXPECT_EQ(calls[4]["message"], "it broke");
}

TEST_F(AnalyticsTest, DimensionsOutsideOneToThreeAreIgnored) {
    LogCapture cap;
    // 0 and 4 lie just outside either end of the range, one tried through each of the two methods.
    // Each gives a warning and leaves no event behind.
    Analytics::Get().SetCustomDimension(0, "a");
    Analytics::Get().ConfigureAvailableCustomDimensions(4, {"b"});
    EXPECT_TRUE(SdkEvents::Recorded().empty());
    EXPECT_EQ(cap.Count(LogLevel::Warning, "dimensions are 1 to 3"), 2);
}

TEST_F(AnalyticsTest, SeveritiesHaveNames) {
    // These names end up in the recorded events, as the severity "Critical" above shows.
    EXPECT_EQ(ToString(AnalyticsErrorSeverity::Debug), "Debug");
    EXPECT_EQ(ToString(AnalyticsErrorSeverity::Warning), "Warning");
    EXPECT_EQ(ToString(AnalyticsErrorSeverity::Critical), "Critical");
}
