/*
 * Writes a graph of nodes as a binary stream of tagged records, and reads such a stream back into
 * a table of records keyed by id. Writing goes breadth first from the root: objects are numbered
 * as they are met, strings are written where they first occur, and nodes referred to by id are
 * queued. Reading is a single pass that checks lengths, ids and class layouts against the caller's
 * limits and schema. References may point forward, so they are resolved only after the end record.
 * Library records, however, must precede their first use.
 */
#include "platform/base/nrbf.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <utility>

namespace Nrbf {
namespace {

// Record type bytes.
enum : uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kObjectString = 6,
    kBinaryArray = 7,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

// Accepts a type byte from a stream only when PrimitiveSize has a fixed size for it, so code
// behind this check can divide by the size without meeting zero.
bool IsCarriedPrimitive(uint8_t t) { return t >= 1 && t <= 16 && PrimitiveSize(static_cast<PrimitiveType>(t)) != 0; }

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one (overlongs, surrogates
// and values past U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t len = 0;
    // Only the second byte has a range that depends on the first. E0 80 80 fails because 80 is
    // below A0 (an overlong form), ED A0 80 because A0 is above 9F (a surrogate). C0 and C1 match
    // no branch and yield 0.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 == 0xE0) len = 3, lo = 0xA0;
    else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) len = 3;
    else if (b0 == 0xED) len = 3, hi = 0x9F;
    else if (b0 == 0xF0) len = 4, lo = 0x90;
    else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
    else if (b0 == 0xF4) len = 4, hi = 0x8F;
    else return 0;
    // A sequence cut off by the end of the text is invalid; this test must come before the reads
    // of the following bytes.
    if (i + len > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SequenceLength(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// Replaces one bad byte at a time with U+FFFD and resumes at the very next byte, so valid text
// after a broken sequence survives: C3 41 becomes the replacement character followed by "A". The
// result can be longer than the input, as each replaced byte turns into three.
std::string SanitizeUtf8(std::string_view s) {
    if (IsValidUtf8(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8SequenceLength(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

bool EndsWithBrackets(std::string_view name) { return name.size() >= 2 && name.substr(name.size() - 2) == "[]"; }

// Completes the error texts "where ... was declared" and "which is not ...", hence the articles.
const char* KindName(BinaryType t) {
    switch (t) {
        case BinaryType::Primitive: return "a primitive";
        case BinaryType::String: return "a string";
        case BinaryType::Object: return "an object";
        case BinaryType::SystemClass: return "a system class";
        case BinaryType::Class: return "a class";
        case BinaryType::ObjectArray: return "an object array";
        case BinaryType::StringArray: return "a string array";
        case BinaryType::PrimitiveArray: return "a primitive array";
    }
    return "an unknown type";
}

// ---- writer ------------------------------------------------------------------------------

void PutU8(std::string& o, uint8_t v) { o.push_back(static_cast<char>(v)); }
// Writes the low `bytes` bytes of `v`, lowest first, whatever the host's byte order: 300 in four
// bytes is 2C 01 00 00.
void PutLE(std::string& o, uint64_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutI32(std::string& o, int32_t v) { PutLE(o, static_cast<uint32_t>(v), 4); }
void PutLps(std::string& o, std::string_view text) {
    // Valid text (nearly all of it) is written as it stands, without a copy.
    std::string repaired;
    // The prefix counts the bytes really written, so the length must be taken from `s` after any
    // repair and not from `text`.
    std::string_view s = text;
    if (!IsValidUtf8(text)) {
        repaired = SanitizeUtf8(text);
        s = repaired;
    }
    uint32_t n = static_cast<uint32_t>(s.size());
    // Seven bits per byte, lowest group first, with the high bit set while more follow: 300 is
    // written as AC 02.
    while (n >= 0x80) {
        PutU8(o, static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    PutU8(o, static_cast<uint8_t>(n));
    o += s;
}

// Object ids by address, in open addressing over kept slots: clearing keeps the room.
class IdTable {
public:
    void Clear() {
        if (_used == 0) return;
        std::fill(_slots.begin(), _slots.end(), Slot{});
        _used = 0;
    }
    // The id `key` has, or `id` stored as its id when it has none (`inserted` says which).
    int32_t FindOrAdd(const void* key, int32_t id, bool& inserted) {
        // Kept at most half full, so a probe reaches a free slot and ends: with 32 slots, the
        // seventeenth entry makes the table grow to 64. The size stays a power of two, which the
        // mask needs.
        if ((_used + 1) * 2 > _slots.size()) Grow();
        const size_t mask = _slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            Slot& slot = _slots[i];
            if (slot.key == key) {
                inserted = false;
                return slot.id;
            }
            if (slot.key == nullptr) {
                slot = {key, id};
                ++_used;
                inserted = true;
                return id;
            }
        }
    }
    // Needs an earlier FindOrAdd, as a table without slots has nothing to mask. An unknown key
    // trips the assert, or yields 0 where asserts are off.
    int32_t Find(const void* key) const {
        const size_t mask = _slots.size() - 1;
        for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
            if (_slots[i].key == key) return _slots[i].id;
            assert(_slots[i].key != nullptr);
            if (_slots[i].key == nullptr) return 0;
        }
    }

private:
    struct Slot {
        // Null marks a free slot, so null cannot serve as a key.
        const void* key = nullptr;
        int32_t id = 0;
    };
    static size_t Hash(const void* p) {
        uint64_t v = reinterpret_cast<uintptr_t>(p);
        // Node addresses tend to share their low bits through alignment, while the mask keeps only
        // low bits; the shifts bring the higher ones down.
        v ^= v >> 17;
        v *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(v ^ (v >> 29));
    }
    void Grow() {
        std::vector<Slot> old = std::move(_slots);
        // Entries are added again rather than copied, since their positions depend on the mask.
        // The doubled table has room for them all, so the nested FindOrAdd does not grow it again.
        _slots.assign(std::max<size_t>(32, old.size() * 2), Slot{});
        _used = 0;
        bool inserted = false;
        for (const Slot& slot : old)
            if (slot.key != nullptr) FindOrAdd(slot.key, slot.id, inserted);
    }
    std::vector<Slot> _slots;
    size_t _used = 0;
};

struct Pending {
    // Not owned: the root passed to the write keeps the queued nodes alive.
    const Node* node;
    bool infoDone;  // its library was settled when its referrer was written
};

}  // namespace

// What a writer keeps between streams. Names are views of the layouts' and nodes' own text,
// which outlive the write they are used in.
struct Writer::Kept {
    // Keyed by node address, so it must be emptied between streams: a later node may be allocated
    // where a freed one was.
    IdTable ids;
    std::vector<std::pair<std::string_view, int32_t>> libraries;
    std::vector<std::pair<std::string_view, int32_t>> classIds;  // class name -> id of the record that described it
    std::vector<Pending> queue;

    void Clear() {
        ids.Clear();
        libraries.clear();
        classIds.clear();
        queue.clear();
    }
};

namespace {

// Lays the graph out in the formatter's order and with its id sequence: one counter that every
// id request advances (asking twice in a row for the same object does not), value types take
// the counter negated, and libraries draw from the same counter when first needed.
class Emitter {
public:
    // Empties the tables before the first id is asked for, so nothing from an earlier stream,
    // names included, is looked at again. The tables keep their room.
    Emitter(Writer::Kept& kept, std::string& out) : _k(kept), _out(out) {
        _k.Clear();
        _out.clear();
    }
    void Run(const NodePtr& root) {
        assert(root && root->kind == Node::Kind::Object);
        bool isNew = false;
        // The first request on a fresh counter, so the root's id is 1.
        const int32_t rootId = Id(root.get(), false, isNew);
        PutU8(_out, kHeader);
        PutI32(_out, rootId);
        // Header id -1, then version 1 and 0: the values Parser::ReadHeader insists on.
        PutI32(_out, -1);
        PutI32(_out, 1);
        PutI32(_out, 0);
        _k.queue.push_back({root.get(), false});
        // Writing a node appends the newly met ones to this same queue. That can reallocate the
        // vector, so the loop goes by index and copies the entry.
        for (size_t head = 0; head < _k.queue.size(); ++head) {
            const Pending next = _k.queue[head];
            const int32_t id = _k.ids.Find(next.node);
            if (next.node->kind == Node::Kind::Object) {
                // Asks for the object's own library ahead of those of its members, which
                // WriteObject settles first. Libraries take ids from the shared counter, so this
                // order decides the numbers.
                if (!next.infoDone) Library(next.node->layout->library);
                WriteObject(*next.node, id);
            } else {
                WriteArray(*next.node, id, next.infoDone);
            }
        }
        FlushNulls();
        PutU8(_out, kMessageEnd);
    }

private:
    // Gives an object's id, with `isNew` true on its first request. A later request spends a
    // number even though the old id is returned: asking for A, B, A, C yields 1, 2, 1, 4. Value
    // types get a new negative number each time and are not entered in the table.
    int32_t Id(const void* obj, bool valueType, bool& isNew) {
        isNew = false;
        if (valueType) return static_cast<int32_t>(-(_counter++));
        if (obj == _prev) return _prevId;
        const int64_t candidate = _counter++;
        _prevId = _k.ids.FindOrAdd(obj, static_cast<int32_t>(candidate), isNew);
        _prev = obj;
        return _prevId;
    }

    // The library's id, writing its record when it is first needed; 0 for the core library.
    int32_t Library(const std::string& name) {
        if (name.empty()) return 0;
        // A library record must not overtake nulls that are still waiting to be written to an
        // array.
        FlushNulls();
        for (const auto& [known, id] : _k.libraries)
            if (known == name) return id;
        // A library is a fresh object to the id sequence: it takes the next id, and whatever is
        // asked for next is not the object asked for last.
        const int32_t id = static_cast<int32_t>(_counter++);
        _prev = &_k.libraries;
        _prevId = id;
        _k.libraries.emplace_back(name, id);
        PutU8(_out, kLibrary);
        PutI32(_out, id);
        PutLps(_out, name);
        return id;
    }

    // Lets the two functions below return a reference in each case; Library answers the empty name
    // with 0 and writes no record.
    static const std::string& NoLibrary() {
        static const std::string none;
        return none;
    }
    // Strings and the other array kinds name no class of their own, so they need no library.
    static const std::string& LibraryOf(const Node& n) {
        if (n.kind == Node::Kind::Object) return n.layout->library;
        if (n.kind == Node::Kind::ClassArray && n.elementClass.kind == BinaryType::Class) return n.elementClass.library;
        return NoLibrary();
    }
    static const std::string& LibraryOfType(const TypeRef& t) { return t.kind == BinaryType::Class ? t.library : NoLibrary(); }

    // Array nulls are only counted until something else is written, then stored as one run: 1
    // becomes a single null record, 255 a run with a one-byte count, 256 a run with a four-byte
    // count. Code about to write another record calls this first; otherwise the nulls would land
    // behind later elements.
    void FlushNulls() {
        if (_nulls == 0) return;
        if (_nulls == 1) {
            PutU8(_out, kObjectNull);
        } else if (_nulls < 256) {
            PutU8(_out, kObjectNullMultiple256);
            PutU8(_out, static_cast<uint8_t>(_nulls));
        } else {
            PutU8(_out, kObjectNullMultiple);
            PutI32(_out, _nulls);
        }
        _nulls = 0;
    }

    void PutTypeInfo(const TypeRef& t) {
        switch (t.kind) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: PutU8(_out, static_cast<uint8_t>(t.primitive)); break;
            case BinaryType::SystemClass: PutLps(_out, t.className); break;
            case BinaryType::Class:
                PutLps(_out, t.className);
                // The library must already have its record at this point, because writing one now
                // would split the class or array record in progress. WriteObject and WriteArray
                // settle it beforehand, so this call just looks up the id.
                PutI32(_out, Library(t.library));
                break;
            default: break;
        }
    }

    void WriteObject(const Node& n, int32_t id) {
        const ClassLayout& layout = *n.layout;
        assert(n.items.size() == layout.members.size());
        // Every member that is neither primitive nor a string has its library settled before
        // the class record itself.
        for (size_t i = 0; i < layout.members.size(); ++i) {
            const TypeRef& t = layout.members[i].type;
            if (t.kind == BinaryType::Primitive || t.kind == BinaryType::String) continue;
            const Item* v = i < n.items.size() ? &n.items[i] : nullptr;
            // The value's own library comes first: a node held in an object-typed member can need
            // one that the declared type does not name.
            Library(v && v->kind == Item::Kind::Node ? LibraryOf(*v->node) : LibraryOfType(t));
            Library(LibraryOfType(t));  // the same library unless a value does not fit its type
        }
        const int32_t ownLibrary = Library(layout.library);
        FlushNulls();
        // Looked up by name alone, so two different layouts in one graph must not share a name.
        // The first object of a class carries the full description; later ones name that object's
        // id and write just their values.
        const auto known = std::find_if(_k.classIds.begin(), _k.classIds.end(),
                                        [&](const auto& c) { return c.first == layout.name; });
        if (known != _k.classIds.end()) {
            PutU8(_out, kClassWithId);
            PutI32(_out, id);
            PutI32(_out, known->second);
        } else {
            const bool system = layout.library.empty();
            PutU8(_out, system ? kSystemClassWithMembersAndTypes : kClassWithMembersAndTypes);
            PutI32(_out, id);
            PutLps(_out, layout.name);
            PutI32(_out, static_cast<int32_t>(layout.members.size()));
            for (const MemberLayout& m : layout.members) PutLps(_out, m.name);
            // The kinds of all members come first, then the extra type details of all members.
            // Parser::ReadClass makes the same two passes, so neither side can change alone.
            for (const MemberLayout& m : layout.members) PutU8(_out, static_cast<uint8_t>(m.type.kind));
            for (const MemberLayout& m : layout.members) PutTypeInfo(m.type);
            if (!system) PutI32(_out, ownLibrary);
            // This id can be negative, when the first object of the class is an inline value type.
            _k.classIds.emplace_back(layout.name, id);
        }
        // An absent item is passed on as null, which keeps one value per declared member; the
        // reader counts on that.
        for (size_t i = 0; i < layout.members.size(); ++i)
            WriteMember(layout.members[i].type, i < n.items.size() ? n.items[i] : Item::Null());
    }

    // Strings are identified by node, not by text: one node used twice becomes a record and a
    // reference, while two nodes with equal text become two records.
    void WriteStringOrRef(const Node& s) {
        bool isNew = false;
        const int32_t id = Id(&s, false, isNew);
        FlushNulls();
        if (isNew) {
            PutU8(_out, kObjectString);
            PutI32(_out, id);
            PutLps(_out, s.text);
        } else {
            PutU8(_out, kMemberReference);
            PutI32(_out, id);
        }
    }

    void WriteReference(const Node& n) {
        bool isNew = false;
        const int32_t id = Id(&n, false, isNew);
        // Queued with its library marked as settled, because WriteObject goes through the
        // libraries of its members before it writes their values.
        if (isNew) _k.queue.push_back({&n, true});
        FlushNulls();
        PutU8(_out, kMemberReference);
        PutI32(_out, id);
    }

    void WriteMember(const TypeRef& declared, const Item& v) {
        if (declared.kind == BinaryType::Primitive) {
            assert(v.kind == Item::Kind::Primitive && v.type == declared.primitive);
            // Primitives carry no record type, so the width must come from the declared type. An
            // item that is not a primitive is written as zero bits of that width, which keeps the
            // following fields in place.
            PutLE(_out, v.kind == Item::Kind::Primitive ? v.bits : 0, PrimitiveSize(declared.primitive));
            return;
        }
        if (v.kind != Item::Kind::Node) {
            assert(v.kind == Item::Kind::Null);
            FlushNulls();
            // A null member gets a record of its own, since the reader accepts null runs only
            // among array elements.
            PutU8(_out, kObjectNull);
            return;
        }
        const Node& n = *v.node;
        if (n.kind == Node::Kind::String) {
            WriteStringOrRef(n);
        } else if (n.kind == Node::Kind::Object && n.layout->valueType) {
            // Value types are written in place under a fresh negative id. They are not shared, so
            // a node met twice is written twice.
            bool isNew = false;
            WriteObject(n, Id(&n, true, isNew));
        } else {
            WriteReference(n);
        }
    }

    void WriteElement(const Node& array, const Item& v) {
        if (v.kind != Item::Kind::Node) {
            assert(v.kind == Item::Kind::Null);
            ++_nulls;
            return;
        }
        const Node& n = *v.node;
        if (n.kind == Node::Kind::String) {
            WriteStringOrRef(n);
            return;
        }
        bool isNew = false;
        // Among arrays, only one of a class type holds value types in place. In an object array
        // the same node is queued and referred to by a positive id.
        if (n.kind == Node::Kind::Object && n.layout->valueType && array.kind == Node::Kind::ClassArray) {
            WriteObject(n, Id(&n, true, isNew));
            return;
        }
        // Elements are scheduled as bare objects: their library is settled when they are written.
        const int32_t id = Id(&n, false, isNew);
        if (isNew) _k.queue.push_back({&n, false});
        FlushNulls();
        PutU8(_out, kMemberReference);
        PutI32(_out, id);
    }

    void WriteArray(const Node& n, int32_t id, bool infoDone) {
        if (!infoDone) Library(LibraryOf(n));
        // The array record itself contains the library id, so it is settled here even if the
        // referrer has done so. Asking again for a known library writes nothing and spends no
        // number.
        if (n.kind == Node::Kind::ClassArray) Library(LibraryOf(n));
        FlushNulls();
        const int32_t length = static_cast<int32_t>(n.items.size());
        switch (n.kind) {
            case Node::Kind::PrimitiveArray: {
                PutU8(_out, kArraySinglePrimitive);
                PutI32(_out, id);
                PutI32(_out, length);
                PutU8(_out, static_cast<uint8_t>(n.elementType));
                const size_t size = PrimitiveSize(n.elementType);
                // Values are packed without record types, and there are no nulls to count, so this
                // case can return before the flush at the end.
                for (const Item& e : n.items) {
                    assert(e.kind == Item::Kind::Primitive && e.type == n.elementType);
                    PutLE(_out, e.bits, size);
                }
                return;
            }
            case Node::Kind::StringArray:
                PutU8(_out, kArraySingleString);
                PutI32(_out, id);
                PutI32(_out, length);
                break;
            case Node::Kind::ObjectArray:
                PutU8(_out, kArraySingleObject);
                PutI32(_out, id);
                PutI32(_out, length);
                break;
            case Node::Kind::ClassArray:
                PutU8(_out, kBinaryArray);
                PutI32(_out, id);
                PutU8(_out, 0);  // single-dimensional
                PutI32(_out, 1);
                PutI32(_out, length);
                PutU8(_out, static_cast<uint8_t>(n.elementClass.kind));
                PutTypeInfo(n.elementClass);
                break;
            default: assert(false); return;
        }
        for (const Item& e : n.items) WriteElement(n, e);
        // Closes a run of nulls at the end of the array, which no later element would flush.
        FlushNulls();
    }

    Writer::Kept& _k;
    std::string& _out;
    // Starts at 1 because 0 stands for no library and is refused as an id by the reader.
    int64_t _counter = 1;
    // The object asked for last, with its id below. Inline value types leave both alone, so asking
    // for the same object again after one still spends no number.
    const void* _prev = nullptr;
    int32_t _prevId = 0;
    int32_t _nulls = 0;
};

// ---- reader ------------------------------------------------------------------------------

class Parser {
public:
    // Holds views and references only. `bytes` must stay valid until Run returns, and `schema` for
    // as long as the graph is used, since class records point at its layouts.
    Parser(std::string_view bytes, const Schema& schema, const Limits& limits, Graph& g, std::string& error)
        : _p(reinterpret_cast<const uint8_t*>(bytes.data())), _n(bytes.size()), _schema(schema), _limits(limits),
          _g(g), _error(error) {}

    bool Run() {
        if (_n > _limits.maxBytes) return Fail(fmt::format("stream of {} bytes is longer than {}", _n, _limits.maxBytes));
        if (!ReadHeader()) return false;
        // Strings are not accepted at this level; they occur inside members and array elements.
        // Classes and arrays may follow in any order, as long as the libraries and class
        // descriptions they name have come before.
        for (;;) {
            uint8_t rt = 0;
            if (!U8(rt, "a record")) return false;
            bool ok = false;
            switch (rt) {
                case kLibrary: ok = ReadLibrary(); break;
                case kClassWithId:
                case kSystemClassWithMembersAndTypes:
                case kClassWithMembersAndTypes: {
                    int32_t id = 0;
                    ok = ReadClass(rt, 0, id);
                    break;
                }
                case kArraySinglePrimitive: ok = ReadPrimitiveArray(); break;
                case kArraySingleObject: ok = ReadSimpleArray(RecordKind::ObjectArray); break;
                case kArraySingleString: ok = ReadSimpleArray(RecordKind::StringArray); break;
                case kBinaryArray: ok = ReadBinaryArray(); break;
                case kMessageEnd:
                    // The end record must be the last byte. Only now are the references checked,
                    // since their targets may come after them.
                    if (_pos != _n) return Fail(fmt::format("{} bytes after the message end", _n - _pos));
                    return CheckGraph();
                // The type byte has been consumed, so its offset is one back.
                default: return Fail(fmt::format("unexpected record type {}", rt), _pos - 1);
            }
            if (!ok) return false;
        }
    }

private:
    bool Fail(std::string what) { return Fail(std::move(what), _pos); }
    // Returns false in each case, so a caller can report and stop in a single return statement.
    bool Fail(std::string what, size_t at) {
        _error = fmt::format("{} (offset {})", what, at);
        return false;
    }
    bool Truncated(const char* what) { return Fail(fmt::format("stream ends inside {}", what)); }

    size_t Remaining() const { return _n - _pos; }

    bool U8(uint8_t& v, const char* what) {
        if (Remaining() < 1) return Truncated(what);
        v = _p[_pos++];
        return true;
    }
    bool LE(uint64_t& v, size_t bytes, const char* what) {
        // Compares with what is left instead of adding to _pos, so a large count cannot wrap the
        // sum.
        if (Remaining() < bytes) return Truncated(what);
        v = 0;
        for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(_p[_pos + i]) << (8 * i);
        _pos += bytes;
        return true;
    }
    bool I32(int32_t& v, const char* what) {
        uint64_t raw = 0;
        if (!LE(raw, 4, what)) return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(raw));
        return true;
    }
    bool Lps(std::string& s, const char* what) {
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            uint8_t b = 0;
            if (!U8(b, what)) return false;
            // The prefix has at most five bytes. The first four carry 28 bits, so the fifth may
            // add three more (up to 07), and the length stays below 2^31.
            if (i == 4 && b > 0x07) return Fail(fmt::format("bad length prefix of {}", what));
            length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if ((b & 0x80) == 0) break;
            if (i == 4) return Fail(fmt::format("bad length prefix of {}", what));
        }
        // This and the next test come before the text is copied, so a false length costs no
        // memory.
        if (length > _limits.maxStringBytes)
            return Fail(fmt::format("{} of {} bytes is longer than {}", what, length, _limits.maxStringBytes));
        if (Remaining() < length) return Truncated(what);
        std::string_view text(reinterpret_cast<const char*>(_p + _pos), length);
        // Stricter than the writing side: PutLps repairs bad text, whereas here it ends the read.
        if (!IsValidUtf8(text)) return Fail(fmt::format("{} is not valid UTF-8", what));
        s.assign(text);
        _pos += length;
        return true;
    }

    bool CheckId(int32_t id, bool allowNegative, const char* what) {
        // Negative ids belong to inline value types, so callers allow them just for nested class
        // records and for references.
        if (id == 0 || (!allowNegative && id < 0)) return Fail(fmt::format("bad id {} of {}", id, what));
        // INT32_MIN is tested first because negating it would overflow.
        if (id == INT32_MIN || (id < 0 ? -id : id) > _limits.maxObjectId)
            return Fail(fmt::format("id {} of {} is out of range", id, what));
        return true;
    }
    // A new record slot under `id`, refused when the id is taken or there are too many records.
    Record* Claim(int32_t id, const char* what) {
        // Records and libraries share one set of numbers, as they share one counter in the writer.
        if (_g.records.count(id) != 0 || _g.libraries.count(id) != 0) {
            Fail(fmt::format("id {} of {} is used twice", id, what));
            return nullptr;
        }
        if (++_recordCount > _limits.maxRecords) {
            Fail("too many records");
            return nullptr;
        }
        Record& r = _g.records[id];
        r.id = id;
        return &r;
    }
    bool Budget(size_t count) {
        // `count` is tested alone first so that the sum cannot wrap. Callers ask before they
        // reserve room, which bounds the memory a stream can claim.
        if (count > _limits.maxValues || _values + count > _limits.maxValues) return Fail("too many values in the stream");
        _values += count;
        return true;
    }

    bool ReadHeader() {
        uint8_t rt = 0;
        if (!U8(rt, "the header")) return false;
        if (rt != kHeader) return Fail("the stream does not start with a header", 0);
        int32_t headerId = 0, major = 0, minor = 0;
        if (!I32(_g.rootId, "the header") || !I32(headerId, "the header") || !I32(major, "the header") ||
            !I32(minor, "the header"))
            return false;
        // The root's record has not been read yet; CheckGraph finds out whether it turned up and
        // is a class object.
        if (!CheckId(_g.rootId, false, "the root")) return false;
        if (headerId != -1) return Fail(fmt::format("unexpected header id {}", headerId));
        if (major != 1 || minor != 0) return Fail(fmt::format("unsupported format version {}.{}", major, minor));
        return true;
    }

    bool ReadLibrary() {
        int32_t id = 0;
        if (!I32(id, "a library") || !CheckId(id, false, "a library")) return false;
        if (_g.records.count(id) != 0 || _g.libraries.count(id) != 0)
            return Fail(fmt::format("id {} of a library is used twice", id));
        std::string name;
        if (!Lps(name, "a library name")) return false;
        if (name.empty()) return Fail("empty library name");
        // Libraries count towards the same limit as the records made by Claim.
        if (++_recordCount > _limits.maxRecords) return Fail("too many records");
        _g.libraries.emplace(id, std::move(name));
        return true;
    }

    bool LibraryName(int32_t id, std::string& name) {
        auto it = _g.libraries.find(id);
        // A library must be declared before the record that names it; unlike an object reference,
        // this is not put off until the end.
        if (it == _g.libraries.end()) return Fail(fmt::format("reference to undeclared library {}", id));
        name = it->second;
        return true;
    }

    // Reads what PutTypeInfo writes, for a kind the caller has already set. A system class has no
    // library field, so `library` is left as it was.
    bool ReadTypeInfo(TypeRef& t) {
        switch (t.kind) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray: {
                uint8_t p = 0;
                if (!U8(p, "a member type")) return false;
                if (!IsCarriedPrimitive(p)) return Fail(fmt::format("unsupported primitive type {}", p));
                t.primitive = static_cast<PrimitiveType>(p);
                return true;
            }
            case BinaryType::SystemClass: return Lps(t.className, "a class name");
            case BinaryType::Class: {
                int32_t lib = 0;
                return Lps(t.className, "a class name") && I32(lib, "a member type") && LibraryName(lib, t.library);
            }
            default: return true;
        }
    }

    // Accepts a class only if its library and its members, in order, equal the schema's entry of
    // that name. The result is the schema's own layout, whose address the record keeps. On null
    // the error has already been reported.
    const ClassLayout* MatchSchema(const std::string& name, const std::string& library,
                                   const std::vector<MemberLayout>& members) {
        for (const ClassLayout& c : _schema) {
            if (c.name != name) continue;
            if (c.library != library || c.members != members) {
                Fail(fmt::format("class '{}' does not have the expected layout", name));
                return nullptr;
            }
            return &c;
        }
        Fail(fmt::format("unknown class '{}'", name));
        return nullptr;
    }

    // Reads one class record and, through ReadValue, the records nested in it. `depth` is 0 at the
    // top level, where a negative id is refused. `idOut` is set only on success.
    bool ReadClass(uint8_t rt, int depth, int32_t& idOut) {
        int32_t id = 0;
        if (!I32(id, "a class record") || !CheckId(id, depth > 0, "a class record")) return false;
        const ClassLayout* layout = nullptr;
        if (rt == kClassWithId) {
            int32_t meta = 0;
            if (!I32(meta, "a class record")) return false;
            // Takes over a layout that was matched against the schema when an earlier record
            // described it, so just the values follow.
            auto it = _layoutsById.find(meta);
            if (it == _layoutsById.end()) return Fail(fmt::format("class record refers to unknown class metadata {}", meta));
            layout = it->second;
        } else {
            std::string name;
            int32_t count = 0;
            if (!Lps(name, "a class name") || !I32(count, "a class record")) return false;
            // Tested before the count sizes the vector, as a negative one would turn into a huge
            // size in the cast.
            if (count < 0 || count > _limits.maxMembers) return Fail(fmt::format("class '{}' has {} members", name, count));
            std::vector<MemberLayout> members(static_cast<size_t>(count));
            for (MemberLayout& m : members)
                if (!Lps(m.name, "a member name")) return false;
            for (MemberLayout& m : members) {
                uint8_t kind = 0;
                if (!U8(kind, "a member type")) return false;
                if (kind > static_cast<uint8_t>(BinaryType::PrimitiveArray))
                    return Fail(fmt::format("unknown member type {}", kind));
                m.type.kind = static_cast<BinaryType>(kind);
            }
            for (MemberLayout& m : members)
                if (!ReadTypeInfo(m.type)) return false;
            std::string library;
            if (rt == kClassWithMembersAndTypes) {
                int32_t lib = 0;
                if (!I32(lib, "a class record") || !LibraryName(lib, library)) return false;
            }
            layout = MatchSchema(name, library, members);
            if (!layout) return false;
        }
        // Taken before the values are read, so a nested record cannot claim the same id.
        Record* r = Claim(id, "a class record");
        if (!r) return false;
        r->kind = RecordKind::Class;
        r->layout = layout;
        // Only a record that spelled its members out can be named as metadata by a later one.
        if (rt != kClassWithId) _layoutsById[id] = layout;
        if (!Budget(layout->members.size())) return false;
        std::vector<Value> values;
        values.reserve(layout->members.size());
        for (const MemberLayout& m : layout->members) {
            Value v;
            if (!ReadValue(m.type, depth, v)) return false;
            values.push_back(v);
        }
        // The map node stays put while nested records are added, so `r` is still valid.
        r->values = std::move(values);
        idOut = id;
        return true;
    }

    bool ReadString(int32_t& idOut) {
        int32_t id = 0;
        if (!I32(id, "a string record") || !CheckId(id, false, "a string record")) return false;
        std::string text;
        if (!Lps(text, "a string")) return false;
        Record* r = Claim(id, "a string record");
        if (!r) return false;
        r->kind = RecordKind::String;
        r->text = std::move(text);
        idOut = id;
        return true;
    }

    bool ReadPrimitive(PrimitiveType t, Value& v) {
        uint64_t bits = 0;
        if (!LE(bits, PrimitiveSize(t), "a primitive value")) return false;
        v = Value::Raw(t, bits);
        return true;
    }

    // One member value (or array element) of the declared type; inline records nest one deeper.
    bool ReadValue(const TypeRef& declared, int depth, Value& v) {
        if (declared.kind == BinaryType::Primitive) return ReadPrimitive(declared.primitive, v);
        // Errors about the record type should point at its byte, not past it.
        const size_t at = _pos;
        uint8_t rt = 0;
        if (!U8(rt, "a member value")) return false;
        switch (rt) {
            case kObjectNull: v = Value::Null(); return true;
            case kMemberReference: {
                int32_t id = 0;
                if (!I32(id, "a member reference") || !CheckId(id, true, "a member reference")) return false;
                // Stored as a bare id: the target may come later in the stream, so its existence
                // and type are left to CheckRef.
                v = {Value::Kind::Reference, PrimitiveType::Null, 0, id};
                return true;
            }
            case kObjectString: {
                if (declared.kind != BinaryType::String && declared.kind != BinaryType::Object)
                    return Fail(fmt::format("a string where {} was declared", KindName(declared.kind)), at);
                int32_t id = 0;
                if (!ReadString(id)) return false;
                v = {Value::Kind::Reference, PrimitiveType::Null, 0, id};
                return true;
            }
            case kClassWithId:
            case kSystemClassWithMembersAndTypes:
            case kClassWithMembersAndTypes: {
                // An inline object is compared with the declared kind at once. Its exact class is
                // checked later by CheckRef, because the value is stored as a reference as well.
                if (declared.kind != BinaryType::Class && declared.kind != BinaryType::SystemClass &&
                    declared.kind != BinaryType::Object)
                    return Fail(fmt::format("an object where {} was declared", KindName(declared.kind)), at);
                // Bounds the recursion between ReadValue and ReadClass, which would otherwise go
                // as deep as the stream's nesting.
                if (depth + 1 > _limits.maxDepth) return Fail("records nested too deeply", at);
                int32_t id = 0;
                if (!ReadClass(rt, depth + 1, id)) return false;
                // The nested object becomes a record of its own and the value just refers to it,
                // so the graph is flat whatever the nesting in the stream.
                v = {Value::Kind::Reference, PrimitiveType::Null, 0, id};
                return true;
            }
            default: return Fail(fmt::format("unexpected record type {} in a value", rt), at);
        }
    }

    bool ReadLength(int32_t& length) {
        if (!I32(length, "an array record")) return false;
        if (length < 0 || length > _limits.maxArrayLength)
            return Fail(fmt::format("array length {} is out of range", length));
        return true;
    }

    bool ReadElements(const TypeRef& declared, int32_t length, int depth, std::vector<Value>& out) {
        if (!Budget(static_cast<size_t>(length))) return false;
        out.reserve(static_cast<size_t>(length));
        while (out.size() < static_cast<size_t>(length)) {
            const size_t left = static_cast<size_t>(length) - out.size();
            if (Remaining() < 1) return Truncated("an array");
            // Peeked rather than consumed, because ReadValue reads the type byte itself when this
            // is not a null run. The callers pass no primitive element type, so the byte is a
            // record type and not data.
            const uint8_t rt = _p[_pos];
            if (rt == kObjectNullMultiple256 || rt == kObjectNullMultiple) {
                ++_pos;
                int32_t count = 0;
                if (rt == kObjectNullMultiple256) {
                    uint8_t c = 0;
                    if (!U8(c, "a null run")) return false;
                    count = c;
                } else if (!I32(count, "a null run")) {
                    return false;
                }
                // A run must add at least one element and must not pass the declared length: with
                // 5 elements declared and 2 read, a run of 4 is refused because 3 are left.
                if (count < 1 || static_cast<size_t>(count) > left)
                    return Fail(fmt::format("null run of {} in an array with {} elements left", count, left));
                out.insert(out.end(), static_cast<size_t>(count), Value::Null());
                continue;
            }
            Value v;
            if (!ReadValue(declared, depth, v)) return false;
            out.push_back(v);
        }
        return true;
    }

    bool ReadPrimitiveArray() {
        int32_t id = 0, length = 0;
        uint8_t p = 0;
        if (!I32(id, "an array record") || !CheckId(id, false, "an array record") || !ReadLength(length) ||
            !U8(p, "an array record"))
            return false;
        if (!IsCarriedPrimitive(p)) return Fail(fmt::format("unsupported primitive type {}", p));
        const PrimitiveType type = static_cast<PrimitiveType>(p);
        const size_t size = PrimitiveSize(type);
        // Dividing avoids an overflow in length * size, and the test comes before any room is
        // reserved. With 12 bytes left, two 8-byte values fail because 12 / 8 = 1.
        if (Remaining() / size < static_cast<size_t>(length)) return Truncated("a primitive array");
        if (!Budget(static_cast<size_t>(length))) return false;
        Record* r = Claim(id, "an array record");
        if (!r) return false;
        r->kind = RecordKind::PrimitiveArray;
        r->elementType = type;
        r->values.reserve(static_cast<size_t>(length));
        for (int32_t i = 0; i < length; ++i) {
            Value v;
            if (!ReadPrimitive(type, v)) return false;
            r->values.push_back(v);
        }
        return true;
    }

    bool ReadSimpleArray(RecordKind kind) {
        int32_t id = 0, length = 0;
        if (!I32(id, "an array record") || !CheckId(id, false, "an array record") || !ReadLength(length)) return false;
        Record* r = Claim(id, "an array record");
        if (!r) return false;
        r->kind = kind;
        // With this type ReadValue refuses inline objects in a string array, while an object array
        // takes strings and objects.
        const TypeRef declared = kind == RecordKind::StringArray ? TypeRef::String() : TypeRef::Object();
        std::vector<Value> values;
        // Elements are read at depth 0, so an inline object among them counts as nested one deep
        // and may have a negative id.
        if (!ReadElements(declared, length, 0, values)) return false;
        r->values = std::move(values);
        return true;
    }

    bool ReadBinaryArray() {
        int32_t id = 0, rank = 0, length = 0;
        uint8_t arrayType = 0, kind = 0;
        if (!I32(id, "an array record") || !CheckId(id, false, "an array record") || !U8(arrayType, "an array record"))
            return false;
        if (arrayType != 0) return Fail(fmt::format("unsupported array shape {}", arrayType));
        if (!I32(rank, "an array record")) return false;
        if (rank != 1) return Fail(fmt::format("unsupported array rank {}", rank));
        if (!ReadLength(length) || !U8(kind, "an array record")) return false;
        if (kind != static_cast<uint8_t>(BinaryType::Class) && kind != static_cast<uint8_t>(BinaryType::SystemClass))
            return Fail(fmt::format("unsupported array element type {}", kind));
        TypeRef element;
        element.kind = static_cast<BinaryType>(kind);
        if (!ReadTypeInfo(element)) return false;
        bool known = false;
        // Name and library are enough here; the members are compared when a class record describes
        // them.
        for (const ClassLayout& c : _schema) known |= c.name == element.className && c.library == element.library;
        if (!known) return Fail(fmt::format("array of unknown class '{}'", element.className));
        Record* r = Claim(id, "an array record");
        if (!r) return false;
        r->kind = RecordKind::ClassArray;
        r->elementClass = element;
        std::vector<Value> values;
        if (!ReadElements(element, length, 0, values)) return false;
        r->values = std::move(values);
        return true;
    }

    // Every reference resolves to a record of the declared type.
    bool CheckRef(const TypeRef& t, const Value& v, int32_t owner) {
        // Nulls and primitives have nothing to resolve, so a null is accepted whatever type was
        // declared.
        if (!v.IsReference()) return true;
        const Record* target = _g.Find(v.ref);
        if (!target) {
            // No offset is given, since the whole stream has been read by now.
            _error = fmt::format("object {} refers to missing object {}", owner, v.ref);
            return false;
        }
        bool ok = false;
        switch (t.kind) {
            case BinaryType::Primitive: ok = false; break;
            case BinaryType::String: ok = target->kind == RecordKind::String; break;
            case BinaryType::Object: ok = true; break;
            case BinaryType::StringArray: ok = target->kind == RecordKind::StringArray; break;
            case BinaryType::ObjectArray: ok = target->kind == RecordKind::ObjectArray; break;
            case BinaryType::PrimitiveArray:
                ok = target->kind == RecordKind::PrimitiveArray && target->elementType == t.primitive;
                break;
            case BinaryType::SystemClass:
            case BinaryType::Class:
                // An array of a class is declared as the element's name plus "[]": a member typed
                // "Foo[]" must point at an array of "Foo" from the same library.
                if (EndsWithBrackets(t.className)) {
                    const std::string_view element = std::string_view(t.className).substr(0, t.className.size() - 2);
                    ok = target->kind == RecordKind::ClassArray && target->elementClass.className == element &&
                         target->elementClass.library == t.library;
                } else {
                    ok = target->kind == RecordKind::Class && target->layout->name == t.className &&
                         target->layout->library == t.library;
                }
                break;
        }
        if (!ok) _error = fmt::format("object {} refers to object {}, which is not {}", owner, v.ref, KindName(t.kind));
        return ok;
    }

    bool CheckGraph() {
        const Record* root = _g.Root();
        if (!root) {
            _error = fmt::format("the root object {} is missing", _g.rootId);
            return false;
        }
        if (root->kind != RecordKind::Class) {
            _error = "the root is not a class object";
            return false;
        }
        for (const auto& [id, r] : _g.records) {
            switch (r.kind) {
                case RecordKind::Class:
                    // ReadClass stores one value per layout member, so the index fits both lists.
                    for (size_t i = 0; i < r.values.size(); ++i)
                        if (!CheckRef(r.layout->members[i].type, r.values[i], id)) return false;
                    break;
                case RecordKind::ClassArray:
                    for (const Value& v : r.values)
                        if (!CheckRef(r.elementClass, v, id)) return false;
                    break;
                case RecordKind::StringArray:
                    for (const Value& v : r.values)
                        if (!CheckRef(TypeRef::String(), v, id)) return false;
                    break;
                case RecordKind::ObjectArray:
                    for (const Value& v : r.values)
                        if (!CheckRef(TypeRef::Object(), v, id)) return false;
                    break;
                // Strings and primitive arrays hold no references.
                default: break;
            }
        }
        return true;
    }

    const uint8_t* _p;
    size_t _n;
    size_t _pos = 0;
    const Schema& _schema;
    const Limits& _limits;
    Graph& _g;
    std::string& _error;
    std::map<int32_t, const ClassLayout*> _layoutsById;
    size_t _values = 0;
    size_t _recordCount = 0;
};

}  // namespace

// Zero marks a type with no fixed size here; IsCarriedPrimitive relies on it to refuse such types.
size_t PrimitiveSize(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Boolean:
        case PrimitiveType::Byte:
        case PrimitiveType::SByte: return 1;
        case PrimitiveType::Int16:
        case PrimitiveType::UInt16: return 2;
        case PrimitiveType::Int32:
        case PrimitiveType::UInt32:
        case PrimitiveType::Single: return 4;
        case PrimitiveType::Int64:
        case PrimitiveType::UInt64:
        case PrimitiveType::Double:
        case PrimitiveType::TimeSpan:
        case PrimitiveType::DateTime: return 8;
        default: return 0;
    }
}

// Values are stored in layout order, so the position of the name is also that of the value. Gives
// null for other record kinds and unknown names. The pointer goes stale when `values` changes.
const Value* Record::Member(std::string_view name) const {
    if (kind != RecordKind::Class || !layout) return nullptr;
    for (size_t i = 0; i < layout->members.size() && i < values.size(); ++i)
        if (layout->members[i].name == name) return &values[i];
    return nullptr;
}

const Record* Graph::Find(int32_t id) const {
    auto it = records.find(id);
    return it == records.end() ? nullptr : &it->second;
}

bool Read(std::string_view bytes, const Schema& schema, Graph& out, std::string& error, const Limits& limits) {
    // Parsed into a local graph, so `out` never holds a half-read one: it is replaced on success
    // and emptied on failure. `error` is written only on failure.
    Graph g;
    std::string why;
    Parser parser(bytes, schema, limits, g, why);
    if (!parser.Run()) {
        error = why.empty() ? std::string("malformed stream") : why;
        out = Graph{};
        return false;
    }
    out = std::move(g);
    return true;
}

// Keeps the address of `layout`, which must outlive the node. `members` must hold one item for
// each layout member in the same order, as WriteObject pairs them by index.
NodePtr MakeObject(const ClassLayout& layout, std::vector<Item> members) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Object;
    n->layout = &layout;
    n->items = std::move(members);
    return n;
}

// Use the same node again to have its text stored once; the writer does not compare texts.
NodePtr MakeString(std::string text) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::String;
    n->text = std::move(text);
    return n;
}

// The elements must be primitives of `elementType`, which the writer asserts; it also takes the
// width of each value from that type.
NodePtr MakePrimitiveArray(PrimitiveType elementType, std::vector<Item> elements) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::PrimitiveArray;
    n->elementType = elementType;
    n->items = std::move(elements);
    return n;
}

