/*
 * Tests the writer and reader of MS-NRBF object streams against a fixed schema. Graphs built from
 * nodes go through Write, and the bytes are either compared with a stream assembled by hand in
 * NrbfBytes or passed to Read, whose records are then followed with Root, Member and Deref.
 * Malformed, truncated and randomly damaged streams go straight to Read, which must refuse them
 * with an error text or, for damage that leaves a valid stream, return a graph with a root. Ids
 * matter throughout: objects, strings and libraries share one number space, and inline value types
 * use negative ids.
 */
#include "platform/base/nrbf.h"

#include "platform/base/nrbf_bytes.h"

#include "alloc_count.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace Nrbf;

namespace {
// Schema entries and hand-built library records both use this exact text, because a class is
// matched by its library as well as its name.
const std::string kLib = "TestLib, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// A small schema with everything a class graph can use: a value type, strings, primitive,
// string, object and class arrays, and class references.
struct TestSchema {
    Schema classes;
    TestSchema() {
        // The order is relied on by index: S()[0] is Point, S()[1] is Item and S()[2] is Root. The
        // final flag marks a value type, which the writer puts inline in its owner. Root refers to
        // Item both directly and as the element class of an array, so one object can be reached by
        // two routes.
        classes = {
            {"Point", kLib, {{"x", TypeRef::Primitive(PrimitiveType::Int32)}, {"y", TypeRef::Primitive(PrimitiveType::Int32)}}, true},
            {"Item", kLib, {{"name", TypeRef::String()}, {"weight", TypeRef::Primitive(PrimitiveType::Double)}}, false},
            {"Root",
             kLib,
             {{"flag", TypeRef::Primitive(PrimitiveType::Boolean)},
              {"where", TypeRef::Class("Point", kLib)},
              {"title", TypeRef::String()},
              {"first", TypeRef::Class("Item", kLib)},
              {"items", TypeRef::Class("Item[]", kLib)},
              {"words", TypeRef::StringArray()},
              {"things", TypeRef::ObjectArray()},
              {"bytes", TypeRef::PrimitiveArray(PrimitiveType::Byte)},
              {"count", TypeRef::Primitive(PrimitiveType::Int64)}},
             false},
        };
    }
    // Returns a reference into the vector, not a copy, so that addresses can be compared: the
    // round trip test expects a record's layout to point at this very element.
    const ClassLayout& operator[](size_t i) const { return classes[i]; }
};

// One instance lives for the whole run, which keeps the layout addresses stable for the nodes and
// graphs that point at them.
const TestSchema& S() {
    static const TestSchema s;
    return s;
}

NodePtr MakeItem(const std::string& name, double weight) {
    // Raw items carry a 64-bit pattern, so the double is copied bit by bit. A cast would convert
    // the number instead: 1.5 would become the integer 1.
    uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(weight));
    std::memcpy(&bits, &weight, sizeof bits);
    return MakeObject(S()[1], {Item::Of(MakeString(name)), Item::Raw(PrimitiveType::Double, bits)});
}

