#pragma once
// MS-NRBF, the binary object-graph format of the save file.
//
// The writer lays a class graph out byte for byte as the platform's binary formatter does with
// full type information: header, libraries as they are first needed, objects breadth first in
// the order they are first referred to, value types inline, strings inline where first met,
// null runs in arrays, and the formatter's own object-id sequence.
//
// The reader is strict: it accepts only the records such a graph needs (header, library,
// classes with members and types, system classes, class-with-id, strings, member references,
// single-dimensional primitive, object, string and class arrays, nulls, message end), only the
// classes of the schema it is given, and bounds every length, count, depth and object id before
// it allocates anything. Bad bytes give an error text, never a crash or an exception.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Nrbf {

enum class PrimitiveType : uint8_t {
    Boolean = 1, Byte = 2, Char = 3, Decimal = 5, Double = 6, Int16 = 7, Int32 = 8, Int64 = 9,
    SByte = 10, Single = 11, TimeSpan = 12, DateTime = 13, UInt16 = 14, UInt32 = 15, UInt64 = 16,
    Null = 17, String = 18,
};

enum class BinaryType : uint8_t {
    Primitive = 0, String = 1, Object = 2, SystemClass = 3, Class = 4, ObjectArray = 5,
    StringArray = 6, PrimitiveArray = 7,
};

// Size in bytes of a fixed-size primitive; 0 for the kinds this codec does not carry
// (Char, Decimal, Null, String).
size_t PrimitiveSize(PrimitiveType type);

// A member's declared type as a class record states it. A class-typed array member names its
// type with "[]" ("Item[]") and refers to a class array record.
struct TypeRef {
    BinaryType kind = BinaryType::Primitive;
    PrimitiveType primitive = PrimitiveType::Int32;  // Primitive, PrimitiveArray
    std::string className;                           // SystemClass, Class
    std::string library;                             // Class: the library's full name

    static TypeRef Primitive(PrimitiveType p) { return {BinaryType::Primitive, p, {}, {}}; }
    static TypeRef PrimitiveArray(PrimitiveType p) { return {BinaryType::PrimitiveArray, p, {}, {}}; }
    static TypeRef String() { return {BinaryType::String, PrimitiveType::Int32, {}, {}}; }
    static TypeRef Object() { return {BinaryType::Object, PrimitiveType::Int32, {}, {}}; }
    static TypeRef StringArray() { return {BinaryType::StringArray, PrimitiveType::Int32, {}, {}}; }
    static TypeRef ObjectArray() { return {BinaryType::ObjectArray, PrimitiveType::Int32, {}, {}}; }
    static TypeRef SystemClass(std::string name) { return {BinaryType::SystemClass, PrimitiveType::Int32, std::move(name), {}}; }
    static TypeRef Class(std::string name, std::string library) {
        return {BinaryType::Class, PrimitiveType::Int32, std::move(name), std::move(library)};
    }
    bool operator==(const TypeRef&) const = default;
};

struct MemberLayout {
    std::string name;
    TypeRef type;
    bool operator==(const MemberLayout&) const = default;
};

// One class as the stream describes it. `library` is empty for classes of the platform's core
// library (written as system classes). `valueType` only steers the writer: a value type is
// written inline where it is a member; the reader does not look at it.
struct ClassLayout {
    std::string name;
    std::string library;
    std::vector<MemberLayout> members;
    bool valueType = false;
};

// The classes a reader accepts; a class record must match one of them exactly (name, library,
// member names and types in order).
using Schema = std::vector<ClassLayout>;

// ---- values --------------------------------------------------------------------------------

// A member value or array element: null, a primitive, or a reference to a record by object id
// (also used for records that were written inline).
struct Value {
    enum class Kind : uint8_t { Null, Primitive, Reference };
    Kind kind = Kind::Null;
    PrimitiveType type = PrimitiveType::Null;
    uint64_t bits = 0;  // the primitive's little-endian bytes, zero-extended
    int32_t ref = 0;

    bool IsNull() const { return kind == Kind::Null; }
    bool IsPrimitive(PrimitiveType t) const { return kind == Kind::Primitive && type == t; }
    bool IsReference() const { return kind == Kind::Reference; }
    bool AsBool() const { return bits != 0; }
    int32_t AsInt32() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    uint32_t AsUInt32() const { return static_cast<uint32_t>(bits); }
    int64_t AsInt64() const { return static_cast<int64_t>(bits); }

    static Value Null() { return {}; }
    static Value Bool(bool v) { return {Kind::Primitive, PrimitiveType::Boolean, v ? 1u : 0u, 0}; }
    static Value Int32(int32_t v) { return {Kind::Primitive, PrimitiveType::Int32, static_cast<uint32_t>(v), 0}; }
    static Value UInt32(uint32_t v) { return {Kind::Primitive, PrimitiveType::UInt32, v, 0}; }
    static Value Int64(int64_t v) { return {Kind::Primitive, PrimitiveType::Int64, static_cast<uint64_t>(v), 0}; }
    static Value Raw(PrimitiveType t, uint64_t bits) { return {Kind::Primitive, t, bits, 0}; }
};

