/*
 * Each test puts sprites on a spawned player and reads them back from its renderers, comparing
 * them with entries of its SkinConfig. A face reaches the head through SetHeadSprite, the timed
 * blink or HandleGetHit. A hand pose switches off the plain hand renderer and shows its sprite on
 * a target renderer, until DefaultHands switches back.
 */
#include "characters/body/character_skin.h"
#include "alloc_count.h"
#include "character_fixture.h"
#include "platform/log.h"
#include "platform/base/random.h"
#include "platform/render.h"

TEST_F(CharacterTest, BlinkingClosesTheEyesBrieflyOnItsRhythmButNotWhileAiming) {
    Random::Seed(17);
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    const SkinConfig* skin = c->Skin.Get();
    ASSERT_NE(skin, nullptr);
    // Set before the first frame: the character starts the rhythm when it starts.
    c->CharacterSkin->_blinkInterval = 1.f;
    c->CharacterSkin->_blinkDuration = 0.1f;
    int closedFrames = 0, blinks = 0;
    bool wasClosed = false;
    for (int i = 0; i < 300; ++i) {  // 6 s
        Loop::RunFrame(0.02f);
        const bool closed = c->Head.Sr->sprite == skin->Head2;
        closedFrames += closed;
        // A blink counts on the frame the eyes shut, so five closed frames in a row add five to
        // closedFrames and one to blinks.
        blinks += closed && !wasClosed;
        wasClosed = closed;
    }
    EXPECT_GE(blinks, 4);
    EXPECT_LE(blinks, 7);
    // 0.1 s is five frames of 0.02 s, and the limit of seven leaves two to spare.
    EXPECT_LE(closedFrames, blinks * 7) << "each blink lasts about 0.1 s";
    c->IsAiming = true;
    c->CharacterSkin->SetHeadSprite(skin->Head1);
    // 4 s spans several one-second intervals, so a blink that ignored IsAiming would show up here.
    for (int i = 0; i < 200; ++i) {
        Loop::RunFrame(0.02f);
        ASSERT_EQ(c->Head.Sr->sprite, skin->Head1) << "the aiming face holds through the rhythm";
    }
}

TEST_F(CharacterTest, HandPosesSwapTheHandSpritesAndABadPoseIsIgnored) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    CharacterSkin* skin = c->CharacterSkin.Get();
    skin->ChangeHandSprite(true, 6);
    EXPECT_FALSE(skin->FrontHandSRenderer()->enabled());
    EXPECT_TRUE(skin->FrontHandTargetSRenderer()->enabled());
    EXPECT_EQ(skin->FrontHandTargetSRenderer()->sprite, c->Skin->Hands[6]);
    skin->DefaultHands();
    EXPECT_TRUE(skin->FrontHandSRenderer()->enabled());
    EXPECT_FALSE(skin->FrontHandTargetSRenderer()->enabled());
    LogCapture log;
    // The refused pose must leave the plain back hand showing, or the character would lose that
    // hand.
    skin->ChangeHandSprite(false, 7);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Hand pose 7"));
    EXPECT_TRUE(skin->BackHandSRenderer()->enabled());
}

TEST_F(CharacterTest, HitsRestartTheBlinkOnlyWhileAlive) {
    Random::Seed(3);
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(0.5f);
    c->CharacterSkin->_hitBlinkChance = 1.f;
    c->CharacterSkin->HandleGetHit();  // an immediate blink
    EXPECT_EQ(c->Head.Sr->sprite, c->Skin->Head2);
    c->Die(true);
    // The first blink left Head2 on, so the open face is put back; otherwise the last check could
    // not tell an old blink from a new one. The hit chance is still 1, so only death can stop the
    // blink.
    c->CharacterSkin->SetHeadSprite(c->Skin->Head0);
    c->CharacterSkin->HandleGetHit();
    EXPECT_EQ(c->Head.Sr->sprite, c->Skin->Head0) << "a corpse never blinks";
}

TEST_F(CharacterTest, TheFirstBlinkAimAndHandPoseOfARoundTakeNoHeap) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(0.1f);  // started: the skin is on
    CharacterSkin* skin = c->CharacterSkin.Get();
    const SkinConfig* s = c->Skin.Get();
    ASSERT_NE(s, nullptr);
    ASSERT_FALSE(s->Head2.empty());
    // Switching the hand renderers once first gives the world's lists their room.
    skin->ChangeHandSprite(true, 0);
    skin->ChangeHandSprite(false, 0);
    skin->DefaultHands();
    const long before = TestAllocations();
    skin->SetHeadSprite(s->Head2);
    // The next call replaces this face, so the comparison is kept and judged after the allocations
    // are counted.
    const bool closed = c->Head.Sr->sprite == s->Head2;
    skin->SetHeadSprite(s->Head1);
    skin->ChangeHandSprite(true, 4);
    skin->ChangeHandSprite(false, 2);
    EXPECT_EQ(TestAllocations() - before, 0) << "the skin named its later sprites when it was put on";
    EXPECT_TRUE(closed);
    EXPECT_EQ(c->Head.Sr->sprite, s->Head1);
    EXPECT_EQ(skin->FrontHandTargetSRenderer()->sprite, s->Hands[4]);
    EXPECT_EQ(skin->BackHandTargetSRenderer()->sprite, s->Hands[2]);
}