// A graph that uses every writer path: an inline value type, a string met twice, a class met
// twice (the second record names the first one's layout), null runs of 1, 3 and 300.
NodePtr RichGraph() {
    NodePtr shared = MakeString("shared");
    NodePtr first = MakeItem("first", 1.5);
    // The finished array has 307 elements. Index 1 is a lone null, while the three nulls at 3 to 5
    // adjoin the 300 added by the loop and form one run of 303, up to index 305. Index 306 is the
    // same node as index 0.
    std::vector<Item> items = {Item::Of(first), Item::Null(), Item::Of(MakeItem("second", -2.0)), Item::Null(),
                               Item::Null(), Item::Null()};
    for (int i = 0; i < 300; ++i) items.push_back(Item::Null());
    items.push_back(Item::Of(first));
    std::vector<Item> bytes;
    // The values are 0, 7, 14, 21 and 28; the round trip test checks the last.
    for (int i = 0; i < 5; ++i) bytes.push_back(Item::Raw(PrimitiveType::Byte, static_cast<uint64_t>(i * 7)));
    // Items follow the member order of Root. The count of 1 << 40 does not fit in 32 bits, so a
    // reader that kept just the low half would return 0.
    return MakeObject(
        S()[2],
        {Item::Bool(true), Item::Of(MakeObject(S()[0], {Item::Int32(-3), Item::Int32(4)})), Item::Of(shared),
         Item::Of(first), Item::Of(MakeClassArray(TypeRef::Class("Item", kLib), std::move(items))),
         Item::Of(MakeStringArray({Item::Of(shared), Item::Null(), Item::Of(MakeString("w"))})),
         Item::Of(MakeObjectArray({Item::Of(MakeItem("third", 0.0)), Item::Of(shared), Item::Null()})),
         Item::Of(MakePrimitiveArray(PrimitiveType::Byte, std::move(bytes))), Item::Raw(PrimitiveType::Int64, 1ull << 40)});
}

// Reads with the shared schema. The error text is copied out on success as well as on failure, so
// callers can print it from an assertion.
bool ReadOk(const std::string& bytes, Graph& g, std::string* errorOut = nullptr, const Limits& limits = {}) {
    std::string error;
    const bool ok = Read(bytes, S().classes, g, error, limits);
    if (errorOut) *errorOut = error;
    return ok;
}

// Besides returning the message, this checks what a refusal must leave behind: a non-empty error
// and a graph without records, even when the fault came after several good records.
std::string ErrorOf(const std::string& bytes, const Limits& limits = {}) {
    Graph g;
    std::string error;
    EXPECT_FALSE(Read(bytes, S().classes, g, error, limits)) << "accepted a malformed stream";
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(g.records.empty());
    return error;
}
}  // namespace

TEST(Nrbf, SmallGraphIsLaidOutAsTheFormatterWritesIt) {
    // Root with an inline value type, a string and a null string: library first, the value type
    // inline with the negated counter, the string inline with the next id.
    const Schema schema = {
        {"P", kLib, {{"a", TypeRef::Primitive(PrimitiveType::Int32)}}, true},
        {"R", kLib, {{"p", TypeRef::Class("P", kLib)}, {"s", TypeRef::String()}, {"n", TypeRef::String()}}, false}};
    const NodePtr root = MakeObject(schema[1], {Item::Of(MakeObject(schema[0], {Item::Int32(7)})),
                                                Item::Of(MakeString("hi")), Item::Null()});
    NrbfBytes expected;
    // Ids are handed out in order of need: the root gets 1, its library 2, the inline value type
    // -3 and the string 4.
    expected.Header(1).Library(2, kLib);
    // After the member names come their type tags: 4 for a class, 1 for a string. Only the class
    // needs more detail, its name P and library 2. The last 2 is the library of R itself.
    expected.U8(5).I32(1).Str("R").I32(3).Str("p").Str("s").Str("n").U8(4).U8(1).U8(1).Str("P").I32(2).I32(2);
    // Tag 0 is a primitive and 8 says Int32, so the value 7 follows as four bare bytes with no
    // record type in front.
    expected.U8(5).I32(-3).Str("P").I32(1).Str("a").U8(0).U8(8).I32(2).I32(7);
    expected.U8(6).I32(4).Str("hi");
    expected.U8(10);
    expected.End();
    EXPECT_EQ(Write(root), expected.str());
}