// ---- reading -------------------------------------------------------------------------------

enum class RecordKind : uint8_t { Class, String, PrimitiveArray, StringArray, ObjectArray, ClassArray };

struct Record {
    int32_t id = 0;
    RecordKind kind = RecordKind::Class;
    const ClassLayout* layout = nullptr;  // Class: the schema entry it matched
    std::vector<Value> values;            // Class: members in layout order; arrays: elements
    std::string text;                     // String
    PrimitiveType elementType = PrimitiveType::Null;  // PrimitiveArray
    TypeRef elementClass;                 // ClassArray: SystemClass or Class element type

    // A class record's member by name; nullptr when the class has no such member.
    const Value* Member(std::string_view name) const;
};

struct Graph {
    int32_t rootId = 0;
    std::map<int32_t, Record> records;
    std::map<int32_t, std::string> libraries;

    const Record* Find(int32_t id) const;
    const Record* Root() const { return Find(rootId); }
    // The record a value refers to; nullptr for null, primitives and unknown ids.
    const Record* Deref(const Value& v) const { return v.IsReference() ? Find(v.ref) : nullptr; }
};

// Bounds the reader enforces. The defaults are far above anything the save file holds.
struct Limits {
    size_t maxBytes = size_t{1} << 22;        // whole stream
    size_t maxStringBytes = size_t{1} << 16;  // one length-prefixed string
    int32_t maxMembers = 256;                 // per class
    int32_t maxArrayLength = 1 << 16;         // per array
    size_t maxValues = size_t{1} << 18;       // members and elements in the whole stream
    size_t maxRecords = size_t{1} << 16;
    int maxDepth = 16;                        // nesting of inline records
    int32_t maxObjectId = 1 << 24;            // |id| of objects and libraries
};

// Parses a whole stream. On failure returns false with a one-line reason in `error` (offset
// included) and leaves `out` empty. On success every reference resolves, every referenced
// record fits the declared type of the member or array that refers to it, and the root exists.
bool Read(std::string_view bytes, const Schema& schema, Graph& out, std::string& error, const Limits& limits = {});

// ---- writing -------------------------------------------------------------------------------

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// A member value or array element for the writer. A node shared by two values is one object in
// the stream (written once, then referred to).
struct Item {
    enum class Kind : uint8_t { Null, Primitive, Node };
    Kind kind = Kind::Null;
    PrimitiveType type = PrimitiveType::Null;
    uint64_t bits = 0;
    NodePtr node;

    static Item Null() { return {}; }
    static Item Bool(bool v) { return {Kind::Primitive, PrimitiveType::Boolean, v ? 1u : 0u, nullptr}; }
    static Item Int32(int32_t v) { return {Kind::Primitive, PrimitiveType::Int32, static_cast<uint32_t>(v), nullptr}; }
    static Item UInt32(uint32_t v) { return {Kind::Primitive, PrimitiveType::UInt32, v, nullptr}; }
    static Item Raw(PrimitiveType t, uint64_t bits) { return {Kind::Primitive, t, bits, nullptr}; }
    static Item Of(NodePtr n) { return n ? Item{Kind::Node, PrimitiveType::Null, 0, std::move(n)} : Item{}; }
};

struct Node {
    enum class Kind : uint8_t { Object, String, PrimitiveArray, StringArray, ObjectArray, ClassArray };
    Kind kind = Kind::Object;
    const ClassLayout* layout = nullptr;  // Object; must outlive the write
    std::vector<Item> items;              // Object: members in layout order; arrays: elements
    std::string text;                     // String (invalid UTF-8 is written as U+FFFD)
    PrimitiveType elementType = PrimitiveType::Null;  // PrimitiveArray
    TypeRef elementClass;                 // ClassArray
};

NodePtr MakeObject(const ClassLayout& layout, std::vector<Item> members);
NodePtr MakeString(std::string text);
NodePtr MakePrimitiveArray(PrimitiveType elementType, std::vector<Item> elements);
NodePtr MakeStringArray(std::vector<Item> elements);
NodePtr MakeObjectArray(std::vector<Item> elements);
NodePtr MakeClassArray(TypeRef elementType, std::vector<Item> elements);

// The stream for the graph rooted at `root` (an Object node). Values must fit their declared
// types (a programmer error otherwise: asserted, and written as the declared type says).
std::string Write(const NodePtr& root);

// A node the caller keeps alive for as long as the graph is written, without shared ownership:
// a graph of kept nodes is built again for every write without taking storage.
inline NodePtr Borrow(const Node& node) { return NodePtr(NodePtr(), &node); }

// Writes as Write does, into `out` (its old content replaced), and keeps its own working storage
// (ids, libraries, classes, the queue) for the next write: once it has written a graph, writing
// one no bigger takes no new storage, and neither does `out` when it has the room.
class Writer {
public:
    Writer();
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Write(const NodePtr& root, std::string& out);

    struct Kept;  // the working storage, defined with the writer

private:
    std::unique_ptr<Kept> _kept;
};

}  // namespace Nrbf
