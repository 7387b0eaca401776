/*
 * Checks when suspended routines wake, what ends them early and where their coroutine frames go.
 * The Runner component's routines append to one log, often stamped with the frame or fixed step
 * count, so a single comparison proves both order and timing. StartRoutine runs a body at once up
 * to its first wait, and from then on it moves only as a test drives the loop. RoutineCount, the
 * handles and the RoutineFrames counters then show whether ended routines have given back what
 * they held.
 */
#include "engine_fixture.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/time.h"

#include <array>
#include <string>
#include <vector>

namespace {
class Runner : public Component {
public:
    std::vector<std::string> log;

    Routine Frames() {
        log.push_back("begin@" + std::to_string(Time::frameCount()));
        co_await wait::frames(1);
        log.push_back("one@" + std::to_string(Time::frameCount()));
        co_await wait::frames(2);
        log.push_back("three@" + std::to_string(Time::frameCount()));
    }
    Routine Seconds(float s) {
        co_await wait::seconds(s);
        log.push_back("seconds@" + std::to_string(Time::frameCount()));
    }
    Routine Unscaled(float s) {
        co_await wait::unscaled_seconds(s);
        log.push_back("unscaled@" + std::to_string(Time::frameCount()));
    }
    // The name is taken by value because a coroutine keeps its parameters in its own frame, so the
    // text is still there after the wait.
    Routine Child(std::string name) {
        log.push_back(name + ".in");
        co_await wait::frames(1);
        log.push_back(name + ".out");
    }
    Routine Parent() {
        log.push_back("parent.in");
        co_await Child("a");
        co_await Child("b");
        log.push_back("parent.out");
    }
    // The count is read after the wait, so it already includes the step that woke the routine: the
    // first entry in a fresh world is fixed@1, not fixed@0.
    Routine FixedSteps(int n) {
        for (int i = 0; i < n; ++i) {
            co_await wait::fixed_step();
            log.push_back("fixed@" + std::to_string(Time::fixedStepCount()));
        }
    }
    Routine Until(std::function<bool()> c) {
        co_await wait::until(std::move(c));
        log.push_back("until@" + std::to_string(Time::frameCount()));
    }
    Routine Forever() {
        for (;;) {
            co_await wait::frames(1);
            log.push_back("tick");
        }
    }
    // The wait comes first so that the throw happens while the loop resumes the routine, not
    // inside the StartRoutine call.
    Routine Throws() {
        co_await wait::frames(1);
        throw std::runtime_error("boom");
    }
    // Writes nothing to the log, so tests can fill the records with routines of chosen lengths
    // without disturbing the entries they compare.
    Routine Lasts(int frames) {
        for (int i = 0; i < frames; ++i) co_await wait::frames(1);
    }
    // Frames of three sizes: the locals live across the wait, so they are in the frame.
    template <size_t Bytes>
    Routine Padded(int frames) {
        std::array<char, Bytes> pad{};
        pad[Bytes - 1] = 1;
        for (int i = 0; i < frames; ++i) co_await wait::frames(1);
        // The first byte is 0 and the last is 1, so the sum is 1 if both ends of the array kept
        // their values. Adding two chars gives an int, so the text is "1" and not a raw character.
        log.push_back(std::to_string(pad[0] + pad[Bytes - 1]));
    }
    // Counts destructor runs, whether the body ended or its frame was destroyed while suspended.
    // The int it points to must outlive the routine.
    struct Guard {
        int* ended;
        ~Guard() { ++*ended; }
    };
    Routine Guarded(int* ended) {
        Guard g{ended};
        co_await wait::seconds(100.f);
        log.push_back("never");
    }
    // Turns between waiting for frames and for fixed steps; on its second step it starts another
    // routine from inside the walk over the step's waiters.
    Routine Alternates(int n) {
        for (int i = 0; i < n; ++i) {
            co_await wait::frames(1);
            log.push_back("frame@" + std::to_string(Time::frameCount()));
            co_await wait::fixed_step();
            log.push_back("step@" + std::to_string(Time::fixedStepCount()));
            // With i == 1 this runs on the routine's second step wake-up. The new routine begins
            // its own step wait during that walk and must first wake on the following step, not on
            // this one.
            if (i == 1) StartRoutine(FixedSteps(2));
        }
    }
    Routine DisablesSelf() {
        co_await wait::frames(1);
        // Disabling stops the component's routines, but this one is executing at that moment, so
        // its body carries on to the next co_await and is ended there.
        SetEnabled(false);
        log.push_back("after-disable");
        co_await wait::frames(1);
        log.push_back("never");
    }
};

class RoutineTest : public EngineTest {
protected:
    Runner* runner = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        // gtest builds a new fixture for each test, so every test starts with its own runner and
        // an empty log.
        runner = CreateGameObject("runner")->AddComponent<Runner>();
    }
};
}  // namespace

