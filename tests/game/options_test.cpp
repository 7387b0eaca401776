/*
 * Turns lists of command-line arguments into GameOptions and checks the outcome: Run with the
 * fields filled, Error with a message, or Help. Each parse starts from a new GameOptions and an
 * empty error text, so no case sees what an earlier one left behind. Two neighbouring checks are
 * covered as well: the ad answers must survive a trip through their own parser and back to text,
 * and a screenshot path is judged against real files in a temporary folder.
 */
#include "game/options.h"

#include "platform/ads.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {
ParseOutcome Parse(std::vector<std::string> args, GameOptions& o, std::string& error) {
    return ParseOptions(args, o, error);
}
}  // namespace

TEST(Options, GoodFlagsFillTheOptions) {
    GameOptions o;
    std::string error;
    // The seed is 4294967295, the largest unsigned 32-bit value; the table of bad values below
    // tries the next one up.
    ASSERT_EQ(Parse({"--headless", "--size", "800x600", "--scene", "Knight", "--frames", "120", "--seconds", "2.5",
                     "--fixed-dt", "0.02", "--seed", "4294967295", "--screenshot", "a.png", "--data-dir", "d",
                     "--autoplay", "--summary"},
                    o, error),
              ParseOutcome::Run)
        << error;
    // There is no separate flag for seeded: passing --seed sets it, so a chosen seed can be told
    // from the default.
    EXPECT_TRUE(o.headless && o.autoplay && o.summary && o.seeded);
    EXPECT_EQ(o.width, 800);
    EXPECT_EQ(o.height, 600);
    EXPECT_EQ(o.scene, "Knight");
    EXPECT_EQ(o.frames, 120);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_FLOAT_EQ(o.fixedDt, 0.02f);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.dataDir, "d");
}

TEST(Options, BadValuesAreRejectedNamingTheFlag) {
    // Beside plain junk, the table holds values that a loose parser would let through: numbers
    // with a tail (12abc, 2s), a third size part, nan and inf, a well-formed size that is too
    // small (32x32), a known word in the wrong case (Granted), and flags with an empty value or
    // none at all.
    const std::vector<std::vector<std::string>> cases = {
        {"--size", "1280x592junk"}, {"--size", "1280"},       {"--size", "32x32"},     {"--size", "x592"},
        {"--size", "1280x592x3"},   {"--frames", "1.5"},      {"--frames", "-1"},      {"--frames", "12abc"},
        {"--frames", ""},           {"--seed", "1.5"},        {"--seed", "4294967296"}, {"--seconds", "nan"},
        {"--seconds", "2s"},        {"--fixed-dt", "0"},      {"--fixed-dt", "inf"},   {"--data-dir", ""},
        {"--scene", ""},            {"--screenshot", ""},     {"--frames"},            {"--bogus"},
        {"--ads", "yes"},           {"--ads", "Granted"},     {"--ads", ""},           {"--ads"},
    };
    for (const auto& args : cases) {
        GameOptions o;
        std::string error;
        // A flag given alone has no args[1], hence the size check.
        EXPECT_EQ(Parse(args, o, error), ParseOutcome::Error) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_NE(error.find(args[0]), std::string::npos) << "the message names the flag: " << error;
    }
}

TEST(Options, AdsTakesEachAnswerOfTheStandInService) {
    for (const char* answer : {"granted", "declined", "fail", "unfilled", "silent"}) {
        GameOptions o;
        std::string error;
        ASSERT_EQ(Parse({"--ads", answer}, o, error), ParseOutcome::Run) << answer << ": " << error;
        EXPECT_EQ(o.ads, answer);
        ASSERT_TRUE(ParseLocalAdAnswer(o.ads).has_value());
        // The round trip ties the words the command line accepts to the names the ad service
        // itself uses.
        EXPECT_EQ(ToString(*ParseLocalAdAnswer(o.ads)), answer);
    }
    GameOptions o;
    std::string error;
    ASSERT_EQ(Parse({}, o, error), ParseOutcome::Run);
    EXPECT_EQ(o.ads, "") << "no flag: the stored setting decides";
}

TEST(Options, HelpWinsOverWhatFollows) {
    GameOptions o;
    std::string error;
    // The table above shows that --bogus alone is an error, so Help here means it no longer
    // matters once --help has been read.
    EXPECT_EQ(Parse({"--help", "--bogus"}, o, error), ParseOutcome::Help);
}

TEST(Options, AScreenshotPathIsCheckedBeforeTheRun) {
    TempDir dir;
    const std::filesystem::path folder = dir.path();
    // The file need not exist yet, but its folder must, as the next check shows.
    EXPECT_EQ(ScreenshotPathProblem((folder / "shot.png").string()), "");
    EXPECT_NE(ScreenshotPathProblem((folder / "missing" / "shot.png").string()), "");
    EXPECT_NE(ScreenshotPathProblem(folder.string()), "") << "a folder is not a file";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // path is checked.
    std::ofstream((folder / "old.png").string()) << "x";
    EXPECT_EQ(ScreenshotPathProblem((folder / "old.png").string()), "") << "an existing file is replaced";
}
