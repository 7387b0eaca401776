// The humanoid template as a body: where the torso stands, how high the game's jump lifts it, how
// it falls when it dies, and the impact sounds its parts carry.
#include "characters/body/character_movement.h"
#include "characters/body/torso_height_controller.h"
#include "characters/world/impact_sound.h"
#include "character_fixture.h"
#include "platform/assets.h"
#include "platform/audio/audio.h"
#include "platform/base/random.h"
#include "platform/time.h"

#include <algorithm>
#include <string>

namespace {
constexpr float kBodyHeight = 3.7f;  // feet to the top of the head

// The lowest point of every part's position: nothing sinks into the ground.
float LowestPart(Character* c) {
    // Starts far above any part, so the first one replaces it. The heights are the transforms' own
    // points, not collider edges, so a part's edge can reach lower than the result.
    float low = 1e9f;
    for (BodyPartRef* p : {&c->Head, &c->UpperTorso, &c->MidTorso, &c->LowerTorso, &c->UpperFrontArm, &c->LowerFrontArm,
                           &c->UpperBackArm, &c->LowerBackArm, &c->UpperFrontLeg, &c->LowerFrontLeg, &c->FrontFoot,
                           &c->UpperBackLeg, &c->LowerBackLeg, &c->BackFoot})
        low = std::min(low, p->transform()->position().y);
    return low;
}
}  // namespace

TEST_F(CharacterTest, StandingAndWalkingTheTorsoRidesCloseToItsHeight) {
    for (const char* tmpl : {"characters/player", "characters/enemy"}) {
        SCOPED_TRACE(tmpl);
        Character* c = Spawn(tmpl, {0.f, 0.3f});
        // Gives the spawned body time to settle; measured sooner, the torso could still be on its
        // way to its height.
        Seconds(2.f);
        TorsoHeightController* h = c->HeightController.Get();
        // Standing is held to the aim, DesiredTorsoPos, within 0.12. Walking is held to
        // CurrentTorsoPos instead, with a wider 0.35.
        EXPECT_NEAR(c->LowerTorso.transform()->position().y, h->DesiredTorsoPos.y, 0.12f) << "standing";
        c->Movement->Move(1.f);
        for (int i = 0; i < 150; ++i) {
            Loop::RunFrame(0.02f);
            ASSERT_NEAR(c->LowerTorso.transform()->position().y, h->CurrentTorsoPos.y, 0.35f) << "walking, step " << i;
        }
        c->Movement->Move(0.f);
        // The next template spawns at the same point, so this body has to be gone first; the short
        // run lets the destruction go through.
        Destroy(&c->gameObject());
        Seconds(0.1f);
    }
}

TEST_F(CharacterTest, TheGamesJumpLiftsTheTorsoUnderHalfABodyHeightAndItLandsOnItsFeet) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(2.f);
    const float standing = c->LowerTorso.transform()->position().y;
    c->Movement->Jump();
    float top = standing;
    // -1 means not landed yet. If no landing is seen it stays -1, and the check against 0.5 below
    // fails.
    float landedAfter = -1.f;
    for (int i = 1; i <= 150; ++i) {
        Loop::RunFrame(0.02f);
        top = std::max(top, c->LowerTorso.transform()->position().y);
        // The first 15 frames, 0.3 s, are passed over because the character may still count as
        // grounded just after the jump is asked for. The earliest landing that can be recorded is
        // frame 16, at 0.32 s, and the first one found is kept.
        if (landedAfter < 0.f && i > 15 && c->IsGrounded && !c->IsJumping) landedAfter = 0.02f * static_cast<float>(i);
    }
    EXPECT_GT(top - standing, 0.6f) << "a jump, not a hop";
    // Half of 3.7 is 1.85, so the torso has to rise by more than 0.6 and less than 1.85.
    EXPECT_LT(top - standing, 0.5f * kBodyHeight) << "a jump, not a launch";
    EXPECT_GT(landedAfter, 0.5f);
    EXPECT_LT(landedAfter, 2.f);
    EXPECT_TRUE(c->IsConscious);
    EXPECT_NEAR(c->LowerTorso.transform()->position().y, standing, 0.15f) << "standing again";
    EXPECT_GT(c->Head.transform()->position().y, c->LowerTorso.transform()->position().y + 1.f) << "upright";
}

