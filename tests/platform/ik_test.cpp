#include "alloc_count.h"
#include "engine_fixture.h"
#include "plain_pose.h"
#include "platform/assets.h"
#include "platform/ik.h"

#include <nlohmann/json.hpp>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace {
struct Limb {
    GameObject* upper;
    GameObject* lower;
    GameObject* tip;
    GameObject* goal;
    LimbSolver2D* solver;
};

// A leg hanging down from the origin: two bones of length 1 along local -y.
Limb MakeLimb(GameObject* parent = nullptr) {
    Limb l;
    l.upper = CreateGameObject("upper", parent ? &parent->transform() : nullptr);
    l.lower = CreateGameObject("lower", &l.upper->transform());
    l.lower->transform().SetLocalPosition({0.f, -1.f});
    l.tip = CreateGameObject("tip", &l.lower->transform());
    l.tip->transform().SetLocalPosition({0.f, -1.f});
    l.goal = CreateGameObject("goal");
    l.solver = l.upper->AddComponent<LimbSolver2D>();
    l.solver->lower = &l.lower->transform();
    l.solver->effector = &l.tip->transform();
    l.solver->target = &l.goal->transform();
    return l;
}
}  // namespace

class IKTest : public EngineTest {};

TEST_F(IKTest, ReachesATargetWithinReachAndKeepsBoneLengths) {
    Limb l = MakeLimb();
    const Vec2 goals[] = {{0.5f, -1.5f}, {-1.f, -1.f}, {1.2f, 0.3f}, {0.f, -0.4f}};
    for (Vec2 g : goals) {
        l.goal->transform().SetPosition(g);
        l.solver->Solve();
        Vec2 tip = l.tip->transform().position();
        EXPECT_NEAR(tip.x, g.x, 2e-3f) << g.x << "," << g.y;
        EXPECT_NEAR(tip.y, g.y, 2e-3f);
        EXPECT_NEAR((l.lower->transform().position() - l.upper->transform().position()).Magnitude(), 1.f, 1e-4f);
    }
}

TEST_F(IKTest, OutOfReachStretchesTowardTheTarget) {
    Limb l = MakeLimb();
    l.goal->transform().SetPosition({5.f, 0.f});
    l.solver->Solve();
    Vec2 tip = l.tip->transform().position();
    EXPECT_NEAR(tip.x, 2.f, 1e-2f);
    EXPECT_NEAR(tip.y, 0.f, 1e-2f);
}

TEST_F(IKTest, FlipAndMirroringChooseTheBendSide) {
    Limb l = MakeLimb();
    l.goal->transform().SetPosition({0.f, -1.4f});
    l.solver->Solve();
    float kneeX = l.lower->transform().position().x;
    l.solver->flip = true;
    l.solver->Solve();
    float flippedKneeX = l.lower->transform().position().x;
    EXPECT_NEAR(kneeX, -flippedKneeX, 1e-3f);
    EXPECT_GT(std::fabs(kneeX), 0.3f);

    // The same limb under a mirrored root bends the mirrored way (a knee keeps pointing forward).
    World::Reset();
    GameObject* root = CreateGameObject("root");
    Limb m = MakeLimb(root);
    root->transform().SetLocalScale({-1.f, 1.f});
    m.goal->transform().SetPosition({0.f, -1.4f});
    m.solver->Solve();
    EXPECT_NEAR(m.lower->transform().position().x, -kneeX, 1e-3f);
    EXPECT_NEAR(m.tip->transform().position().y, -1.4f, 2e-3f);
}

TEST_F(IKTest, ManagerSolvesOnlyEnabledSolversAndTargetsCanBeSwapped) {
    Limb l = MakeLimb();
    auto* manager = l.upper->AddComponent<IKManager2D>();
    manager->solvers.push_back(l.solver);
    l.goal->transform().SetPosition({1.f, -1.f});
    Frames(1);
    EXPECT_NEAR(l.tip->transform().position().x, 1.f, 2e-3f);

    GameObject* other = CreateGameObject("other");
    other->transform().SetPosition({-1.f, -1.f});
    l.solver->target = &other->transform();
    Frames(1);
    EXPECT_NEAR(l.tip->transform().position().x, -1.f, 2e-3f);

    l.solver->SetEnabled(false);
    l.solver->target = &l.goal->transform();
    Frames(1);
    EXPECT_NEAR(l.tip->transform().position().x, -1.f, 2e-3f) << "a disabled solver leaves the limb";
    l.solver->SetEnabled(true);
    manager->SetEnabled(false);
    Frames(1);
    EXPECT_NEAR(l.tip->transform().position().x, -1.f, 2e-3f) << "the rig switch stops every limb";
}

