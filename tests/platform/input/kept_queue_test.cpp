/*
 * Checks a first-in, first-out queue for its order, for what iteration shows and for the storage
 * it holds on to. Each test drives its own local queue through pushes and pops and compares what
 * comes out with the expected sequence. Two tests look past order: one bounds the slots held while
 * the queue is never empty, the other counts heap allocations over a long run.
 */
#include "platform/input/kept_queue.h"

#include "alloc_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Drain(KeptQueue<int>& q) {
    std::vector<int> out;
    while (!q.empty()) {
        out.push_back(q.front());
        q.pop_front();
    }
    return out;
}

TEST(KeptQueue, HandsOutItemsInTheOrderTheyCameEvenWhenPushedWhileDraining) {
    KeptQueue<int> q;
    for (int i = 0; i < 5; ++i) q.push_back(i);
    std::vector<int> seen;
    while (!q.empty()) {
        const int v = q.front();
        q.pop_front();
        seen.push_back(v);
        // Only 0, 1 and 2 queue a follow-up; 10, 11 and 12 fail this test, so the loop ends.
        if (v < 3) q.push_back(10 + v);  // handling one event may queue another
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 10, 11, 12}));
    EXPECT_EQ(q.size(), 0u);
}

TEST(KeptQueue, IteratesOnlyTheItemsStillWaiting) {
    KeptQueue<int> q;
    for (int i = 0; i < 4; ++i) q.push_back(i);
    q.pop_front();
    std::vector<int> waiting(q.begin(), q.end());
    EXPECT_EQ(waiting, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(q.size(), 3u);
}

TEST(KeptQueue, AQueueThatNeverDrainsKeepsOrderAndStaysBounded) {
    // One item always waits behind (an event held for the next frame) while others flow through.
    KeptQueue<std::string> q;
    q.push_back("held");
    std::vector<std::string> order;
    for (int i = 0; i < 1000; ++i) {
        q.push_back(std::to_string(i));
        order.push_back(q.front());
        q.pop_front();
        // At most two items wait at once, so the slots of popped items must be used again: storage
        // growing with the 1000 pushes would soon pass this bound.
        ASSERT_LE(q.slotsHeld(), 4u);
    }
    EXPECT_EQ(order.front(), "held");
    EXPECT_EQ(order[1], "0");
    EXPECT_EQ(order.back(), "998");
    EXPECT_EQ(q.front(), "999");
}

TEST(KeptQueue, KeepsWorkingAfterBeingCleared) {
    KeptQueue<int> q;
    q.push_back(1);
    q.push_back(2);
    q.clear();
    EXPECT_TRUE(q.empty());
    q.push_back(3);
    EXPECT_EQ(Drain(q), (std::vector<int>{3}));
}

TEST(KeptQueue, APoolCycledThroughItsReservedRoomTakesNoHeapAndStaysFirstInFirstOut) {
    // A pool of three things handed out and given back in turns, at times all out at once.
    constexpr int kPool = 3;
    KeptQueue<int> q;
    q.reserve(4 * kPool + 8);
    std::vector<int> out, order;
    out.reserve(kPool);
    order.reserve(4000);
    const long before = TestAllocations();
    for (int i = 0; i < kPool; ++i) q.push_back(i);
    for (int step = 0; step < 3000; ++step) {
        // Takes on four steps in five, and on the fifth too when nothing is out. The give-back
        // below fires at three out, so the list never outgrows its reserve and adds no allocation
        // of its own.
        if (!q.empty() && (step % 5 != 4 || out.empty())) {
            out.push_back(q.front());
            order.push_back(q.front());
            q.pop_front();
        }
        if (out.size() == kPool || step % 3 == 2) {
            q.push_back(out.front());
            out.erase(out.begin());
        }
    }
    EXPECT_EQ(TestAllocations() - before, 0);
    ASSERT_GT(order.size(), 100u);
    // Given back in the order taken, so taken in turns: 0, 1, 2, 0, 1, 2, ...
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i % kPool)) << i;
}

}  // namespace