TEST(Nrbf, RepeatedRequestsForAnIdAdvanceTheCounterExceptBackToBack) {
    const Schema schema = {{"B", "", {}, false},
                           {"R",
                            kLib,
                            {{"a", TypeRef::SystemClass("B")},
                             {"b", TypeRef::SystemClass("B")},
                             {"c", TypeRef::SystemClass("B")},
                             {"d", TypeRef::SystemClass("B")},
                             {"e", TypeRef::SystemClass("B")}},
                            false}};
    const NodePtr x = MakeObject(schema[0], {});
    const NodePtr y = MakeObject(schema[0], {});
    const NodePtr z = MakeObject(schema[0], {});
    // x, x (back to back: same id, no count), y, x (count skips one), z.
    const NodePtr root = MakeObject(schema[1], {Item::Of(x), Item::Of(x), Item::Of(y), Item::Of(x), Item::Of(z)});
    Graph g;
    std::string error;
    // B has no library and is declared as a system class, so the only library in the stream is
    // that of R.
    ASSERT_TRUE(Read(Write(root), schema, g, error)) << error;
    const Record* r = g.Root();
    ASSERT_NE(r, nullptr);
    std::vector<int32_t> refs;
    for (const Value& v : r->values) refs.push_back(v.ref);
    EXPECT_EQ(refs, (std::vector<int32_t>{3, 3, 4, 3, 6}));
    // x is written once (as the full record), y and z name its layout.
    EXPECT_EQ(g.records.size(), 4u);
}

