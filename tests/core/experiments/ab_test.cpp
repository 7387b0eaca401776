/*
 * Checks how an A/B test validates its buckets, assigns one, stores it in Prefs and lists itself
 * with ABsHandler. Construction does most of the work: it checks the table, then settles on a
 * stored bucket, the default for an existing player, or a random draw. Prefs, the list and the
 * random engine are shared by the whole process, so the fixture resets them before each test.
 * Tests that build the same key repeatedly delete or overwrite the stored value first, or the
 * earlier result would be reused.
 */
#include "core/experiments/ab.h"

#include "core/experiments/abs_handler.h"
#include "platform/log.h"
#include "platform/base/random.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>

namespace {
class ABTest : public ::testing::Test {
protected:
    // The game's own table, built by whatever ran before, is dropped so only these tests are listed.
    void SetUp() override {
        ABsHandler::ResetForTests();
        Prefs::UseMemory();
        // A fixed seed makes the draws repeat, so the counted draws below give the same totals on
        // every run.
        Random::Seed(1234);
    }
    void TearDown() override {
        ABsHandler::ResetForTests();
        Prefs::UseMemory();
    }
};

// Returns the exception's text, or "no error" when construction succeeds. The test object is gone
// on return, so it does not stay in the handler's list.
std::string ConstructionError(const AB::Buckets& buckets, const std::string& def = "") {
    try {
        MultiAB test("K", buckets, def);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}
}  // namespace

TEST_F(ABTest, BrokenTablesRaiseArgumentErrorsInOrder) {
    struct Case {
        AB::Buckets buckets;
        std::string def;
        std::string message;
    };
    // Rows with two faults fix the order of the checks. With a at -0.5 and an empty second key,
    // a's negative value is reported, so buckets are checked one by one. With 0.5 + 0.6 and
    // default z, the unknown default is reported before the sum. The row 1.5 and -0.5 adds up to
    // 1, so only the sign check can catch it.
    const std::vector<Case> cases = {
        {{}, "", "AB K must have at least two buckets."},
        {{{"a", 1.f}}, "a", "AB K must have at least two buckets."},
        {{{"a", 0.5f}, {"", 0.5f}}, "a", "AB K has an empty bucket key."},
        {{{"a", -0.5f}, {"", 1.5f}}, "a", "AB K bucket a has a negative probability."},
        {{{"a", 1.5f}, {"b", -0.5f}}, "a", "AB K bucket b has a negative probability."},
        {{{"a", 0.5f}, {"b", 0.5f}}, "z", "AB K default bucket z must be one of the bucket keys."},
        {{{"a", 0.5f}, {"b", 0.4f}}, "a", "AB K probabilities must sum to 1. Current sum is 0.9."},
        {{{"a", 0.5f}, {"b", 0.6f}}, "z", "AB K default bucket z must be one of the bucket keys."},
        {{{"a", 0.75f}, {"b", 0.75f}}, "", "AB K probabilities must sum to 1. Current sum is 1.5."},
    };
    for (const Case& c : cases) EXPECT_EQ(ConstructionError(c.buckets, c.def), c.message);
    EXPECT_TRUE(ABsHandler::absList().empty()) << "a broken test is not listed";
    EXPECT_FALSE(Prefs::HasKey("K")) << "nor stored";
}

TEST_F(ABTest, SumWithinToleranceIsAccepted) {
    // The sum 1.00005 passes and 1.0002 below does not, so the tolerance lies between those two
    // distances from 1.
    EXPECT_EQ(ConstructionError({{"a", 0.5f}, {"b", 0.50005f}}, "a"), "no error");
    EXPECT_NE(ConstructionError({{"a", 0.5f}, {"b", 0.5002f}}, "a"), "no error");
}

TEST_F(ABTest, MissingDefaultIsTheLikeliestBucketLaterWinningTies) {
    MultiAB likeliest("A", {{"x", 0.2f}, {"y", 0.6f}, {"z", 0.2f}}, "");
    EXPECT_EQ(likeliest.GetDefaultBucket(), "y");
    // An empty default means none was given. x and z tie at 0.4, and z wins because it comes
    // later.
    MultiAB tie("B", {{"x", 0.4f}, {"y", 0.2f}, {"z", 0.4f}}, "");
    EXPECT_EQ(tie.GetDefaultBucket(), "z");
}

TEST_F(ABTest, PickWalksTheBucketsInOrderSkippingImpossibleOnes) {
    // The bucket named after the key comes first with 0.3, then the NO_ bucket takes the rest. A
    // draw of exactly 0.3 still belongs to the first, and the next float above it to the second.
    BinaryAB aim("AimLineAllMapsV2", 0.3f);
    EXPECT_EQ(aim.PickBucket(0.f), "AimLineAllMapsV2");
    EXPECT_EQ(aim.PickBucket(0.1f), "AimLineAllMapsV2");
    EXPECT_EQ(aim.PickBucket(0.3f), "AimLineAllMapsV2") << "r equal to the running sum picks that bucket";
    EXPECT_EQ(aim.PickBucket(std::nextafter(0.3f, 1.f)), "NO_AimLineAllMapsV2");
    EXPECT_EQ(aim.PickBucket(1.f), "NO_AimLineAllMapsV2");

    // The running sums are 0.5, 0.75, 1 and 1 again for double_it. A draw of 1.5 exceeds them all
    // and must fall back to 4x, the last bucket with a chance above 0, not to the last entry or
    // the default.
    MultiAB reward("HigherRewardIncentive", {{"2x", 0.5f}, {"3x", 0.25f}, {"4x", 0.25f}, {"double_it", 0.f}}, "double_it");
    EXPECT_EQ(reward.PickBucket(0.5f), "2x");
    EXPECT_EQ(reward.PickBucket(0.75f), "3x");
    EXPECT_EQ(reward.PickBucket(1.f), "4x");
    EXPECT_EQ(reward.PickBucket(1.5f), "4x") << "past the final sum: the last possible bucket";

    // A draw of 0 equals the running sum of a first bucket with probability 0, so the comparison
    // alone would pick it; such buckets have to be skipped.
    MultiAB zeroFirst("Z", {{"never", 0.f}, {"always", 1.f}}, "never");
    EXPECT_EQ(zeroFirst.PickBucket(0.f), "always") << "a bucket of probability 0 is never drawn";
}

TEST_F(ABTest, DrawsFollowTheProbabilities) {
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        // The previous pass stored its draw. Left in place, it would be read back and the same
        // bucket counted every time.
        Prefs::DeleteKey("WeaponsVisualUpgradesAB");
        MultiAB test("WeaponsVisualUpgradesAB", {{"Off", 0.4f}, {"WeaponUpgrades", 0.3f}, {"WeaponUpgradesAndUnveilAnimation", 0.3f}},
                     "Off");
        ++counts[test.GetAssignedBucket()];
        EXPECT_EQ(Prefs::GetString("WeaponsVisualUpgradesAB"), test.GetAssignedBucket()) << "the draw is stored";
    }
    // 4000 draws at 0.4 and 0.3 give 1600 and 1200 on average. The margin of 150 is about five
    // standard deviations, which are near 31 and 29.
    EXPECT_NEAR(counts["Off"], 1600, 150);
    EXPECT_NEAR(counts["WeaponUpgrades"], 1200, 150);
    EXPECT_NEAR(counts["WeaponUpgradesAndUnveilAnimation"], 1200, 150);
}