TEST_F(RoutineTest, RunsAtOnceToTheFirstWaitThenByFrames) {
    Loop::RunFrame(1.f / 60.f);  // frame 1
    runner->StartRoutine(runner->Frames());
    EXPECT_EQ(runner->log, (std::vector<std::string>{"begin@1"}));
    // Runs frames 2, 3 and 4: the one-frame wait begun in frame 1 ends in 2, and the two-frame
    // wait begun there ends in 4.
    Frames(3);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"begin@1", "one@2", "three@4"}));
}

TEST_F(RoutineTest, GameSecondsFollowTheTimeScaleUnscaledDoNot) {
    Time::SetTimeScale(0.f);
    runner->StartRoutine(runner->Seconds(0.1f));
    runner->StartRoutine(runner->Unscaled(0.1f));
    // At scale 0 only the unscaled wait advances: 5 frames of 0.02 make 0.1 s, hence unscaled@5.
    // Game time starts moving after frame 10, so the other wait needs frames 11 to 15.
    Frames(10, 0.02f);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"unscaled@5"}));
    Time::SetTimeScale(1.f);
    Frames(10, 0.02f);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"unscaled@5", "seconds@15"}));
}

TEST_F(RoutineTest, AwaitingARoutineRunsItToItsEnd) {
    runner->StartRoutine(runner->Parent());
    EXPECT_EQ(runner->log, (std::vector<std::string>{"parent.in", "a.in"}));
    // One frame is enough to finish a, return to the parent and run b up to its wait, so handing
    // over from child to child costs no extra frame.
    Frames(1);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"parent.in", "a.in", "a.out", "b.in"}));
    Frames(1);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"parent.in", "a.in", "a.out", "b.in", "b.out", "parent.out"}));
    EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, FixedStepWaitsResumeAfterEachStep) {
    runner->StartRoutine(runner->FixedSteps(3));
    Loop::RunFrame(0.04f);  // two fixed steps in one frame
    EXPECT_EQ(runner->log, (std::vector<std::string>{"fixed@1", "fixed@2"}));
    Loop::RunFrame(0.02f);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"fixed@1", "fixed@2", "fixed@3"}));
}

// Routines that end every frame are dropped from the records at the frame's end while one that
// turns between frame and step waits lives on: it still wakes at each of its waits, once.
TEST_F(RoutineTest, RoutinesTurningBetweenFrameAndStepWaitsWakeOnceEachAmongEndingOnes) {
    // The frame and step counts are read after a warm-up frame, and the expected entries are
    // offsets from them.
    Loop::RunFrame(0.02f);
    const int64_t f0 = Time::frameCount();
    const int64_t s0 = Time::fixedStepCount();
    runner->StartRoutine(runner->Lasts(1));
    runner->StartRoutine(runner->Alternates(3));
    // Each 0.02 s frame makes one step, which comes before the frame waits wake. A step wait begun
    // in frame f0+1 therefore misses step s0+1 and wakes on s0+2, in the next frame. The frame
    // wait begun there ends in f0+3, so three turns take exactly these six frames.
    for (int i = 0; i < 6; ++i) {
        runner->StartRoutine(runner->Lasts(1));
        Loop::RunFrame(0.02f);
    }
    auto at = [](const char* what, int64_t n) { return std::string(what) + "@" + std::to_string(n); };
    EXPECT_EQ(runner->log, (std::vector<std::string>{
                               at("frame", f0 + 1), at("step", s0 + 2),   // a wait begun in a frame
                               at("frame", f0 + 3), at("step", s0 + 4),   // ends in a later one
                               at("fixed", s0 + 5), at("frame", f0 + 5),  // (started on that step)
                               at("step", s0 + 6), at("fixed", s0 + 6),   // both, in starting order
                           }));
    EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, SatisfiedUntilStillWaitsForTheNextFrame) {
    Loop::RunFrame(1.f / 60.f);
    // The condition is true from the start, yet nothing is logged in frame 1: the wait is first
    // resolved in frame 2.
    runner->StartRoutine(runner->Until([] { return true; }));
    EXPECT_TRUE(runner->log.empty());
    Frames(1);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"until@2"}));
}

