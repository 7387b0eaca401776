#pragma once
// The growable list the save file stores: its elements plus the capacity and change counter the
// file records, with the platform list's growth (empty, then 4, then doubling) and a counter
// that every structural change advances.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class T>
class SaveList {
public:
    SaveList() = default;
    // A list as a file held it: `capacity` is raised to the element count when below it.
    SaveList(std::vector<T> items, int32_t capacity, int32_t version)
        : _items(std::move(items)), _capacity(capacity), _version(version) {
        if (_capacity < Count()) _capacity = Count();
    }

    int32_t Count() const { return static_cast<int32_t>(_items.size()); }
    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    int32_t Capacity() const { return _capacity; }
    int32_t Version() const { return _version; }

    // Changing an element in place is not a change of the list itself.
    T& operator[](size_t i) {
        assert(i < _items.size());
        return _items[i];
    }
    const T& operator[](size_t i) const {
        assert(i < _items.size());
        return _items[i];
    }
    auto begin() { return _items.begin(); }
    auto end() { return _items.end(); }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }
    const std::vector<T>& Items() const { return _items; }

    void Add(T item) {
        EnsureCapacity(_items.size() + 1);
        _items.push_back(std::move(item));
        Touch();
    }
    void Insert(size_t index, T item) {
        assert(index <= _items.size());
        EnsureCapacity(_items.size() + 1);
        _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
        Touch();
    }
    void Set(size_t index, T item) {
        assert(index < _items.size());
        _items[index] = std::move(item);
        Touch();
    }
    void RemoveAt(size_t index) {
        assert(index < _items.size());
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(index));
        Touch();
    }
    void Clear() {
        _items.clear();
        Touch();
    }

private:
    static constexpr int32_t kMaxCapacity = 0x7FEFFFFF;

    void EnsureCapacity(size_t min) {
        if (static_cast<size_t>(_capacity) >= min) return;
        int64_t next = _capacity == 0 ? 4 : int64_t{_capacity} * 2;
        if (next > kMaxCapacity) next = kMaxCapacity;
        if (next < static_cast<int64_t>(min)) next = static_cast<int64_t>(min);
        _capacity = static_cast<int32_t>(next);
    }
    void Touch() { _version = static_cast<int32_t>(static_cast<uint32_t>(_version) + 1u); }

    std::vector<T> _items;
    int32_t _capacity = 0;
    int32_t _version = 0;
};
