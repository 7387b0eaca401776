#pragma once
// A first-in first-out queue over a vector whose storage is kept between frames: events queued
// every frame (pointer moves, key changes) then cost no allocation once it has grown.
#include <cstddef>
#include <utility>
#include <vector>

template <class T>
class KeptQueue {
public:
    bool empty() const { return head_ == items_.size(); }
    size_t size() const { return items_.size() - head_; }
    // Slots held, the waiting items and the spent ones before them.
    size_t slotsHeld() const { return items_.size(); }
    T& front() { return items_[head_]; }
    const T& front() const { return items_[head_]; }
    void push_back(T item) {
        // A queue that never drains (an event waiting for the next frame) must not grow without end.
        if (head_ > 0 && head_ * 2 >= items_.size()) {
            items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
        items_.push_back(std::move(item));
    }
    void pop_front() {
        if (++head_ == items_.size()) clear();
    }
    void clear() {
        items_.clear();
        head_ = 0;
    }
    void reserve(size_t slots) { items_.reserve(slots); }
    auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    auto end() const { return items_.end(); }

private:
    std::vector<T> items_;
    size_t head_ = 0;
};
