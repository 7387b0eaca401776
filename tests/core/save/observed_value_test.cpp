/*
 * Checks how an observed value announces and saves its changes. A call that really changes the
 * value sends the sender, the old value and the new one through a static channel shared by the
 * holders of one value type, so the tests keep their listeners in local Subscriptions. Saving is
 * separate: it goes through one global function pointer, which SaveCounter fills for its own
 * lifetime.
 */
#include "core/save/observed_value.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
struct Change {
    // Compared by address only, to tell which holder spoke.
    const void* sender;
    BigInteger previous;
    BigInteger next;
};

// Counts the saves SetValue asks for, standing in for the save-file owner.
struct SaveCounter {
    static inline int saves = 0;
    static bool Save() {
        ++saves;
        return true;
    }
    // The hook is a single global pointer, so only one counter should live at a time: the first to
    // be destroyed clears it for both.
    SaveCounter() {
        saves = 0;
        observed_value_detail::saveThroughManager = &Save;
    }
    ~SaveCounter() { observed_value_detail::saveThroughManager = nullptr; }
};
}  // namespace

TEST(ObservedValue, AnnouncesRealChangesOnly) {
    std::vector<Change> changes;
    Subscription sub = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>* s, const BigInteger& a, const BigInteger& b) { changes.push_back({s, a, b}); });
    BigIntegerObservedValue coins;
    coins.SetValue(10);
    coins.SetValue(10);
    coins.Add(5);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].sender, &coins);
    EXPECT_EQ(changes[0].previous, 0);
    EXPECT_EQ(changes[0].next, 10);
    EXPECT_EQ(changes[1].previous, 10);
    EXPECT_EQ(changes[1].next, 15);
    EXPECT_EQ(coins.GetValue(), 15);
}

TEST(ObservedValue, ConstructionAnnouncesANonDefaultStart) {
    int calls = 0;
    Subscription sub = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger& a, const BigInteger& b) {
            ++calls;
            EXPECT_EQ(a, 0);
            EXPECT_EQ(b, 7);
        });
    // A start equal to the default 0 is silent; 7 is announced as a change from 0 to 7.
    BigIntegerObservedValue zero(0);
    EXPECT_EQ(calls, 0);
    BigIntegerObservedValue seven(7);
    EXPECT_EQ(calls, 1);
}

TEST(ObservedValue, ChannelsArePerValueType) {
    int bigCalls = 0, intCalls = 0;
    Subscription a = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) { ++bigCalls; });
    Subscription b = ObservedValue<int32_t>::onValueChanged.Subscribe(
        [&](ObservedValue<int32_t>*, const int32_t& prev, const int32_t& next) {
            ++intCalls;
            EXPECT_EQ(prev, 2147483647);
            EXPECT_EQ(next, -2147483647 - 1);
        });
    IntObservedValue counter;
    // Written straight to the field, which announces nothing, so the one call counted below comes
    // from Add.
    counter.value = 2147483647;
    counter.Add(1);  // wraps as the stored int does
    EXPECT_EQ(intCalls, 1);
    EXPECT_EQ(bigCalls, 0);
}

TEST(ObservedValue, AThrowingListenerDoesNotStopTheOthers) {
    LogCapture cap;
    int later = 0;
    Subscription first = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) { throw std::runtime_error("listener broke"); });
    Subscription second = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) { ++later; });
    BigIntegerObservedValue coins;
    coins.SetValue(3);
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Exception, "listener broke"));
}

TEST(ObservedValue, SaveOnSetSavesEvenWithoutAChange) {
    SaveCounter counter;
    BigIntegerObservedValue coins;
    // 0 is already the stored value: the flag alone causes the save.
    coins.SetValue(0, true);
    EXPECT_EQ(SaveCounter::saves, 1);
    coins.SetValue(4);
    EXPECT_EQ(SaveCounter::saves, 1) << "the default is not to save";
    coins.Add(1, true);
    EXPECT_EQ(SaveCounter::saves, 2);
    observed_value_detail::saveThroughManager = nullptr;
    coins.SetValue(9, true);  // no owner: nothing to save through, and no crash
    EXPECT_EQ(coins.value, 9);
}
