#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// The pool's copy of a name (added on first sight). The pool is never torn down, so names held by
// objects destroyed at exit stay readable; an empty name is one shared empty string.
const std::string& InternPooledName(std::string_view name);
const std::string& EmptyPooledName();

// A name held as a pointer into the process-wide pool: copying one, or naming what was named
// before, never touches the heap (objects made all round copy the names of their sprites and
// assets). Names of one kind compare equal by pointer; `Tag` keeps the kinds apart as types.
template <class Tag>
class PooledName {
public:
    PooledName() = default;
    PooledName(std::string_view name) : _name(&InternPooledName(name)) {}
    PooledName(const char* name) : PooledName(std::string_view(name)) {}
    PooledName(const std::string& name) : PooledName(std::string_view(name)) {}
    PooledName& operator=(std::string_view name) {
        if (*_name != name) _name = &InternPooledName(name);
        return *this;
    }
    PooledName& operator=(const char* name) { return *this = std::string_view(name); }
    PooledName& operator=(const std::string& name) { return *this = std::string_view(name); }
    void assign(std::string_view name) { *this = name; }
    void clear() { _name = &EmptyPooledName(); }

    const std::string& str() const { return *_name; }
    operator const std::string&() const { return *_name; }
    operator std::string_view() const { return *_name; }
    bool empty() const { return _name->empty(); }
    size_t size() const { return _name->size(); }
    const char* data() const { return _name->data(); }
    const char* c_str() const { return _name->c_str(); }
    std::string substr(size_t from, size_t count = std::string::npos) const { return _name->substr(from, count); }
    size_t find(std::string_view s, size_t from = 0) const { return _name->find(s, from); }
    size_t rfind(std::string_view s, size_t from = std::string::npos) const { return _name->rfind(s, from); }
    bool starts_with(std::string_view s) const { return _name->starts_with(s); }
    bool ends_with(std::string_view s) const { return _name->ends_with(s); }

    friend bool operator==(const PooledName& a, const PooledName& b) { return a._name == b._name; }
    friend bool operator==(const PooledName& a, std::string_view b) { return *a._name == b; }
    friend bool operator==(const PooledName& a, const std::string& b) { return *a._name == b; }
    friend bool operator==(const PooledName& a, const char* b) { return *a._name == b; }
    friend bool operator<(const PooledName& a, const PooledName& b) { return *a._name < *b._name; }
    friend std::string operator+(const PooledName& a, std::string_view b) { return std::string(*a._name).append(b); }
    friend std::string operator+(std::string_view a, const PooledName& b) { return std::string(a).append(*b._name); }
    friend std::ostream& operator<<(std::ostream& out, const PooledName& n) { return out << *n._name; }

private:
    const std::string* _name = &EmptyPooledName();
};
