#pragma once
// Lists a component reads from its template, held so that making the component again and again
// (an enemy, a wound, an effect) takes no heap:
//  - SharedList: a list its holder only reads. Equal lists share one pooled copy, so taking the
//    template's list is taking a pointer.
//  - InlineList: a list its holder may change, with room for its usual length inside the holder
//    (whose memory comes from the object memory); only a longer list goes to the heap.
// Both hold plain values (names, handles, colours): copied as bytes, never destroyed one by one.
#include <array>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

template <class T>
class SharedList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "a shared list holds plain values");

public:
    SharedList() = default;
    SharedList(std::initializer_list<T> items) : _items(&Intern(items.begin(), items.size())) {}
    explicit SharedList(const std::vector<T>& items) : _items(&Intern(items.data(), items.size())) {}
    SharedList& operator=(std::initializer_list<T> items) {
        _items = &Intern(items.begin(), items.size());
        return *this;
    }

    size_t size() const { return _items->size(); }
    bool empty() const { return _items->empty(); }
    const T& operator[](size_t i) const { return (*_items)[i]; }
    const T& front() const { return _items->front(); }
    const T& back() const { return _items->back(); }
    const T* data() const { return _items->data(); }
    const T* begin() const { return _items->data(); }
    const T* end() const { return _items->data() + _items->size(); }
    const std::vector<T>& items() const { return *_items; }

    // Equal lists are one pooled copy, so this compares pointers.
    friend bool operator==(const SharedList& a, const SharedList& b) { return a._items == b._items; }

private:
    static const std::vector<T>& Empty() {
        static const std::vector<T> empty;
        return empty;
    }
    // The pool's copy of `items` (added on first sight). Items compare byte for byte, so lists that
    // differ in any bit (a -0 beside a 0) stay apart. The pool is never torn down, so lists held by
    // objects destroyed at exit stay readable.
    static const std::vector<T>& Intern(const T* items, size_t n) {
        if (n == 0) return Empty();
        static std::mutex guard;
        static auto* pool = new std::vector<std::unique_ptr<const std::vector<T>>>();
        std::lock_guard lock(guard);
        for (const auto& list : *pool)
            if (list->size() == n && std::memcmp(list->data(), items, n * sizeof(T)) == 0) return *list;
        pool->push_back(std::make_unique<const std::vector<T>>(items, items + n));
        return *pool->back();
    }

    const std::vector<T>* _items = &Empty();
};

template <class T, size_t N>
class InlineList {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "an inline list holds plain values");
    static_assert(N > 0);

public:
    InlineList() = default;
    InlineList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    // Copies only: a moved-from list would have to give up its heap part, and a copy is as cheap.
    InlineList(const InlineList&) = default;
    InlineList& operator=(const InlineList&) = default;
    InlineList& operator=(std::initializer_list<T> items) {
        assign(items.begin(), items.end());
        return *this;
    }
    InlineList& operator=(const std::vector<T>& items) {
        assign(items.data(), items.data() + items.size());
        return *this;
    }

    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    // Room before the list goes to the heap, or the heap part's room once it has.
    size_t capacity() const { return _onHeap ? _heap.capacity() : N; }
    T* data() { return _onHeap ? _heap.data() : _inline.data(); }
    const T* data() const { return _onHeap ? _heap.data() : _inline.data(); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[_size - 1]; }
    const T& back() const { return data()[_size - 1]; }
    T* begin() { return data(); }
    T* end() { return data() + _size; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + _size; }

    void clear() { resize(0); }
    void push_back(const T& item) {
        const T copy = item;  // `item` may be one of the list's own
        if (!_onHeap && _size < N) {
            _inline[_size++] = copy;
            return;
        }
        ToHeap();
        _heap.push_back(copy);
        _size = _heap.size();
    }
    void pop_back() { resize(_size - 1); }
    // New items are value-initialised, as a vector's are.
    void resize(size_t n) {
        if (!_onHeap && n <= N) {
            for (size_t i = _size; i < n; ++i) _inline[i] = T{};
            _size = n;
            return;
        }
        ToHeap();
        _heap.resize(n);
        _size = n;
    }
    template <class It>
    void assign(It first, It last) {
        clear();
        for (; first != last; ++first) push_back(*first);
    }

    friend bool operator==(const InlineList& a, const InlineList& b) {
        if (a._size != b._size) return false;
        for (size_t i = 0; i < a._size; ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    void ToHeap() {
        if (_onHeap) return;
        _heap.assign(_inline.begin(), _inline.begin() + static_cast<std::ptrdiff_t>(_size));
        _onHeap = true;
    }

    std::array<T, N> _inline{};
    size_t _size = 0;
    bool _onHeap = false;  // once on the heap it stays there, as a vector keeps its room
    std::vector<T> _heap;
};