TEST_F(CharacterTest, ADeadBodyEndsOnTheGroundAndItsFallIsHeard) {
    // How a body goes down depends on the death's random fade: one seeded death per row.
    int heard = 0;
    const uint32_t seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeded before the spawn, so random draws made while spawning follow the row's seed too,
        // not just those of the death.
        Random::Seed(seed);
        Character* c = Spawn("characters/enemy", {0.f, 0.3f});
        Seconds(1.f);
        // Taken after the settling second, so impacts from the spawn itself are older than this
        // and do not count as the fall.
        const float died = Time::time();
        c->Die(false);
        // Polls every 0.1 s for up to 12 s, so a quick fade need not wait out the limit.
        for (int i = 0; i < 120 && !c->IsDead; ++i) Seconds(0.1f);
        ASSERT_TRUE(c->IsDead) << "the fade ends";
        Seconds(1.f);
        EXPECT_LT(c->LowerTorso.transform()->position().y, 1.f) << "down on the ground";
        EXPECT_LT(c->Head.transform()->position().y, 1.3f);
        EXPECT_GT(LowestPart(c), -0.1f) << "nothing sinks into the ground";
        float last = 0.f;
        // Walks the groups by number, which relies on BackLeg having the highest value; a group
        // numbered after it would be left out of the maximum.
        for (int g = 0; g <= static_cast<int>(BodyPartGroup::BackLeg); ++g)
            last = std::max(last, c->GetLastImpactTime(static_cast<BodyPartGroup>(g)));
        // Adds 1 per death if any group's last impact came after it, however many groups struck.
        heard += last > died;
        Destroy(&c->gameObject());
        Seconds(0.1f);
    }
    EXPECT_GE(heard, 6) << "most falls are heard; only the softest slump is silent";
}

TEST_F(CharacterTest, EveryPartButTheFeetCarriesItsRegionsImpactSound) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    ASSERT_NE(c, nullptr);
    AudioLibrary clips;
    clips.LoadFolder(Assets::Root() / "audio");
    struct Case {
        BodyPartRef* part;
        BodyPartGroup group;
    };
    const Case cases[] = {
        {&c->Head, BodyPartGroup::Head},           {&c->UpperTorso, BodyPartGroup::Torso},
        {&c->MidTorso, BodyPartGroup::Torso},      {&c->LowerTorso, BodyPartGroup::Torso},
        {&c->UpperFrontArm, BodyPartGroup::FrontArm}, {&c->LowerFrontArm, BodyPartGroup::FrontArm},
        {&c->UpperBackArm, BodyPartGroup::BackArm},   {&c->LowerBackArm, BodyPartGroup::BackArm},
        {&c->UpperFrontLeg, BodyPartGroup::FrontLeg}, {&c->LowerFrontLeg, BodyPartGroup::FrontLeg},
        {&c->UpperBackLeg, BodyPartGroup::BackLeg},   {&c->LowerBackLeg, BodyPartGroup::BackLeg},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.part->PartObject()->name);
        const CharacterImpactSound* s = k.part->FindOnPart<CharacterImpactSound>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->_character.Get(), c);
        EXPECT_EQ(s->_bodyPartGroup, k.group);
        EXPECT_TRUE(s->_targetLayers.Contains(Assets::LayerFromName("Ground")));
        // 8 must give more than 0.3 while 0.5 must give exactly 0, so weak impacts need a real
        // cut-off, not just a low volume.
        EXPECT_GT(s->VolumeFor(8.f), 0.3f) << "a hard fall is heard";
        EXPECT_EQ(s->VolumeFor(0.5f), 0.f) << "a brush is not";
        // With an empty list the loop below would pass without checking a single clip.
        ASSERT_FALSE(s->_impactClips.empty());
        for (const std::string& clip : s->_impactClips) EXPECT_NE(clips.Find(clip), nullptr) << clip;
    }
    EXPECT_EQ(c->FrontFoot.FindOnPart<CharacterImpactSound>(), nullptr) << "the feet sound as footsteps";
    EXPECT_EQ(c->BackFoot.FindOnPart<CharacterImpactSound>(), nullptr);
}
