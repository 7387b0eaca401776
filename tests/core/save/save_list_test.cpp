/*
 * Checks how SaveList grows and counts: capacity goes from 0 to 4 and then doubles, and Add, Set,
 * Insert, RemoveAt and Clear each raise the version by one. A list built from loaded values
 * continues from its stored capacity and version.
 */
#include "core/save/save_list.h"

#include <gtest/gtest.h>

TEST(SaveList, GrowsAndCountsChangesLikeThePlatformList) {
    SaveList<int> list;
    EXPECT_EQ(list.Capacity(), 0);
    std::vector<int32_t> capacities;
    for (int i = 0; i < 9; ++i) {
        list.Add(i);
        capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
    EXPECT_EQ(list.Version(), 9);
    list[0] = 100;  // changing an element in place is not a list change
    EXPECT_EQ(list.Version(), 9);
    list.Set(1, 50);
    list.RemoveAt(0);
    list.Insert(0, 7);
    EXPECT_EQ(list.Version(), 12);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list[1], 50);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 16) << "clearing keeps the capacity";
    EXPECT_EQ(list.Version(), 13);
}

TEST(SaveList, ALoadedListKeepsItsCapacityAndCounter) {
    SaveList<int> list({1, 2, 3}, 10, 41);
    EXPECT_EQ(list.Capacity(), 10);
    EXPECT_EQ(list.Version(), 41);
    list.Add(4);
    EXPECT_EQ(list.Capacity(), 10);
    EXPECT_EQ(list.Version(), 42);
    // A capacity of 1 cannot hold three elements, so the element count is used instead.
    SaveList<int> undersized({1, 2, 3}, 1, 0);
    EXPECT_EQ(undersized.Capacity(), 3);
}