TEST(Nrbf, RichGraphRoundTrips) {
    const std::string bytes = Write(RichGraph());
    Graph g;
    std::string error;
    ASSERT_TRUE(ReadOk(bytes, g, &error)) << error;
    const Record* root = g.Root();
    ASSERT_NE(root, nullptr);
    // Compares addresses: the reader hands out the caller's layout instead of building its own, so
    // the schema has to outlive the graph.
    EXPECT_EQ(root->layout, &S()[2]);
    EXPECT_TRUE(root->Member("flag")->AsBool());
    EXPECT_EQ(root->Member("count")->AsInt64(), int64_t{1} << 40);

    const Record* where = g.Deref(*root->Member("where"));
    ASSERT_NE(where, nullptr);
    EXPECT_LT(where->id, 0) << "a value type is written inline under a negative id";
    EXPECT_EQ(where->Member("x")->AsInt32(), -3);
    EXPECT_EQ(where->Member("y")->AsInt32(), 4);

    const Record* title = g.Deref(*root->Member("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "shared");

    const Record* items = g.Deref(*root->Member("items"));
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->kind, RecordKind::ClassArray);
    // Null runs are expanded on reading, so positions match the source array: one value per
    // element, 307 in all.
    ASSERT_EQ(items->values.size(), 307u);
    EXPECT_EQ(items->values[0].ref, root->Member("first")->ref) << "a shared object is one record";
    EXPECT_EQ(items->values[306].ref, items->values[0].ref);
    // The samples take the lone null, the start of the long run, its middle and its last slot at
    // 305. An error of one in the run length would shift the final element too.
    for (size_t i : {1u, 3u, 4u, 5u, 100u, 305u}) EXPECT_TRUE(items->values[i].IsNull()) << i;
    const Record* second = g.Deref(items->values[2]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(g.Deref(*second->Member("name"))->text, "second");

    const Record* words = g.Deref(*root->Member("words"));
    ASSERT_EQ(words->values.size(), 3u);
    EXPECT_EQ(words->values[0].ref, title->id) << "a string met again is a reference";
    EXPECT_TRUE(words->values[1].IsNull());
    EXPECT_EQ(g.Deref(words->values[2])->text, "w");

    const Record* things = g.Deref(*root->Member("things"));
    ASSERT_EQ(things->values.size(), 3u);
    EXPECT_EQ(g.Deref(things->values[0])->layout, &S()[1]);
    EXPECT_EQ(things->values[1].ref, title->id);

    const Record* raw = g.Deref(*root->Member("bytes"));
    ASSERT_EQ(raw->values.size(), 5u);
    EXPECT_EQ(raw->values[4].bits, 28u);
}

TEST(Nrbf, AKeptWriterWritesEachGraphAsAFreshWriteAndTakesNoNewRoom) {
    const Schema schema = {{"P", kLib, {{"a", TypeRef::Primitive(PrimitiveType::Int32)}}, true},
                           {"R", kLib, {{"p", TypeRef::Class("P", kLib)}, {"s", TypeRef::String()}}, false}};
    const NodePtr small = MakeObject(schema[1], {Item::Of(MakeObject(schema[0], {Item::Int32(7)})),
                                                 Item::Of(MakeString("hi"))});
    const NodePtr rich = RichGraph();
    Writer writer;
    std::string out;
    // Libraries, classes and ids from one stream must not leak into the next.
    for (const NodePtr* graph : {&rich, &small, &rich, &rich, &small}) {
        writer.Write(*graph, out);
        EXPECT_EQ(out, Write(*graph));
    }
    // Grows the writer's tables and out to the size of the larger graph before counting starts.
    // Without this warm-up the first measured write could allocate legitimately.
    writer.Write(rich, out);
    const long before = TestAllocations();
    writer.Write(rich, out);
    writer.Write(small, out);
    EXPECT_EQ(TestAllocations() - before, 0);
    // Stays after the count is taken, because this comparison builds a new string and may
    // allocate.
    EXPECT_EQ(out, Write(small));
}

TEST(Nrbf, BorrowedNodesWriteAsOwnedOnes) {
    // The same graph, once owned and once built of nodes kept on the stack.
    const NodePtr first = MakeItem("first", 1.5);
    const NodePtr owned = MakeObject(
        S()[2], {Item::Bool(false), Item::Of(MakeObject(S()[0], {Item::Int32(1), Item::Int32(2)})), Item::Null(),
                 Item::Of(first), Item::Of(MakeClassArray(TypeRef::Class("Item", kLib), {Item::Of(first), Item::Null()})),
                 Item::Null(), Item::Null(), Item::Null(), Item::Raw(PrimitiveType::Int64, 9)});
    // The nodes are copied out of their temporary owners into locals. They must outlive the
    // pointers made by Borrow, so each is declared before the node that refers to it, and root
    // comes last.
    Node point = *MakeObject(S()[0], {Item::Int32(1), Item::Int32(2)});
    Node item = *first;
    // item is borrowed here and again for the member first. Both pointers hold the same address,
    // which lets the writer see one shared object, as it does with first in the owned graph.
    Node array = *MakeClassArray(TypeRef::Class("Item", kLib), {Item::Of(Borrow(item)), Item::Null()});
    Node root = *MakeObject(S()[2], {Item::Bool(false), Item::Of(Borrow(point)), Item::Null(), Item::Of(Borrow(item)),
                                     Item::Of(Borrow(array)), Item::Null(), Item::Null(), Item::Null(),
                                     Item::Raw(PrimitiveType::Int64, 9)});
    EXPECT_EQ(Write(Borrow(root)), Write(owned));
    // A count of 0 means the pointer has no control block at all, so dropping it can never free
    // the stack node.
    EXPECT_EQ(Borrow(root).use_count(), 0) << "a borrowed node is not owned";
}

TEST(Nrbf, ManyDistinctObjectsKeepTheirOwnIds) {
    // Enough objects that the writer's id table grows several times during one stream.
    std::vector<Item> items;
    for (int i = 0; i < 3000; ++i) items.push_back(Item::Of(MakeItem("n" + std::to_string(i), i)));
    // Repeats a node already in the array, so element 3000 must come back as a reference to
    // element 17 even after the table has grown and moved its entries.
    items.push_back(items[17]);
    const NodePtr root = MakeObject(
        S()[2], {Item::Bool(true), Item::Of(MakeObject(S()[0], {Item::Int32(0), Item::Int32(0)})), Item::Null(),
                 items[5], Item::Of(MakeClassArray(TypeRef::Class("Item", kLib), items)), Item::Null(), Item::Null(),
                 Item::Null(), Item::Raw(PrimitiveType::Int64, 0)});
    Writer writer;
    std::string out;
    writer.Write(root, out);
    EXPECT_EQ(out, Write(root));
    Graph g;
    std::string error;
    ASSERT_TRUE(ReadOk(out, g, &error)) << error;
    const Record* array = g.Deref(*g.Root()->Member("items"));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->values.size(), 3001u);
    // Samples both ends, the middle and the two shared elements, 5 and 17. Unique names show
    // whether an id leads to the wrong object.
    for (int i : {0, 5, 17, 1234, 2999}) {
        const Record* r = g.Deref(array->values[static_cast<size_t>(i)]);
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(g.Deref(*r->Member("name"))->text, "n" + std::to_string(i));
    }
    EXPECT_EQ(array->values[3000].ref, array->values[17].ref);
    EXPECT_EQ(g.Root()->Member("first")->ref, array->values[5].ref);
}

TEST(Nrbf, NullRunsUseTheShortestRecord) {
    const Schema schema = {{"R", kLib, {{"a", TypeRef::ObjectArray()}}, false}};
    // The counts sit on the borders between encodings: a single null has its own record, 2 to 255
    // fit a one-byte count, and from 256 on a four-byte count is needed.
    for (int nulls : {1, 2, 255, 256, 1000}) {
        std::vector<Item> elements(static_cast<size_t>(nulls), Item::Null());
        const std::string bytes = Write(MakeObject(schema[0], {Item::Of(MakeObjectArray(elements))}));
        NrbfBytes tail;
        // An object array record with id 3, as the root has 1 and the library 2, followed by its
        // length. A run of 255 then ends in 13, 255 and the end mark.
        tail.U8(16).I32(3).I32(nulls);
        if (nulls == 1) tail.U8(10);
        else if (nulls < 256) tail.U8(13).U8(static_cast<uint8_t>(nulls));
        else tail.U8(14).I32(nulls);
        tail.End();
        // Stops the test before the subtraction below could wrap round and make substr throw.
        ASSERT_GE(bytes.size(), tail.size());
        EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail.str()) << nulls << " nulls";
        Graph g;
        std::string error;
        ASSERT_TRUE(Read(bytes, schema, g, error)) << error;
        EXPECT_EQ(g.Deref(g.Root()->values[0])->values.size(), static_cast<size_t>(nulls));
    }
}