TEST_F(ABTest, TheDefaultOfAnImpossibleBucketIsNeverDrawnButAStoredOneStays) {
    for (int i = 0; i < 200; ++i) {
        Prefs::DeleteKey("HigherRewardIncentive");
        // The default is the impossible bucket here, so a draw that fell back to the default would
        // show up.
        MultiAB test("HigherRewardIncentive", {{"2x", 0.5f}, {"3x", 0.25f}, {"4x", 0.25f}, {"double_it", 0.f}}, "double_it");
        ASSERT_NE(test.GetAssignedBucket(), "double_it");
    }
    Prefs::SetString("HigherRewardIncentive", "double_it");
    // double_it is still a key of the table, so the stored value is kept despite its probability
    // of 0. It is also the default, which is why on() is false.
    MultiAB stored("HigherRewardIncentive", {{"2x", 0.5f}, {"3x", 0.25f}, {"4x", 0.25f}, {"double_it", 0.f}}, "double_it");
    EXPECT_EQ(stored.GetAssignedBucket(), "double_it");
    EXPECT_FALSE(stored.on());
}

TEST_F(ABTest, StoredBucketsAreRefreshed) {
    const AB::Buckets buckets = {{"Off", 0.4f}, {"WeaponUpgrades", 0.3f}, {"WeaponUpgradesAndUnveilAnimation", 0.3f}};
    // Maps stored names that are not buckets to ones that are. Aliases are tried before the
    // fallback: WeaponsVisualUpgradesAB becomes the unveil bucket, while RemovedBucket has no
    // alias and ends at the default Off.
    const AB::Aliases aliases = {{"NO_WeaponsVisualUpgradesAB", "Off"},
                                 {"WeaponsVisualUpgradesAB", "WeaponUpgradesAndUnveilAnimation"}};
    struct Case {
        std::string stored;
        std::string assigned;
    };
    for (const Case& c : std::vector<Case>{{"WeaponUpgrades", "WeaponUpgrades"},
                                           {"WeaponsVisualUpgradesAB", "WeaponUpgradesAndUnveilAnimation"},
                                           {"NO_WeaponsVisualUpgradesAB", "Off"},
                                           {"RemovedBucket", "Off"}}) {
        Prefs::SetString("WeaponsVisualUpgradesAB", c.stored);
        MultiAB test("WeaponsVisualUpgradesAB", buckets, "Off", std::nullopt, false, aliases);
        EXPECT_EQ(test.GetAssignedBucket(), c.assigned) << c.stored;
        EXPECT_EQ(Prefs::GetString("WeaponsVisualUpgradesAB"), c.assigned) << "written back for " << c.stored;
    }
}