// Whatever below the limb was read before the solve (the hand's sprite, a pad on the knee, the
// other limb of the rig) reads afterwards exactly as computed afresh from the solved bones.
TEST_F(IKTest, EverythingBelowTheSolvedBonesFollowsThem) {
    GameObject* root = CreateGameObject("root");
    root->transform().SetPosition({0.3f, 2.f});
    Limb legs[] = {MakeLimb(root), MakeLimb(root)};
    legs[1].upper->transform().SetLocalPosition({0.4f, 0.f});
    legs[1].solver->flip = true;
    auto* manager = root->AddComponent<IKManager2D>();
    std::vector<Transform*> below;
    for (Limb& l : legs) {
        manager->solvers.push_back(l.solver);
        GameObject* pad = CreateGameObject("pad", &l.lower->transform());
        pad->transform().SetLocalPosition({0.1f, -0.2f});
        GameObject* hand = CreateGameObject("sprite", &l.tip->transform());
        hand->transform().SetLocalPosition({0.05f, -0.1f});
        hand->transform().SetLocalRotation(20.f);
        below.insert(below.end(), {&l.upper->transform(), &l.lower->transform(), &l.tip->transform(),
                                   &pad->transform(), &hand->transform()});
    }
    const Vec2 goals[] = {{0.8f, 0.7f}, {-0.4f, 0.9f}, {1.5f, 1.8f}, {0.2f, -3.f}};
    for (int i = 0; i < 8; ++i) {
        for (Transform* t : below) (void)t->position();  // every pose current before the solve
        legs[0].goal->transform().SetPosition(goals[i % 4]);
        legs[1].goal->transform().SetPosition(goals[(i + 1) % 4] + Vec2{0.3f, 0.f});
        root->transform().SetRotation(5.f * static_cast<float>(i));
        manager->SolveAll();
        for (size_t k = 0; k < below.size(); ++k) ASSERT_EQ(CachedPoseOf(*below[k]), PlainPoseOf(*below[k])) << i << " " << k;
        if (i % 4 != 3) {
            EXPECT_NEAR((legs[0].tip->transform().position() - goals[i % 4]).Magnitude(), 0.f, 2e-3f) << i;
        }
    }
}

// The bones need not be one another's children: a holder in between (an elbow pad the forearm
// hangs from, a wrist the hand hangs from) is moved along with them, and the limb reaches the same.
TEST_F(IKTest, AChainWithHoldersBetweenItsBonesReachesAsADirectOne) {
    enum class Holder { None, AboveTheJoint, AboveTheTip };
    const Vec2 goals[] = {{0.5f, -1.5f}, {-1.f, -1.f}, {1.2f, 0.3f}, {0.f, -0.4f}};
    std::vector<Vec2> direct;
    for (Holder holder : {Holder::None, Holder::AboveTheJoint, Holder::AboveTheTip}) {
        World::Reset();
        GameObject* upper = CreateGameObject("upper");
        upper->transform().SetRotation(10.f);
        Transform* jointParent = &upper->transform();
        if (holder == Holder::AboveTheJoint) {
            GameObject* pad = CreateGameObject("pad", jointParent);
            pad->transform().SetLocalPosition({0.f, -0.5f});
            pad->transform().SetLocalRotation(30.f);
            jointParent = &pad->transform();
        }
        GameObject* lower = CreateGameObject("lower", jointParent);
        lower->transform().SetPosition(upper->transform().TransformPoint({0.f, -1.f}));
        Transform* tipParent = &lower->transform();
        if (holder == Holder::AboveTheTip) {
            GameObject* wrist = CreateGameObject("wrist", tipParent);
            wrist->transform().SetLocalPosition({0.f, -0.3f});
            wrist->transform().SetLocalRotation(-45.f);
            tipParent = &wrist->transform();
        }
        GameObject* tip = CreateGameObject("tip", tipParent);
        tip->transform().SetPosition(upper->transform().TransformPoint({0.f, -2.f}));
        GameObject* goal = CreateGameObject("goal");
        auto* solver = upper->AddComponent<LimbSolver2D>();
        solver->lower = &lower->transform();
        solver->effector = &tip->transform();
        solver->target = &goal->transform();
        for (size_t i = 0; i < std::size(goals); ++i) {
            goal->transform().SetPosition(goals[i]);
            // Turned since last read: the bones below have their world poses to work out again.
            upper->transform().SetRotation(10.f + 7.f * static_cast<float>(i));
            solver->Solve();
            const Vec2 reached = tip->transform().position();
            EXPECT_NEAR((reached - goals[i]).Magnitude(), 0.f, 2e-3f) << static_cast<int>(holder) << " goal " << i;
            EXPECT_NEAR((lower->transform().position() - upper->transform().position()).Magnitude(), 1.f, 1e-4f);
            if (holder == Holder::None) direct.push_back(reached);
            else EXPECT_NEAR((reached - direct[i]).Magnitude(), 0.f, 1e-4f) << static_cast<int>(holder) << " goal " << i;
            for (Transform* t : {&upper->transform(), &lower->transform(), &tip->transform()})
                ASSERT_EQ(CachedPoseOf(*t), PlainPoseOf(*t));
        }
    }
}

