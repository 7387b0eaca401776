/*
 * Characters are spawned from templates, stepped through fixed frames and inspected through their
 * parts, hinges and layers. The tests follow a character from creation and registration through
 * standing, flipping and changing skins to death as a limp corpse, and check the list of existing
 * characters along the way. Die(false) starts a fade that ends with IsDead, while Die(true) gets
 * there at once. Destruction takes effect in a later frame, so tests step one before they look for
 * its results.
 */
#include "characters/body/balance.h"
#include "characters/body/body_physics_controller.h"
#include "characters/body/character_skin.h"
#include "characters/body/interaction_handler.h"
#include "characters/body/legs_controller.h"
#include "characters/enemies/ai_brain.h"
#include "platform/ik.h"
#include "platform/render.h"
#include "character_fixture.h"
#include "platform/log.h"
#include "platform/base/random.h"

#include <cmath>

TEST_F(CharacterTest, DroppedOnFlatGroundItLandsAndStaysUpright) {
    LogCapture log;
    Character* c = Spawn("characters/player", {0.f, 0.5f});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "the template loads cleanly";
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    // The drop and the landing get a second to settle, so the tilt measured below is that of a
    // standing body.
    Seconds(1.f);
    EXPECT_TRUE(c->IsGrounded);
    float worstTilt = 0.f;
    for (int i = 0; i < 500; ++i) {  // 10 s
        Loop::RunFrame(0.02f);
        Transform* lower = c->LowerTorso.transform();
        // DeltaAngle goes the short way round: a rotation of 359 degrees counts as a tilt of 1.
        worstTilt = std::max(worstTilt, std::fabs(Mathf::DeltaAngle(lower->rotation(), 0.f)));
        ASSERT_GT(c->Head.transform()->position().y, lower->position().y) << "head above hips at step " << i;
    }
    EXPECT_LT(worstTilt, 2.f);
    // Held up by the spring near its height (a wide landing stance lowers it a little).
    EXPECT_GT(c->LowerTorso.transform()->position().y, 1.8f);
    EXPECT_LT(c->LowerTorso.transform()->position().y, 2.3f);
    EXPECT_TRUE(c->IsConscious);
}

TEST_F(CharacterTest, CreationFindsSiblingsPartsAndRegisters) {
    int spawned = 0;
    auto sub = PlayerManager::OnPlayerSpawned().Subscribe([&](Character*) { ++spawned; });
    Character* p = Spawn("characters/player", {0.f, 0.3f});
    Character* e = Spawn("characters/enemy", {4.f, 0.3f});
    // Both are needed: the enemy shows that only the player counts as a spawned player, and that
    // unregistering someone else leaves the player in place.
    ASSERT_TRUE(p && e);
    EXPECT_EQ(PlayerManager::Player(), p);
    EXPECT_EQ(spawned, 1);
    PlayerManager::Register(p);
    EXPECT_EQ(spawned, 1) << "registering the same player again raises nothing";
    PlayerManager::Unregister(e);
    EXPECT_EQ(PlayerManager::Player(), p) << "unregistering another character changes nothing";
    EXPECT_TRUE(p->InteractionHandler);
    EXPECT_FALSE(p->AIBrain);
    EXPECT_TRUE(e->AIBrain) << "an enemy without a brain gets one";
    for (BodyPartRef* part : p->Parts()) EXPECT_TRUE(part->Rb && part->Sr);
    EXPECT_TRUE(p->FrontLegSolver && p->BackLegSolver && p->FrontArmSolver && p->BackArmSolver);
    EXPECT_TRUE(p->RestHinge && p->AimHinge);
    // A lookup that found the same hinge twice would pass the check above, so the two are also
    // compared.
    EXPECT_NE(p->RestHinge.Get(), p->AimHinge.Get());
    EXPECT_FALSE(p->UpperFrontArm.Bal) << "arms carry no balance";
    EXPECT_TRUE(p->UpperFrontLeg.Bal);
    EXPECT_EQ(p->LowerTorso.transform()->localScale(), (Vec2{1.f, 1.f}));
    int despawned = 0;
    // The handler counts only this player, so a despawn raised for another character would not
    // pass for it.
    auto sub2 = PlayerManager::OnPlayerDespawned().Subscribe([&](Character* c) { despawned += c == p; });
    Destroy(&p->gameObject());
    Frames(1);
    EXPECT_EQ(despawned, 1);
    EXPECT_EQ(PlayerManager::Player(), nullptr);
}

