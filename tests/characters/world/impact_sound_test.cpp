/*
 * Checks which clip lists impact sounds end up with when built from templates, and that lists can
 * be stored ahead. Templates are parsed from inline JSON, instantiated, and read back through
 * ClipsOf. Repeated rounds of making and destroying show that a recycled list carries nothing over
 * from its last owner. The last test counts allocations to show that reserved lists are really
 * used.
 */
#include "characters/world/impact_sound.h"

#include "alloc_count.h"
#include "engine_fixture.h"
#include "game/game.h"
#include "platform/assets.h"
#include "platform/object_memory.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {
class ImpactSoundListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RegisterGameTypes();
        // Three cases on one object: a list of its own, no list at all, and a list on the derived
        // weapon type.
        rattle = Assets::AddTemplate("test/rattling_crate", json::parse(R"({"objects": [
          {"name": "Crate", "components": [
            {"type": "ImpactSound", "_impactClips": ["impact/wood1", "impact/wood2", "impact/wood3"]},
            {"type": "ImpactSound"},
            {"type": "WeaponImpactSound", "_impactClips": ["impact/metal1", "impact/metal2"]}]}]})"));
    }
    const Template* rattle = nullptr;

    // The cast also matches WeaponImpactSound, and the lists come in component order. They are
    // copies, so this allocates and must stay outside a counted stretch.
    static std::vector<std::vector<std::string>> ClipsOf(const GameObject& go) {
        std::vector<std::vector<std::string>> out;
        for (const auto& c : go.components())
            if (const auto* s = dynamic_cast<const ImpactSound*>(c.get())) out.push_back(s->_impactClips);
        return out;
    }
};
}  // namespace

TEST_F(ImpactSoundListTest, ASoundHasOneEmptyClipUnlessItsFileListsOthers) {
    const std::vector<std::vector<std::string>> expected = {
        {"impact/wood1", "impact/wood2", "impact/wood3"}, {""}, {"impact/metal1", "impact/metal2"}};
    // Fresh, then made again from lists destroyed sounds left: the same lists each time.
    for (int round = 0; round < 3; ++round) {
        GameObject* crate = Assets::Instantiate(*rattle, {0.f, 0.f});
        ASSERT_NE(crate, nullptr);
        EXPECT_EQ(ClipsOf(*crate), expected) << "round " << round;
        // Added without a template, so nothing but the default can fill its list, even when the
        // storage held other clips before.
        auto* spare = crate->AddComponent<ImpactSound>();
        EXPECT_EQ(spare->_impactClips, std::vector<std::string>{""}) << "round " << round;
        Frames(1);
        Destroy(crate);
        // Lets the destruction finish, so the next round can build from what this one left.
        Frames(1);
    }
}

// The field holds a plain string where an array belongs; the object is still made, with the single
// empty clip.
TEST_F(ImpactSoundListTest, ABrokenClipListKeepsTheDefault) {
    const Template* broken = Assets::AddTemplate("test/broken_sound", json::parse(R"({"objects": [
      {"name": "Odd", "components": [{"type": "ImpactSound", "_impactClips": "impact/not-a-list"}]}]})"));
    GameObject* odd = Assets::Instantiate(*broken, {0.f, 0.f});
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(ClipsOf(*odd), (std::vector<std::vector<std::string>>{{""}}));
}

TEST_F(ImpactSoundListTest, ClipListsKeptReadyAheadComeWithoutAllocating) {
    const Template* quiet = Assets::AddTemplate("test/quiet_crate", json::parse(R"({"objects": [
      {"name": "Crate", "components": [{"type": "ImpactSound"}, {"type": "ImpactSound"},
                                       {"type": "WeaponImpactSound"}]}]})"));
    const Template* loud = Assets::AddTemplate("test/loud_crate", json::parse(R"({"objects": [
      {"name": "Crate", "components": [
        {"type": "ImpactSound", "_impactClips": ["a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"]},
        {"type": "ImpactSound", "_impactClips": ["b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"]},
        {"type": "WeaponImpactSound", "_impactClips": ["c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"]}]}]})"));
    // Crates of default sounds warm the reader and the pooled blocks; their one-clip lists are
    // too short for the loud ones.
    for (int round = 0; round < 2; ++round) {
        GameObject* warm[3];
        for (GameObject*& w : warm) w = Assets::Instantiate(*quiet, {0.f, 0.f});
        Frames(1);
        for (GameObject* w : warm) Destroy(w);
        Frames(1);
    }
    ObjectMemory::BeginKeeping(0x5eed);
    // Room for three crates of three sounds is nine lists of nine clips. It is reserved before the
    // counter is read, so its own allocations do not show in the difference.
    Assets::KeepRoomFor(*loud, 3);
    const long before = TestAllocations();
    GameObject* crates[3];
    for (GameObject*& c : crates) c = Assets::Instantiate(*loud, {0.f, 0.f});
    EXPECT_EQ(TestAllocations() - before, 0);
    for (GameObject* c : crates) {
        const auto clips = ClipsOf(*c);
        ASSERT_EQ(clips.size(), 3u);
        EXPECT_EQ(clips[2], (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}));
    }
}