// A solve reads what it can of the chain from what is already worked out (poses found current, the
// turns of rotations seen before). Two copies of one rig, one read all over before and after every
// solve and one whose tips are read only after it, must come out the same bit for bit, and as
// computed afresh, whether the target moves, stays or the rig turns round between solves.
TEST_F(IKTest, ASolveComesOutTheSameWhateverWasReadBeforeIt) {
    enum class Case { TargetMoves, TargetStays, RigTurnsRound };
    const Vec2 goals[] = {{0.6f, -1.2f}, {-0.5f, -1.4f}, {1.1f, 0.2f}, {0.1f, -0.6f}};
    for (Case c : {Case::TargetMoves, Case::TargetStays, Case::RigTurnsRound}) {
        World::Reset();
        struct Rig {
            GameObject* root;
            Limb legs[2];
            IKManager2D* manager;
            std::vector<Transform*> all;
        };
        auto makeRig = [] {
            Rig r;
            r.root = CreateGameObject("root");
            r.root->transform().SetPosition({0.2f, 0.5f});
            r.legs[0] = MakeLimb(r.root);
            r.legs[1] = MakeLimb(r.root);
            r.legs[1].upper->transform().SetLocalPosition({0.3f, 0.f});
            r.legs[1].solver->flip = true;
            r.manager = r.root->AddComponent<IKManager2D>();
            r.all.push_back(&r.root->transform());
            for (Limb& l : r.legs) {
                r.manager->solvers.push_back(l.solver);
                GameObject* toe = CreateGameObject("toe", &l.tip->transform());
                toe->transform().SetLocalPosition({0.1f, -0.05f});
                r.all.insert(r.all.end(), {&l.upper->transform(), &l.lower->transform(), &l.tip->transform(), &toe->transform()});
            }
            return r;
        };
        Rig watched = makeRig(), plain = makeRig();
        for (int i = 0; i < 10; ++i) {
            const bool moves = c == Case::TargetMoves || (c == Case::RigTurnsRound && i % 3 == 0);
            for (Rig* r : {&watched, &plain}) {
                for (int k = 0; k < 2; ++k) {
                    const Vec2 g = moves ? goals[(i + k) % 4] : goals[k];
                    r->legs[k].goal->transform().SetPosition(g + Vec2{0.2f, 0.5f});
                }
                r->root->transform().SetRotation(c == Case::TargetStays ? 0.f : 3.f * static_cast<float>(i % 4));
                if (c == Case::RigTurnsRound && i % 4 == 2) {
                    const Vec2 s = r->root->transform().localScale();
                    r->root->transform().SetLocalScale({-s.x, s.y});
                }
            }
            for (Transform* t : watched.all) (void)t->position();
            watched.manager->SolveAll();
            plain.manager->SolveAll();
            for (Rig* r : {&watched, &plain})
                for (Limb& l : r->legs) (void)l.tip->transform().GetChild(0)->position();  // as the sprites read them
            for (size_t k = 0; k < watched.all.size(); ++k) {
                const Transform& a = *watched.all[k];
                const Transform& b = *plain.all[k];
                ASSERT_EQ(std::bit_cast<uint32_t>(a.localRotation()), std::bit_cast<uint32_t>(b.localRotation()))
                    << static_cast<int>(c) << " solve " << i << " pose " << k;
                ASSERT_EQ(CachedPoseOf(a), PlainPoseOf(a)) << static_cast<int>(c) << " solve " << i << " pose " << k;
                ASSERT_EQ(CachedPoseOf(b), PlainPoseOf(b)) << static_cast<int>(c) << " solve " << i << " pose " << k;
            }
            const Vec2 g = watched.legs[0].goal->transform().position();
            EXPECT_NEAR((watched.legs[0].tip->transform().position() - g).Magnitude(), 0.f, 2e-3f)
                << static_cast<int>(c) << " solve " << i;
        }
    }
}