TEST_F(CharacterTest, RollHitFollowsTheBrainsBehaviour) {
    Character* p = Spawn("characters/player", {0.f, 0.3f});
    Character* e = Spawn("characters/enemy", {3.f, 0.3f});
    EXPECT_TRUE(p->RollHit());
    EXPECT_TRUE(e->RollHit()) << "a brain without a behaviour always hits";
    Assets::AddAsset("test/never", nlohmann::json{{"type", "AIBehavior"}, {"HitChance", 0.0}});
    // Until now the brain had no behaviour and always hit, so a behaviour that was ignored would
    // fail on the first roll.
    e->AIBrain->Behavior = AssetRef<AIBehavior>{"test/never"};
    Random::Seed(3);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(e->RollHit());
}

TEST_F(CharacterTest, DieTwiceRaisesOnDieOnceAndTheBodyGoesLimp) {
    Character* e = Spawn("characters/enemy", {0.f, 0.3f});
    Seconds(1.f);
    int died = 0;
    auto sub = e->onDie.Subscribe([&] { ++died; });
    Random::Seed(11);
    e->Die(false);
    // The second call comes while the fade is running and must change nothing: no second onDie.
    e->Die(false);
    EXPECT_EQ(died, 1);
    // Consciousness goes at once, but IsDead waits for the end of the fade, so the two flags
    // disagree in between.
    EXPECT_FALSE(e->IsConscious);
    EXPECT_FALSE(e->IsDead);
    const int deadLayer = Assets::LayerFromName("Dead Enemy");
    EXPECT_EQ(e->LowerTorso.PartObject()->layer(), deadLayer);
    EXPECT_EQ(e->FrontFoot.PartObject()->layer(), deadLayer) << "the whole body below the lower torso";
    EXPECT_EQ(e->UpperFrontLeg.Rb->type(), BodyType::Dynamic) << "limbs are ragdolled";
    Seconds(9.5f);  // the fade lasts at most 3 + 6 s
    EXPECT_TRUE(e->IsDead);
    EXPECT_LT(e->LowerTorso.transform()->position().y, 1.f) << "the corpse lies on the ground";
    for (BodyPartRef* part : e->Parts()) {
        // Arms have no Balance, so a null one is passed over.
        if (Balance* b = part->Bal.Get()) {
            // After a fade either state will do: switched off, or still active with no weight
            // left.
            EXPECT_TRUE(!b->Active || b->CurrentWeight <= 0.f);
        }
    }
}

TEST_F(CharacterTest, InstantDeathDuringTheFadeMakesACorpseAtOnce) {
    Character* e = Spawn("characters/enemy", {0.f, 0.3f});
    Seconds(0.5f);
    e->Die(false);
    Seconds(0.2f);
    e->Die(true);
    EXPECT_TRUE(e->IsDead);
    for (BodyPartRef* part : e->Parts()) {
        if (Balance* b = part->Bal.Get()) {
            // Instant death is held to more than the fade: the balance must be off, and a weight
            // of zero would not be enough.
            EXPECT_FALSE(b->Active);
        }
    }
}

TEST_F(CharacterTest, APlayerThatDiesKeepsItsLayers) {
    Character* p = Spawn("characters/player", {0.f, 0.3f});
    // Read before death, since an enemy's body changes to a corpse layer and the player's must
    // not.
    const int playerLayer = p->LowerTorso.PartObject()->layer();
    p->Die(true);
    EXPECT_EQ(p->LowerTorso.PartObject()->layer(), playerLayer);
    EXPECT_TRUE(p->IsDead);
}