TEST_F(RoutineTest, StoppedByDisableDestroyAndStopAll) {
    RoutineHandle h = runner->StartRoutine(runner->Forever());
    EXPECT_TRUE(h);
    Frames(2);
    EXPECT_EQ(runner->log.size(), 2u);
    runner->SetEnabled(false);
    // A handle converts to true only while its routine lives, and disabling clears it at once,
    // with no frame in between.
    EXPECT_FALSE(h);
    runner->SetEnabled(true);
    Frames(2);
    EXPECT_EQ(runner->log.size(), 2u) << "a routine does not come back with its component";

    runner->StartRoutine(runner->Forever());
    // Forever logs only after its first wait, so stopping it before a frame runs must leave the
    // log at two entries.
    runner->StopAllRoutines();
    Frames(2);
    EXPECT_EQ(runner->log.size(), 2u);

    runner->StartRoutine(runner->Forever());
    runner->StartRoutine(runner->Parent());
    Destroy(&runner->gameObject());
    Frames(3);
    // The runner goes with its object, so the check asks World and no longer touches the runner.
    EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, DeactivatingTheObjectStopsRoutines) {
    runner->StartRoutine(runner->Forever());
    // Off and on again with no frame between: the routine must be stopped by the deactivation
    // itself, since a check made at the next frame would find the object active.
    runner->gameObject().SetActive(false);
    runner->gameObject().SetActive(true);
    Frames(3);
    EXPECT_TRUE(runner->log.empty());
}

TEST_F(RoutineTest, DisablingItselfMidRunStopsAtTheNextWait) {
    runner->StartRoutine(runner->DisablesSelf());
    Frames(3);
    EXPECT_EQ(runner->log, (std::vector<std::string>{"after-disable"}));
    EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, AnExceptionStopsOnlyThatRoutine) {
    LogCapture cap;
    runner->StartRoutine(runner->Throws());
    runner->StartRoutine(runner->Forever());
    Frames(2);
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "boom"));
    // Two ticks from Forever show that the loop went on past the throwing routine, in the frame of
    // the throw and in the next.
    EXPECT_EQ(runner->log.size(), 2u);
    EXPECT_EQ(World::Get().RoutineCount(), 1u);
}

TEST_F(RoutineTest, InactiveComponentCannotStartOne) {
    LogCapture cap;
    runner->SetEnabled(false);
    RoutineHandle h = runner->StartRoutine(runner->Forever());
    EXPECT_FALSE(h);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "inactive"));
}

// Handles are looked up among many records, some finished and recycled for later routines: each
// handle must keep answering for its own routine only.
TEST_F(RoutineTest, HandlesFollowTheirOwnRoutineAmongManyAndRecycledRecords) {
    std::vector<RoutineHandle> first;
    // Lengths cycle from 1 to 5, eight routines of each, so records fall free at scattered places
    // and not in one block.
    for (int i = 0; i < 40; ++i) first.push_back(runner->StartRoutine(runner->Lasts(1 + i % 5)));
    runner->StopRoutine(first[17]);
    runner->StopRoutine(first[0]);
    EXPECT_FALSE(first[17]);
    EXPECT_FALSE(first[0]);
    EXPECT_TRUE(first[16]);
    EXPECT_TRUE(first[18]);
    Frames(2);  // lengths 1 and 2 end; their records go back for reuse at the end of the frame
    std::vector<RoutineHandle> second;
    for (int i = 0; i < 30; ++i) second.push_back(runner->StartRoutine(runner->Lasts(10)));
    for (int i = 0; i < 40; ++i) {
        // After two frames lengths 3 to 5 still run, except those stopped by hand: index 17 had
        // length 3 and would otherwise be alive.
        const bool running = i != 0 && i != 17 && 1 + i % 5 > 2;
        EXPECT_EQ(static_cast<bool>(first[static_cast<size_t>(i)]), running) << "first " << i;
    }
    for (const RoutineHandle& h : second) EXPECT_TRUE(h);
    runner->StopRoutine(second[29]);
    runner->StopRoutine(first[39]);  // length 5: still running until now
    // Stopping through an empty handle must do nothing; the neighbours checked below stay alive.
    runner->StopRoutine(RoutineHandle{});
    EXPECT_FALSE(second[29]);
    EXPECT_FALSE(first[39]);
    EXPECT_TRUE(second[28]);
    EXPECT_TRUE(first[38]);
    Frames(3);
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(first[static_cast<size_t>(i)]) << "first " << i;
    // The 30 later routines minus the stopped one leave 29, each with 3 of its 10 frames done.
    EXPECT_EQ(World::Get().RoutineCount(), 29u);
    Frames(10);
    EXPECT_EQ(World::Get().RoutineCount(), 0u);
    for (const RoutineHandle& h : second) EXPECT_FALSE(h);
}