// A solver keeps its chain's poses between solves; once the target is destroyed its pose goes to
// the next transform made, and the limb must not reach for that one.
TEST_F(IKTest, ALimbWhoseTargetIsDestroyedIsLeftAloneThoughItsPoseIsReused) {
    Limb l = MakeLimb();
    auto* manager = l.upper->AddComponent<IKManager2D>();
    manager->solvers.push_back(l.solver);
    l.goal->transform().SetPosition({1.f, -1.f});
    Frames(2);
    ASSERT_NEAR(l.tip->transform().position().x, 1.f, 2e-3f);
    const uint32_t goalPose = l.goal->transform().poseSlot();

    Destroy(l.goal);
    Frames(1);
    GameObject* decoy = CreateGameObject("decoy");
    decoy->transform().SetPosition({-1.f, -1.f});
    EXPECT_EQ(decoy->transform().poseSlot(), goalPose) << "the freed pose is handed to the next transform";
    Frames(2);
    EXPECT_NEAR(l.tip->transform().position().x, 1.f, 2e-3f) << "no target: the limb stays as it was";

    l.solver->target = &decoy->transform();
    Frames(1);
    EXPECT_NEAR(l.tip->transform().position().x, -1.f, 2e-3f) << "a new target is followed at once";
}

// The manager keeps its solvers between frames: one destroyed, or the list changed, is seen at once.
TEST_F(IKTest, AManagerFollowsItsSolversBeingDestroyedAndItsListChanging) {
    GameObject* root = CreateGameObject("root");
    Limb legs[] = {MakeLimb(root), MakeLimb(root)};
    auto* manager = root->AddComponent<IKManager2D>();
    for (Limb& l : legs) manager->solvers.push_back(l.solver);
    legs[0].goal->transform().SetPosition({1.f, -1.f});
    legs[1].goal->transform().SetPosition({-1.f, -1.f});
    Frames(2);
    ASSERT_NEAR(legs[0].tip->transform().position().x, 1.f, 2e-3f);
    ASSERT_NEAR(legs[1].tip->transform().position().x, -1.f, 2e-3f);

    Destroy(legs[0].solver);
    legs[0].goal->transform().SetPosition({-1.f, -1.f});
    legs[1].goal->transform().SetPosition({1.f, -1.f});
    Frames(2);
    EXPECT_NEAR(legs[0].tip->transform().position().x, 1.f, 2e-3f) << "its solver is gone";
    EXPECT_NEAR(legs[1].tip->transform().position().x, 1.f, 2e-3f) << "the other still solves";

    auto* again = legs[0].upper->AddComponent<LimbSolver2D>();
    again->lower = &legs[0].lower->transform();
    again->effector = &legs[0].tip->transform();
    again->target = &legs[0].goal->transform();
    manager->solvers[0] = again;  // the same list, one handle exchanged in place
    Frames(2);
    EXPECT_NEAR(legs[0].tip->transform().position().x, -1.f, 2e-3f) << "the new solver is the one used";
}

// A rig's manager read from its template lists its solvers in the file's order, however many; the
// usual four are read without the heap once the rig's memory is warm.
TEST_F(IKTest, AManagerFromATemplateListsItsSolversInOrderAndTheUsualFourTakeNoHeap) {
    Assets::ClearCaches();
    Assets::RegisterComponent<IKManager2D>("IKManager2D");
    Assets::RegisterComponent<LimbSolver2D>("LimbSolver2D");
    for (size_t limbs : {size_t{2}, size_t{4}, size_t{6}}) {
        nlohmann::json objects = nlohmann::json::array();
        nlohmann::json manager = {{"type", "IKManager2D"}, {"solvers", nlohmann::json::array()}};
        // Listed backwards, so the order read is the file's and not the order the objects are made.
        for (size_t i = limbs; i-- > 0;) manager["solvers"].push_back({{"ref", 10 + i}});
        objects.push_back({{"id", 1}, {"name", "Rig"}, {"components", {manager}}});
        for (size_t i = 0; i < limbs; ++i)
            objects.push_back({{"id", 10 + i}, {"name", "Limb" + std::to_string(i)}, {"parent", 1},
                               {"components", {{{"type", "LimbSolver2D"}}}}});
        const Template* rig = Assets::AddTemplate("test/rig" + std::to_string(limbs), {{"objects", objects}});
        auto make = [&] { return Assets::Instantiate(*rig, {0.f, 0.f})->GetComponent<IKManager2D>(); };
        IKManager2D* m = make();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->solvers.size(), limbs);
        for (size_t i = 0; i < limbs; ++i) {
            ASSERT_NE(m->solvers[i].Get(), nullptr) << limbs << " limbs, solver " << i;
            EXPECT_EQ(m->solvers[i]->gameObject().name, "Limb" + std::to_string(limbs - 1 - i)) << limbs << " limbs";
        }
        if (limbs != 4) continue;
        for (int i = 0; i < 2; ++i) {
            Destroy(&make()->gameObject());
            Frames(1);
        }
        const long before = TestAllocations();
        IKManager2D* again = make();
        EXPECT_EQ(TestAllocations() - before, 0);
        EXPECT_EQ(again->solvers.size(), 4u);
        EXPECT_NE(again->solvers[0].Get(), m->solvers[0].Get()) << "each rig's manager lists its own limbs";
    }
    Assets::ClearCaches();
}