TEST_F(CharacterTest, TwoFlipsRestoreEveryPoseAndLimit) {
    Character* c = Spawn("characters/player", {0.f, 0.3f});
    Seconds(1.f);
    std::vector<JointAngleLimits2D> limits;
    // The order matters: the checks below use index 0 for the head, 3 for the upper front arm and
    // 7 for the rest hinge.
    std::vector<HingeJoint2D*> hinges = {c->HeadHinge.Get(), c->UpperTorsoHinge.Get(), c->MidTorsoHinge.Get(),
                                         c->UpperFrontArmHinge.Get(), c->UpperFrontLegHinge.Get(), c->LowerFrontLegHinge.Get(),
                                         c->FrontFootHinge.Get(), c->RestHinge.Get()};
    // Limits are copied by value, so the flips cannot change what they are compared with.
    for (HingeJoint2D* h : hinges) limits.push_back(h->limits);
    c->IsRunning = true;
    c->BodyController->FlipCharacter();
    EXPECT_FALSE(c->IsRunning) << "turning round stops a run";
    EXPECT_EQ(c->LowerTorso.transform()->localScale().x, -1.f);
    // Mirroring negates the limits and swaps their ends: a range of -10 to 40 becomes -40 to 10,
    // so the new minimum is the old maximum negated.
    EXPECT_EQ(c->HeadHinge->limits.min, -limits[0].max);
    EXPECT_EQ(c->UpperFrontArmHinge->limits, limits[3]) << "the upper arm hinges keep their limits";
    EXPECT_EQ(c->RestHinge->limits, limits[7]);
    c->BodyController->FlipCharacter();
    EXPECT_EQ(c->LowerTorso.transform()->localScale().x, 1.f);
    // Exact equality is fair here, because negating a float twice gives back the same value.
    for (size_t i = 0; i < hinges.size(); ++i) EXPECT_EQ(hinges[i]->limits, limits[i]) << i;
}

TEST_F(CharacterTest, AnObjectLeavingACorpseGetsItsLayerBack) {
    Character* e = Spawn("characters/enemy", {0.f, 0.3f});
    Seconds(0.5f);
    const int gun = Assets::LayerFromName("Gun");
    GameObject* held = CreateGameObject("Held Weapon", e->UpperFrontArm.transform());
    // The weapon and its child get their own layer before death, so the corpse has something to
    // remember for each of them.
    held->SetLayer(gun);
    GameObject* grip = CreateGameObject("Grip", &held->transform());
    grip->SetLayer(gun);
    e->Die(true);
    const int dead = Assets::LayerFromName("Dead Enemy");
    EXPECT_EQ(held->layer(), dead) << "the whole rig moves to the corpse layer";
    held->transform().SetParent(nullptr);
    EXPECT_EQ(held->layer(), gun) << "dropped out of the rig: its own layer again";
    // The layer comes back for the whole subtree that left, not only for its top object.
    EXPECT_EQ(grip->layer(), gun);
    // Moving about inside the corpse changes nothing.
    GameObject* wound = CreateGameObject("Wound", e->Head.transform());
    // Unlike the weapon, this object joins after death with the corpse layer as its own, and its
    // move stays inside the rig.
    wound->SetLayer(dead);
    wound->transform().SetParent(e->UpperTorso.transform());
    EXPECT_EQ(wound->layer(), dead);
}

