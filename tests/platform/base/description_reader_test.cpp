/*
 * Checks how DescriptionReader validates parsed JSON and how DescriptionLog reports the outcome.
 * Each table row goes through ReadField, which picks one reader method by name; the method returns
 * whether it accepted the value and otherwise leaves a message that begins with the place it was
 * given. Unknown or unsuitable fields go into a warning list owned by the caller, apart from the
 * error.
 */
#include "platform/base/description_reader.h"

#include "platform/log.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

struct FieldCase {
    const char* name;
    const char* value;  // JSON text
    bool ok;
    const char* error;  // the whole error when it fails
};

// Reads `value` at place "f" with the check named in the case.
bool ReadField(DescriptionReader& r, const std::string& check, const json& v) {
    // The values read are dropped on return, so the table proves what is accepted and with which
    // message, not what was stored.
    float f = 0.f;
    double d = 0.0;
    bool b = false;
    uint32_t seed = 0;
    Vec2 p;
    Color c;
    std::vector<Vec2> points;
    if (check == "number") return r.Number(v, "f", f);
    if (check == "range") return r.Number(v, "f", 10.0, 20.0, d);
    if (check == "nonnegative") return r.NonNegative(v, "f", f);
    if (check == "pair") return r.Pair(v, "f", p);
    if (check == "colour") return r.Colour(v, "f", c);
    if (check == "colourOrNone") return r.Colour(v, "f", c, true);
    if (check == "points") return r.Points(v, "f", 2, points);
    if (check == "bool") return r.Bool(v, "f", b);
    if (check == "seed") return r.Seed(v, "f", seed);
    // A new check needs its own line above: a name that matches none of them ends up here and is
    // tested as an object.
    return r.Object(v, "f");
}

TEST(DescriptionReader, ChecksEachKindOfField) {
    // Messages name the innermost bad place: the second item of [1, true] fails at f[1], but a
    // pair of the wrong length fails at f. Range ends are inclusive, so 20 passes 10 to 20, and
    // 4294967296 is one more than uint32_t can hold.
    const FieldCase cases[] = {
        {"number", "1.5", true, ""},
        {"number", "\"1\"", false, "f: expected a number"},
        {"number", "2e7", false, "f: number out of range"},
        {"range", "20", true, ""},
        {"range", "9.5", false, "f: must be between 10 and 20"},
        {"nonnegative", "-1", false, "f: must not be negative"},
        {"pair", "[1, 2]", true, ""},
        {"pair", "[1]", false, "f: expected [x, y]"},
        {"pair", "[1, true]", false, "f[1]: expected a number"},
        {"colour", "\"#A0B0C0\"", true, ""},
        {"colour", "\"#A0B0C0FF\"", true, ""},
        {"colour", "\"#A0B0CG\"", false, "f: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\""},
        {"colour", "\"none\"", false, "f: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\""},
        {"colourOrNone", "\"none\"", true, ""},
        {"colourOrNone", "3", false, "f: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\""},
        {"points", "[[0, 0], [1, 1]]", true, ""},
        {"points", "[[0, 0]]", false, "f: needs at least 2 points"},
        {"points", "[[0, 0], [1]]", false, "f[1]: expected [x, y]"},
        {"bool", "false", true, ""},
        {"bool", "0", false, "f: expected true or false"},
        {"seed", "4294967295", true, ""},
        {"seed", "4294967296", false, "f: expected a whole number 0..4294967295"},
        {"seed", "-1", false, "f: expected a whole number 0..4294967295"},
        {"object", "{}", true, ""},
        {"object", "[]", false, "f: expected an object"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        // New for each row, since the reader keeps its first error and would carry it into the
        // rows that follow.
        std::vector<std::string> warnings;
        DescriptionReader r(warnings);
        EXPECT_EQ(ReadField(r, c.name, json::parse(c.value)), c.ok);
        EXPECT_EQ(r.Error(), c.error);
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(DescriptionReader, KeepsTheFirstErrorAndCollectsWarnings) {
    std::vector<std::string> warnings;
    DescriptionReader r(warnings);
    // Fail returns false, so a check can record its error and give up in one return statement.
    EXPECT_FALSE(r.Fail("a", "first"));
    EXPECT_FALSE(r.Fail("b", "second"));
    EXPECT_EQ(r.Error(), "a: first");
    // An empty place leaves out the "place: " prefix altogether.
    r.Unknown("", "colour");
    r.Unknown("shapes[0]", "colour");
    r.NotApplicable("shapes[1]", "radius", "rect");
    EXPECT_EQ(warnings, (std::vector<std::string>{"unknown field 'colour', skipped",
                                                  "shapes[0]: unknown field 'colour', skipped",
                                                  "shapes[1]: field 'radius' does not apply to a rect, skipped"}));
}

TEST(DescriptionLog, TagsWarningsThenTheError) {
    LogCapture cap;
    // Report returns the success flag passed to it. Warnings are logged before the error, so these
    // two calls leave three entries.
    EXPECT_TRUE(DescriptionLog::Report("Sprites", "a.json", true, "", {"w1"}));
    EXPECT_FALSE(DescriptionLog::Report("Audio", "'beep'", false, "length: expected a number", {"w2"}));
    ASSERT_EQ(cap.Entries().size(), 3u);
    EXPECT_EQ(cap.Entries()[0].text, "Sprites: a.json: w1");
    EXPECT_EQ(cap.Entries()[1].text, "Audio: 'beep': w2");
    EXPECT_EQ(cap.Entries()[2].level, LogLevel::Error);
    EXPECT_EQ(cap.Entries()[2].text, "Audio: 'beep': length: expected a number");
}

}  // namespace