namespace {
// Pooled frames held by live routines. Tests compare it with a value taken at their start, so
// frames already in use do not matter.
size_t FramesInUse() { return RoutineFrames::Made() - RoutineFrames::Idle(); }
}  // namespace

TEST_F(RoutineTest, FramesAreReusedByLaterRoutinesOfTheirSize) {
    // Small, middling and past the pooled sizes (those come from the heap and leave the pool be).
    auto startMany = [&](int n) {
        for (int i = 0; i < n; ++i) {
            runner->StartRoutine(runner->Padded<8>(2));
            runner->StartRoutine(runner->Padded<900>(2));
        }
    };
    const size_t inUse = FramesInUse();
    startMany(150);
    // Two routines per turn, 150 turns: 300 frames, all suspended at once.
    EXPECT_EQ(FramesInUse(), inUse + 300);
    Frames(3);
    ASSERT_EQ(runner->log.size(), 300u);
    EXPECT_EQ(FramesInUse(), inUse) << "every frame went back";
    const size_t made = RoutineFrames::Made();
    for (int round = 0; round < 3; ++round) {
        startMany(150);
        Frames(3);
    }
    // Made counts frames created, not handed out, so it stays level only if the 900 later routines
    // reuse the first 300.
    EXPECT_EQ(RoutineFrames::Made(), made) << "the same frames served every later round";
    EXPECT_EQ(runner->log.size(), 1200u);
    for (const std::string& l : runner->log) ASSERT_EQ(l, "1") << "each frame kept its own locals";

    // The array alone exceeds the largest pooled size, so the whole coroutine frame must too, and
    // neither counter may move.
    ASSERT_GT(sizeof(std::array<char, 4000>), RoutineFrames::LargestPooled());
    runner->StartRoutine(runner->Padded<4000>(1));
    EXPECT_EQ(FramesInUse(), inUse);
    EXPECT_EQ(RoutineFrames::Made(), made);
    Frames(2);
    EXPECT_EQ(runner->log.back(), "1");
}

TEST_F(RoutineTest, AFrameStoppedWhileSuspendedIsUnwoundAndGoesBack) {
    int ended = 0;
    const size_t inUse = FramesInUse();
    // Stopped by disabling, by StopAllRoutines, and with the owner destroyed.
    runner->StartRoutine(runner->Guarded(&ended));
    // StartRoutine has already run the body to its wait, so the guard exists and its destructor
    // must run when the frame is destroyed.
    EXPECT_EQ(FramesInUse(), inUse + 1);
    runner->SetEnabled(false);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(FramesInUse(), inUse);
    runner->SetEnabled(true);
    runner->StartRoutine(runner->Guarded(&ended));
    runner->StopAllRoutines();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(FramesInUse(), inUse);
    runner->StartRoutine(runner->Guarded(&ended));
    runner->StartRoutine(runner->Padded<900>(50));
    EXPECT_EQ(FramesInUse(), inUse + 2);
    Destroy(&runner->gameObject());
    // Unlike the two stops above, destruction is checked only after frames have run.
    Frames(2);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(FramesInUse(), inUse);
}