TEST_F(CharacterTest, EverySkinLoadsAndDressesTheRig) {
    const char* skins[] = {"skins/player", "skins/enemy", "skins/enemy_knight", "skins/enemy_cowboy", "skins/enemy_samurai",
                           "skins/enemy_farm", "skins/enemy_arctic", "skins/enemy_soldier", "skins/enemy_dinopark",
                           "skins/enemy_apocalypse", "skins/enemy_alien"};
    for (const char* name : skins) {
        // A new capture for each skin ties a warning to the skin that caused it.
        LogCapture log;
        Character* c = Spawn("characters/enemy", {0.f, 0.3f});
        c->Skin = AssetRef<SkinConfig>{name};
        ASSERT_NE(c->Skin.Get(), nullptr) << name;
        // The skin was replaced after spawning, so it is put on by hand before the sprites are
        // compared.
        c->CharacterSkin->ApplySkin();
        EXPECT_EQ(c->Head.Sr->sprite, c->Skin->Head0) << name;
        EXPECT_EQ(c->UpperFrontLeg.Sr->sprite, c->Skin->UpperFrontLeg);
        EXPECT_FALSE(c->HelmetOverlay->enabled()) << "no armour in these skins hides the overlay";
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << name;
        // The next enemy spawns at the same spot, so this one is removed first.
        Destroy(&c->gameObject());
        Frames(1);
    }
}

TEST_F(CharacterTest, ABodyMissingAControllerIsReportedOnceAndStaysInertButCanDie) {
    LogCapture log;
    GameObject* go = CreateGameObject("Half");
    // One controller is added before the Character and one after it, and the others are left out;
    // the error still has to come exactly once.
    go->AddComponent<BodyPhysicsController>();
    Character* c = go->AddComponent<Character>();
    go->AddComponent<LegsController>();
    EXPECT_EQ(log.Count(LogLevel::Error, "Character: 'Half' lacks"), 1) << "one line names every missing sibling";
    EXPECT_FALSE(c->HasBody());
    Frames(30, 0.02f);  // no controller reaches for what is not there
    int died = 0;
    auto sub = c->onDie.Subscribe([&] { ++died; });
    c->Die(false);
    // A body without its parts keeps the rule of a whole one: a second death, even an instant one,
    // raises no second onDie.
    c->Die(true);
    EXPECT_EQ(died, 1);
    EXPECT_FALSE(c->IsConscious);

    // A complete enemy shows that HasBody does not simply answer false.
    Character* whole = Spawn("characters/enemy", {3.f, 0.3f});
    EXPECT_TRUE(whole->HasBody());
}

TEST_F(CharacterTest, TheListOfCharactersMatchesASearchInCreationOrder) {
    // Filtering the list by alive and enabled should give what FindObjectsOfType finds. The
    // vectors are compared whole, so the order has to match too.
    auto search = [] {
        std::vector<Character*> out;
        for (Character* c : Character::Existing())
            if (c->IsAlive() && c->isActiveAndEnabled()) out.push_back(c);
        return out;
    };
    Character* a = Spawn("characters/enemy", {-4.f, 0.3f});
    Character* p = Spawn("characters/player", {0.f, 0.3f});
    Character* b = Spawn("characters/enemy", {4.f, 0.3f});
    ASSERT_TRUE(a && p && b);
    EXPECT_EQ(search(), FindObjectsOfType<Character>());
    EXPECT_EQ(search(), (std::vector<Character*>{a, p, b}));
    // Switched off: still listed, but left out like a search leaves it out.
    a->gameObject().SetActive(false);
    EXPECT_EQ(search(), FindObjectsOfType<Character>());
    a->gameObject().SetActive(true);
    // Destroyed: gone from the list once its destruction ran.
    Destroy(&p->gameObject());
    Frames(1);
    EXPECT_EQ(Character::Existing(), (std::vector<Character*>{a, b}));
    EXPECT_EQ(search(), FindObjectsOfType<Character>());
    // One made later comes after the ones still there.
    const Template* t = Assets::GetTemplate("characters/enemy");
    ASSERT_NE(t, nullptr);
    GameObject* late = Assets::Instantiate(*t, {8.f, 0.3f});
    ASSERT_NE(late, nullptr);
    Character* c = late->GetComponent<Character>();
    // The oldest goes after the newest was made: removal from the front must close the gap and
    // keep b ahead of c.
    Destroy(&a->gameObject());
    Frames(1);
    EXPECT_EQ(Character::Existing(), (std::vector<Character*>{b, c}));
    EXPECT_EQ(search(), FindObjectsOfType<Character>());
}