TEST_F(ABTest, AnExistingPlayerGetsTheDefaultUnlessTheTestAppliesToThem) {
    // Set before construction, since that is when the bucket is chosen. With a probability of 1 a
    // draw could only give UpgradePresentation, so the NO_ bucket proves that no draw took place.
    Prefs::SetInt("absInitialized", 1);
    BinaryAB existing("UpgradePresentation", 1.f);
    EXPECT_EQ(existing.GetAssignedBucket(), "NO_UpgradePresentation");
    EXPECT_FALSE(existing.on);
    EXPECT_TRUE(existing.IsExistingPlayer());
    BinaryAB applies("Applies", 1.f, std::nullopt, true);
    EXPECT_EQ(applies.GetAssignedBucket(), "Applies");
    EXPECT_TRUE(applies.on);
}

TEST_F(ABTest, BinaryOnIsFixedButMultiOnIsReadEachTime) {
    BinaryAB binary("UpgradePresentation", 1.f);
    EXPECT_TRUE(binary.on);
    // SetBucket changes the assigned bucket but leaves the on field of a BinaryAB as it was. For a
    // MultiAB, on() is a call that compares the current bucket with the default.
    binary.SetBucket("NO_UpgradePresentation");
    EXPECT_TRUE(binary.on) << "fixed at construction";
    EXPECT_EQ(binary.GetAssignedBucket(), "NO_UpgradePresentation");

    MultiAB multi("CombatControls", {{"default", 1.f}, {"fire_button", 0.f}, {"joystick_fire_button", 0.f}}, "default");
    EXPECT_FALSE(multi.on());
    multi.SetBucket("fire_button");
    EXPECT_TRUE(multi.on());
    EXPECT_EQ(Prefs::GetString("CombatControls"), "fire_button");
}

TEST_F(ABTest, UnknownBuckets) {
    MultiAB multi("CombatControls", {{"default", 1.f}, {"fire_button", 0.f}}, "default");
    try {
        // SetBucket throws on an unknown name and keeps the old bucket, whereas IsMatchingBucket
        // below logs an error and returns false.
        multi.SetBucket("nope");
        FAIL() << "SetBucket accepted an unknown bucket";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Bucket nope does not exist in AB CombatControls.");
    }
    EXPECT_EQ(multi.GetAssignedBucket(), "default");
    LogCapture cap;
    EXPECT_FALSE(multi.IsMatchingBucket("nope"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Bucket nope does not exist in AB CombatControls."));
    EXPECT_TRUE(multi.IsMatchingBucket("default"));
    EXPECT_FALSE(multi.IsMatchingBucket("fire_button"));
}

TEST_F(ABTest, ReportsItsBucketsAndFields) {
    MultiAB multi("UpgradeGateV1", {{"control", 1.f}, {"cooldown", 0.f}, {"delayed", 0.f}}, "control", 2);
    EXPECT_EQ(multi.GetAvailableCustomDimensions(), (std::vector<std::string>{"control", "cooldown", "delayed"}));
    EXPECT_EQ(multi.GetABCustomFields(), (std::map<std::string, std::string>{{"UpgradeGateV1", "control"}}));
    EXPECT_EQ(multi.DimensionNumber(), 2);
    EXPECT_EQ(multi.Key(), "UpgradeGateV1");
}

TEST_F(ABTest, TestsListThemselvesWhileTheyLive) {
    // Counted first, so the checks hold whatever the list already contains. The inner block ends
    // the lives of both tests; the list holds plain pointers to them, so they must take themselves
    // out.
    const size_t before = ABsHandler::absList().size();
    {
        BinaryAB a("A", 0.5f);
        MultiAB b("B", {{"x", 0.5f}, {"y", 0.5f}}, "x");
        ASSERT_EQ(ABsHandler::absList().size(), before + 2);
        EXPECT_EQ(ABsHandler::absList()[before], &a);
        EXPECT_EQ(ABsHandler::absList()[before + 1], &b);
    }
    EXPECT_EQ(ABsHandler::absList().size(), before);
}
