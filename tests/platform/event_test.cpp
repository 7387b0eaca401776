#include "platform/event.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

TEST(Event, DroppingTheSubscriptionUnsubscribes) {
    Event<int> e;
    int sum = 0;
    {
        Subscription s = e.Subscribe([&](int v) { sum += v; });
        e.Invoke(2);
        EXPECT_EQ(e.ListenerCount(), 1);
    }
    e.Invoke(5);
    EXPECT_EQ(sum, 2);
    EXPECT_EQ(e.ListenerCount(), 0);
}

TEST(Event, SubscriptionMayOutliveTheEvent) {
    Subscription s;
    {
        Event<> e;
        s = e.Subscribe([] {});
    }
    s.Reset();  // must not touch the destroyed event
    EXPECT_FALSE(s.Active());
}

TEST(Event, ListenersChangedDuringDispatchAreSafe) {
    Event<> e;
    std::vector<int> calls;
    Subscription second;
    Subscription added;
    Subscription first = e.Subscribe([&] {
        calls.push_back(1);
        second.Reset();                                       // removed before it runs: skipped
        if (!added.Active()) added = e.Subscribe([&] { calls.push_back(3); });  // added during dispatch: next time
    });
    second = e.Subscribe([&] { calls.push_back(2); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1}));
    calls.clear();
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(Event, InvokeEachIsolatesAThrowingListener) {
    Event<> e;
    int after = 0;
    auto a = e.Subscribe([] { throw std::runtime_error("listener failed"); });
    auto b = e.Subscribe([&] { ++after; });
    LogCapture log;
    e.InvokeEach();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "listener failed"));
    EXPECT_THROW(e.Invoke(), std::runtime_error);
}

TEST(Event, AListenerMayDestroyTheEventsOwner) {
    auto owner = std::make_unique<Event<>>();
    int calls = 0;
    auto s1 = owner->Subscribe([&] { owner.reset(); ++calls; });
    owner->Invoke();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owner, nullptr);
}

TEST(Event, KeptRoomLeavesListenersAndTheirOrderAlone) {
    Event<int> e;
    std::vector<int> calls;
    Subscription first = e.Subscribe([&](int v) { calls.push_back(10 + v); });
    Subscription second = e.Subscribe([&](int v) { calls.push_back(20 + v); });
    e.KeepRoomFor(3);
    Subscription third = e.Subscribe([&](int v) { calls.push_back(30 + v); });
    EXPECT_EQ(e.ListenerCount(), 3);
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<int>{11, 21, 31}));
    second.Reset();
    calls.clear();
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<int>{12, 32}));
}

TEST(Event, RoomKeptDuringADispatchLeavesTheDispatchWhole) {
    Event<> e;
    std::vector<int> calls;
    Subscription added;
    Subscription first = e.Subscribe([&] {
        calls.push_back(1);
        e.KeepRoomFor(64);  // moves the list while it is being walked
        if (!added.Active()) added = e.Subscribe([&] { calls.push_back(3); });
    });
    Subscription second = e.Subscribe([&] { calls.push_back(2); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

// Spawners ask for room at every scene load; an event that lives through many loads must keep the
// room one load asks for, not gain it again each time.
TEST(Event, RoomAskedAtEachLoadDoesNotPileUp) {
    Event<> e;
    std::vector<Subscription> held;
    held.push_back(e.Subscribe([] {}));
    const uint64_t was = ObjectMemory::KeepingRound();
    ObjectMemory::BeginKeeping(9001);
    e.KeepRoomFor(2);
    e.KeepRoomFor(3);  // asks of one load add up
    const size_t room = e.Room();
    EXPECT_GE(room, 6u);
    for (uint64_t load = 9002; load < 9050; ++load) {
        ObjectMemory::BeginKeeping(load);
        e.KeepRoomFor(2);
        e.KeepRoomFor(3);
    }
    EXPECT_EQ(e.Room(), room);
    // What was kept is taken without growing the list.
    for (int i = 0; i < 5; ++i) held.push_back(e.Subscribe([] {}));
    EXPECT_EQ(e.Room(), room);
    ObjectMemory::BeginKeeping(was);
}

// A spawner keeps room while its scene loads; the scene's other listeners subscribe later in the
// same load, and the spawner's own listener comes only in play: it must still find its room.
TEST(Event, ListenersOfTheLoadingSceneLeaveTheKeptRoom) {
    Event<> e;
    std::vector<Subscription> held;
    const uint64_t was = ObjectMemory::KeepingRound();
    const bool wasLoading = ObjectMemory::Loading();
    ObjectMemory::BeginKeeping(9100);
    ObjectMemory::SetLoading(true);
    e.KeepRoomFor(2);
    for (int i = 0; i < 7; ++i) held.push_back(e.Subscribe([] {}));  // the scene's own, at load
    ObjectMemory::SetLoading(false);
    const size_t room = e.Room();
    held.push_back(e.Subscribe([] {}));  // in play: the two asked for
    held.push_back(e.Subscribe([] {}));
    EXPECT_EQ(e.Room(), room);
    EXPECT_EQ(e.ListenerCount(), 9);
    ObjectMemory::SetLoading(wasLoading);
    ObjectMemory::BeginKeeping(was);
}