NodePtr MakeStringArray(std::vector<Item> elements) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::StringArray;
    n->items = std::move(elements);
    return n;
}

NodePtr MakeObjectArray(std::vector<Item> elements) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::ObjectArray;
    n->items = std::move(elements);
    return n;
}

// `elementType` describes one element, not the array. Its kind should be Class or SystemClass, the
// two that the reader accepts in such an array.
NodePtr MakeClassArray(TypeRef elementType, std::vector<Item> elements) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::ClassArray;
    n->elementClass = std::move(elementType);
    n->items = std::move(elements);
    return n;
}

std::string Write(const NodePtr& root) {
    // A save is about as long as the last one: its room is taken at once rather than grown into.
    thread_local size_t lastSize = 0;
    std::string out;
    out.reserve(lastSize);
    // The tables live for this one call; a Writer keeps its own between calls instead.
    Writer::Kept kept;
    Emitter(kept, out).Run(root);
    lastSize = out.size();
    return out;
}

Writer::Writer() : _kept(std::make_unique<Kept>()) {}
// Defined here because destroying the unique_ptr needs the complete Kept, which is defined in this
// file.
Writer::~Writer() = default;

// The new Emitter restarts the ids at 1 and empties the tables, so one stream does not depend on
// the last. Calls share the tables, so a Writer must not be used by two threads at once.
void Writer::Write(const NodePtr& root, std::string& out) { Emitter(*_kept, out).Run(root); }

}  // namespace Nrbf