TEST(Nrbf, InvalidUtf8IsWrittenAsReplacementCharacters) {
    const Schema schema = {{"R", kLib, {{"s", TypeRef::String()}}, false}};
    // Two faulty bytes are placed differently: ff is invalid anywhere, and c3 opens a two-byte
    // sequence that the text cuts off. Each becomes one replacement character of three bytes. The
    // literals are split because b is a hex digit and would be read as part of the escape before
    // it.
    const std::string bytes = Write(MakeObject(schema[0], {Item::Of(MakeString(std::string("a\xff" "b\xc3", 4)))}));
    Graph g;
    std::string error;
    ASSERT_TRUE(Read(bytes, schema, g, error)) << error;
    EXPECT_EQ(g.Deref(g.Root()->values[0])->text, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Nrbf, EveryTruncationFailsCleanly) {
    const std::string bytes = Write(RichGraph());
    Graph g;
    // Proves the full stream is good, so the failures below come from the cut alone.
    ASSERT_TRUE(ReadOk(bytes, g));
    // The full length is left out since it must succeed. The longest prefix lacks just the end
    // mark, and that too has to be refused.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::string error;
        Graph partial;
        EXPECT_FALSE(Read(std::string_view(bytes).substr(0, n), S().classes, partial, error)) << "prefix of " << n;
        EXPECT_FALSE(error.empty());
    }
}

TEST(Nrbf, FlippedBytesNeverCrash) {
    const std::string bytes = Write(RichGraph());
    // A fixed seed makes the damage the same on each run, so a failing round can be reproduced.
    std::mt19937 rng(20240611);
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string mutated = bytes;
        const int flips = 1 + static_cast<int>(rng() % 4);
        // Overwrites a whole byte, possibly with the value it already had, and may hit one
        // position twice.
        for (int i = 0; i < flips; ++i) mutated[rng() % mutated.size()] = static_cast<char>(rng() & 0xFF);
        Graph g;
        std::string error;
        if (!Read(mutated, S().classes, g, error)) {
            ++rejected;
            EXPECT_FALSE(error.empty());
        } else {
            // Damage to a plain value, such as the bytes of a weight, still leaves a well-formed
            // stream. Accepting it is fine as long as the root can be found.
            EXPECT_NE(g.Root(), nullptr);
        }
    }
    EXPECT_GT(rejected, 1500) << "most random damage must be caught";
}

namespace {
// A minimal valid stream of class "Item" around a chosen member payload.
NrbfBytes ItemHeader(int32_t id = 1) {
    // Stops right before the member values. Callers add a record for name, eight bare bytes for
    // weight and whatever follows. Ids 1 and 2 are taken by the object and the library, so the
    // next free one is 3.
    NrbfBytes b;
    b.Header(id).Library(2, kLib);
    b.U8(5).I32(id).Str("Item").I32(2).Str("name").Str("weight").U8(1).U8(0).U8(6).I32(2);
    return b;
}
}  // namespace

TEST(Nrbf, HandBuiltStreamIsAccepted) {
    NrbfBytes b = ItemHeader();
    // The eight zero bytes are the double 0.0. They are built with a count because a plain literal
    // would end at the first zero.
    b.U8(6).I32(3).Str("axe").Raw(std::string(8, '\0')).End();
    Graph g;
    std::string error;
    ASSERT_TRUE(ReadOk(b.str(), g, &error)) << error;
    EXPECT_EQ(g.Deref(*g.Root()->Member("name"))->text, "axe");
}

TEST(Nrbf, MalformedStreamsAreRejected) {
    const std::string weight(8, '\0');
    struct Case {
        const char* name;
        // Owns its bytes, because the builders that produce them are temporaries gone by the end
        // of the statement.
        std::string bytes;
        const char* fragment;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", "", "ends inside the header"});
    cases.push_back({"no header", NrbfBytes().U8(12).I32(2).Str(kLib).str(), "does not start with a header"});
    cases.push_back({"version 2", NrbfBytes().U8(0).I32(1).I32(-1).I32(2).I32(0).End().str(), "version"});
    cases.push_back({"header id", NrbfBytes().U8(0).I32(1).I32(5).I32(1).I32(0).End().str(), "header id"});
    cases.push_back({"root id 0", NrbfBytes().Header(0).End().str(), "bad id 0"});
    cases.push_back({"unknown record", NrbfBytes().Header().U8(21).str(), "unexpected record type 21"});
    cases.push_back({"no root", NrbfBytes().Header().End().str(), "root object 1 is missing"});
    cases.push_back({"undeclared library",
                     NrbfBytes().Header().U8(5).I32(1).Str("Item").I32(0).I32(9).str(), "undeclared library 9"});
    // The record itself is well formed. It is refused because the schema decides which classes a
    // stream may contain.
    cases.push_back({"unknown class",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Evil").I32(0).I32(2).End().str(),
                     "unknown class 'Evil'"});
    // weight is declared with primitive 8, Int32, where the schema has Double. The stream stops
    // before the values, so the layout must be compared as soon as the declaration is read.
    cases.push_back({"wrong member type",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Item").I32(2).Str("name").Str("weight")
                         .U8(1).U8(0).U8(8).I32(2).str(),
                     "expected layout"});
    // Record type 4 is a class without a library. The name Item alone must not match the entry
    // that belongs to kLib.
    cases.push_back({"system class posing", NrbfBytes().Header().U8(4).I32(1).Str("Item").I32(0).str(), "expected layout"});
    cases.push_back({"negative member count",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Item").I32(-1).str(), "-1 members"});
    cases.push_back({"huge member count",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Item").I32(1 << 30).str(), "members"});
    cases.push_back({"bad member type kind",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Item").I32(1).Str("name").U8(9).str(),
                     "unknown member type 9"});
    cases.push_back({"char primitive",
                     NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Str("Item").I32(1).Str("name").U8(0).U8(3).str(),
                     "unsupported primitive type 3"});
    // Each length byte carries seven bits, so five are enough for 32. Here the fifth still
    // announces another.
    cases.push_back({"six-byte length", NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Raw("\xff\xff\xff\xff\xff\x01").str(),
                     "bad length prefix"});
    // Four bytes give 28 set bits, a length of 268435455. The string limit has to be reported
    // before the missing data.
    cases.push_back({"huge string", NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).Raw("\xff\xff\xff\x7f").str(),
                     "longer than"});
    cases.push_back({"string past the end", NrbfBytes().Header().Library(2, kLib).U8(5).I32(1).U8(100).Raw("Item").str(),
                     "ends inside a class name"});
    cases.push_back({"bad utf-8", ItemHeader().U8(6).I32(3).Str("\xc3\x28").Raw(weight).End().str(), "not valid UTF-8"});
    cases.push_back({"empty library", NrbfBytes().Header().Library(2, "").str(), "empty library name"});
    // A primitive has no record type, so the 6 counts as the first of eight bytes of weight and
    // the stream ends there.
    cases.push_back({"string as a double", ItemHeader().U8(6).I32(3).Str("a").U8(6).str(), "ends inside"});
    // The declared member type is checked first, so the message speaks of a string and not of the
    // empty layout, which would not match either.
    cases.push_back({"class where a string is declared",
                     ItemHeader().U8(5).I32(-3).Str("Item").I32(0).I32(2).str(), "an object where a string was declared"});
    cases.push_back({"null run in a member", ItemHeader().U8(13).U8(2).Raw(weight).End().str(), "unexpected record type 13"});
    cases.push_back({"duplicate id", ItemHeader().U8(6).I32(1).Str("a").Raw(weight).End().str(), "used twice"});
    cases.push_back({"library id reused", ItemHeader().U8(6).I32(2).Str("a").Raw(weight).End().str(), "used twice"});
    cases.push_back({"missing reference", ItemHeader().U8(9).I32(77).Raw(weight).End().str(), "missing object 77"});
    // Id 3 is defined after the reference to it, as an empty string array. Forward references are
    // allowed, so the kind can be checked only once the later record is known.
    cases.push_back({"reference of the wrong kind",
                     ItemHeader().U8(9).I32(3).Raw(weight).U8(17).I32(3).I32(0).End().str(), "which is not a string"});
    cases.push_back({"id out of range", ItemHeader().U8(9).I32(INT32_MIN).Raw(weight).End().str(), "out of range"});
    cases.push_back({"trailing bytes", ItemHeader().U8(10).Raw(weight).End().U8(0).str(), "after the message end"});
    cases.push_back({"negative array", ItemHeader().U8(10).Raw(weight).U8(17).I32(3).I32(-1).str(), "array length -1"});
    // 1000 Int32 values need 4000 bytes, but only five are left, counting the end mark.
    cases.push_back({"primitive array past the end",
                     ItemHeader().U8(10).Raw(weight).U8(15).I32(3).I32(1000).U8(8).I32(1).End().str(), "ends inside a primitive array"});
    cases.push_back({"null run too long",
                     ItemHeader().U8(10).Raw(weight).U8(16).I32(3).I32(4).U8(13).U8(5).End().str(), "null run of 5"});
    // A run of no nulls would fill nothing and is refused, so each run moves the array forward.
    cases.push_back({"empty null run",
                     ItemHeader().U8(10).Raw(weight).U8(16).I32(3).I32(4).U8(14).I32(0).End().str(), "null run of 0"});
    cases.push_back({"two-dimensional array",
                     ItemHeader().U8(10).Raw(weight).U8(7).I32(3).U8(2).I32(2).str(), "unsupported array shape 2"});
    cases.push_back({"rank two",
                     ItemHeader().U8(10).Raw(weight).U8(7).I32(3).U8(0).I32(2).str(), "unsupported array rank 2"});
    // Even with length 0 the element class has to be known.
    cases.push_back({"array of unknown class",
                     ItemHeader().U8(10).Raw(weight).U8(7).I32(3).U8(0).I32(1).I32(0).U8(4).Str("Evil").I32(2).End().str(),
                     "array of unknown class"});
    cases.push_back({"array of primitives as class array",
                     ItemHeader().U8(10).Raw(weight).U8(7).I32(3).U8(0).I32(1).I32(0).U8(0).U8(8).End().str(),
                     "unsupported array element type 0"});
    cases.push_back({"class id with unknown metadata",
                     ItemHeader().U8(10).Raw(weight).U8(1).I32(3).I32(50).str(), "unknown class metadata 50"});
    // Object 3 borrows its layout from object 1, which is valid. Object 4 then names 3, which
    // declared no layout of its own, so the lookup must fail instead of following the chain.
    cases.push_back({"class id naming a class id",
                     ItemHeader().U8(10).Raw(weight).U8(1).I32(3).I32(1).U8(10).Raw(weight).U8(1).I32(4).I32(3).str(),
                     "unknown class metadata 3"});
    cases.push_back({"top-level negative id", NrbfBytes().Header().Library(2, kLib).U8(5).I32(-1).str(), "bad id -1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = ErrorOf(c.bytes);
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(Nrbf, LimitsAreEnforced) {
    const std::string bytes = Write(RichGraph());
    Limits tight;
    tight.maxValues = 100;
    EXPECT_NE(ErrorOf(bytes, tight).find("too many values"), std::string::npos);
    // Resetting to the defaults before each change leaves a single limit that can cause the
    // refusal.
    tight = {};
    tight.maxArrayLength = 10;
    EXPECT_NE(ErrorOf(bytes, tight).find("array length 307"), std::string::npos);
    tight = {};
    tight.maxRecords = 3;
    EXPECT_NE(ErrorOf(bytes, tight).find("too many records"), std::string::npos);
    tight = {};
    // One byte below the stream's size, so the check is tested right at its border.
    tight.maxBytes = bytes.size() - 1;
    EXPECT_NE(ErrorOf(bytes, tight).find("longer than"), std::string::npos);
    tight = {};
    // The library name is the first string over 8 bytes, as it comes ahead of the class record.
    tight.maxStringBytes = 8;
    EXPECT_NE(ErrorOf(bytes, tight).find("longer than 8"), std::string::npos);
}

TEST(Nrbf, NestingDepthIsBounded) {
    // A value type that holds itself (declared as object), nested deeper than allowed.
    const Schema schema = {{"Box", kLib, {{"inner", TypeRef::Object()}}, true}};
    auto nested = [&](int depth) {
        NrbfBytes b;
        b.Header(1).Library(2, kLib);
        b.U8(5).I32(1).Str("Box").I32(1).Str("inner").U8(2).I32(2);
        // Each level is a record that reuses the layout of object 1 and sits in the member of the
        // box before it. Ids run -3, -4 and so on, since 1 and 2 are taken.
        for (int i = 0; i < depth; ++i) b.U8(1).I32(-(i + 3)).I32(1);
        // A single null fills the innermost box. Boxes have one member and no closing mark, so
        // this completes all levels at once.
        b.U8(10).End();
        return b.str();
    };
    Graph g;
    std::string error;
    // 16 inline levels below the root are the deepest accepted under the default limits, and one
    // more is refused.
    EXPECT_TRUE(Read(nested(16), schema, g, error)) << error;
    EXPECT_FALSE(Read(nested(17), schema, g, error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    EXPECT_FALSE(Read(nested(100000), schema, g, error)) << "deep input must not exhaust the stack";
}
