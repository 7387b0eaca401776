/*
 * Turns a PersistentData graph into NRBF bytes and back. One static schema serves both directions:
 * Decode reads the bytes against it into a record graph that a Reader walks from the root, while
 * Encoder::Kept fills nodes whose layouts point into the same schema and hands them to the writer.
 * Members are looked up by name when reading but pushed by position when writing, so the schema,
 * the item order in Kept and the ClassIndex values have to change together.
 */
#include "core/save/save_file_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace SaveFileFormat {
namespace {
using Nrbf::ClassLayout;
using Nrbf::Item;
using Nrbf::PrimitiveType;
using Nrbf::TypeRef;

const std::string kGame(GameLibrary);
const std::string kNumerics(NumericsLibrary);
const std::string kBigInteger = "System.Numerics.BigInteger";
// Needs kGame, which is initialised first because it is defined above in the same file.
const std::string kShardStateList = "System.Collections.Generic.List`1[[ShardState, " + kGame + "]]";

// The schema and the Reader's lookups share these names, so a rename here reaches both, but files
// already written still carry the old name.
constexpr const char* kRatePrompt = "hasShownRatePrompt";
constexpr const char* kCoins = "<coinsAmountBigIntegerObservedValue>k__BackingField";
constexpr const char* kShards = "<weaponShardStates>k__BackingField";
constexpr const char* kMigration = "weaponShardMigrationVersion";
constexpr const char* kValue = "ObservedValue`1+value";

// Positions in the schema below, in the same order: kListClass is 3 and Classes()[3] is the list.
// A new class has to go in at the same place in both.
enum ClassIndex { kPersistentDataClass, kHolderClass, kBigIntegerClass, kListClass, kShardStateClass };

const Nrbf::Schema& Classes() {
    // Built once and kept at one address, which matters because Reader::Root identifies a layout
    // by pointer and the encoder's nodes store such pointers.
    static const Nrbf::Schema schema = {
        {"PersistentData",
         kGame,
         {{kRatePrompt, TypeRef::Primitive(PrimitiveType::Boolean)},
          {kCoins, TypeRef::Class("BigIntegerObservedValue", kGame)},
          {kShards, TypeRef::SystemClass(kShardStateList)},
          {kMigration, TypeRef::Primitive(PrimitiveType::Int32)}},
         false},
        {"BigIntegerObservedValue", kGame, {{kValue, TypeRef::Class(kBigInteger, kNumerics)}}, false},
        {kBigInteger,
         kNumerics,
         {{"_sign", TypeRef::Primitive(PrimitiveType::Int32)}, {"_bits", TypeRef::PrimitiveArray(PrimitiveType::UInt32)}},
         true},
        {kShardStateList,
         "",
         {{"_items", TypeRef::Class("ShardState[]", kGame)},
          {"_size", TypeRef::Primitive(PrimitiveType::Int32)},
          {"_version", TypeRef::Primitive(PrimitiveType::Int32)}},
         false},
        {"ShardState",
         kGame,
         {{"itemId", TypeRef::String()},
          {"unlocked", TypeRef::Primitive(PrimitiveType::Boolean)},
          {"collectedShards", TypeRef::PrimitiveArray(PrimitiveType::Boolean)}},
         false},
    };
    return schema;
}

const ClassLayout& Layout(ClassIndex i) { return Classes()[static_cast<size_t>(i)]; }

class Reader {
public:
    Reader(const Nrbf::Graph& g, std::string& error) : _g(g), _error(error) {}

    bool Fail(std::string what) {
        _error = std::move(what);
        return false;
    }

    // A missing member gives a shared null value instead of a null pointer, so callers can pass
    // the result on without a check.
    const Nrbf::Value& Member(const Nrbf::Record& r, const char* name) {
        static const Nrbf::Value kNull;
        const Nrbf::Value* v = r.Member(name);
        return v ? *v : kNull;
    }

    bool BigIntegerValue(const Nrbf::Record& holder, BigInteger& out) {
        const Nrbf::Record* big = _g.Deref(Member(holder, kValue));
        if (!big) return Fail("the coin holder has no value");
        BigInteger::NetLayout layout;
        layout.sign = Member(*big, "_sign").AsInt32();
        // An absent array leaves layout.bits unset, which is not the same as an empty one. In the
        // .NET layout 5 is sign 5 without bits, while 4294967296 is sign 1 with the words 0 and 1,
        // lowest first.
        if (const Nrbf::Record* bits = _g.Deref(Member(*big, "_bits"))) {
            std::vector<uint32_t> words;
            words.reserve(bits->values.size());
            for (const Nrbf::Value& w : bits->values) words.push_back(w.AsUInt32());
            layout.bits = std::move(words);
        }
        std::string why;
        if (!BigInteger::FromNetLayout(layout, out, &why)) return Fail("the coin balance is not a valid integer: " + why);
        return true;
    }

    bool State(int32_t id, std::shared_ptr<ShardState>& out) {
        // List places that refer to the same id get the same ShardState, so a record shared before
        // the save is still one shared record after the load.
        if (auto it = _states.find(id); it != _states.end()) {
            out = it->second;
            return true;
        }
        const Nrbf::Record* r = _g.Find(id);
        if (!r) return Fail(fmt::format("missing shard record {}", id));
        auto state = std::make_shared<ShardState>();
        if (const Nrbf::Record* s = _g.Deref(Member(*r, "itemId"))) state->itemId = s->text;
        state->unlocked = Member(*r, "unlocked").AsBool();
        if (const Nrbf::Record* flags = _g.Deref(Member(*r, "collectedShards"))) {
            std::vector<bool> bools;
            bools.reserve(flags->values.size());
            for (const Nrbf::Value& b : flags->values) bools.push_back(b.AsBool());
            state->collectedShards = std::move(bools);
        }
        _states.emplace(id, state);
        out = std::move(state);
        return true;
    }

    bool List(const Nrbf::Record& list, std::shared_ptr<ShardStateList>& out) {
        const Nrbf::Record* items = _g.Deref(Member(list, "_items"));
        if (!items) return Fail("the shard list has no items array");
        const int32_t size = Member(list, "_size").AsInt32();
        const int32_t version = Member(list, "_version").AsInt32();
        // The array length is the capacity and _size the part in use: 3 of 4 slots gives three
        // elements and capacity 4, while 5 of 4 is refused here, before the loop indexes by it.
        if (size < 0 || static_cast<size_t>(size) > items->values.size())
            return Fail(fmt::format("the shard list holds {} of {} slots", size, items->values.size()));
        std::vector<std::shared_ptr<ShardState>> states;
        states.reserve(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            const Nrbf::Value& v = items->values[static_cast<size_t>(i)];
            std::shared_ptr<ShardState> state;
            // A slot without a reference becomes a null element, so later records keep their
            // places.
            if (v.IsReference() && !State(v.ref, state)) return false;
            states.push_back(std::move(state));
        }
        out = std::make_shared<ShardStateList>(std::move(states), static_cast<int32_t>(items->values.size()), version);
        return true;
    }

    bool Root(Decoded& out) {
        const Nrbf::Record* root = _g.Root();
        // The layout is compared by address, which relies on the graph having been read against
        // Classes(). A different root, or none, is not an error: the call still returns true.
        if (!root || root->layout != &Layout(kPersistentDataClass)) {
            out.rootIsPersistentData = false;
            out.data = PersistentData{};
            return true;
        }
        PersistentData data;
        data.hasShownRatePrompt = Member(*root, kRatePrompt).AsBool();
        data.weaponShardMigrationVersion = Member(*root, kMigration).AsInt32();
        // A null holder or list stays a null pointer in the result; only a holder that is present
        // must contain a usable value.
        if (const Nrbf::Record* holder = _g.Deref(Member(*root, kCoins))) {
            BigInteger coins;
            if (!BigIntegerValue(*holder, coins)) return false;
            data.coinsAmountBigIntegerObservedValue = std::make_shared<BigIntegerObservedValue>();
            data.coinsAmountBigIntegerObservedValue->value = std::move(coins);
        }
        if (const Nrbf::Record* list = _g.Deref(Member(*root, kShards)))
            if (!List(*list, data.weaponShardStates)) return false;
        out.rootIsPersistentData = true;
        out.data = std::move(data);
        return true;
    }

private:
    const Nrbf::Graph& _g;
    std::string& _error;
    std::map<int32_t, std::shared_ptr<ShardState>> _states;
};
}  // namespace

const Nrbf::Schema& Schema() { return Classes(); }

// The result is copied out, because the encoder's own buffer goes away with it on return.
std::string Encode(const PersistentData& data) {
    Encoder encoder;
    return encoder.Encode(data);
}

// The graph of the last save, node for node, rewritten in place for the next: the same record
// shape each time, so the nodes, their member lists and texts keep their room. Nodes are handed
// to the writer borrowed (Nrbf::Borrow), so building the graph shares no ownership either.
struct Encoder::Kept {
    struct State {
        Nrbf::Node object, id, flags;
    };

    Nrbf::Node root, holder, big, bits, list, array;
    // One node set per distinct shard record, in the order they are first met; held by pointer so
    // nodes already in the graph stay where they are while more are made.
    std::vector<std::unique_ptr<State>> states;
    // (record, its place in the list), sorted, to find the records the list holds more than once.
    std::vector<std::pair<const ShardState*, size_t>> order;
    std::vector<uint32_t> firstPlace;  // per list place: the place where its record was first met
    std::vector<size_t> stateOf;       // per list place that comes first for its record: its node set
    Nrbf::Writer writer;
    std::string bytes;

    // Sets what is the same for each save, so that Encode and its helpers only refill the item
    // lists. The nodes in State get their kind and layout in StateItem, since they are made on
    // demand.
    Kept() {
        root.kind = holder.kind = big.kind = list.kind = Nrbf::Node::Kind::Object;
        root.layout = &Layout(kPersistentDataClass);
        holder.layout = &Layout(kHolderClass);
        big.layout = &Layout(kBigIntegerClass);
        list.layout = &Layout(kListClass);
        bits.kind = Nrbf::Node::Kind::PrimitiveArray;
        bits.elementType = PrimitiveType::UInt32;
        array.kind = Nrbf::Node::Kind::ClassArray;
        array.elementClass = TypeRef::Class("ShardState", kGame);
    }

    Item BigIntegerItem(const BigInteger& value) {
        const BigInteger::NetLayout layout = value.ToNetLayout();
        Item bitsItem = Item::Null();
        if (layout.bits) {
            bits.items.clear();
            for (uint32_t w : *layout.bits) bits.items.push_back(Item::UInt32(w));
            bitsItem = Item::Of(Nrbf::Borrow(bits));
        }
        big.items.clear();
        big.items.push_back(Item::Int32(layout.sign));
        big.items.push_back(bitsItem);
        return Item::Of(Nrbf::Borrow(big));
    }

    Item StateItem(const ShardState& s, size_t index) {
        // Grows by one set at a time, so index may be at most states.size(); ListItem passes 0, 1,
        // 2 and so on. Sets left from a longer list stay for later saves.
        if (index == states.size()) states.push_back(std::make_unique<State>());
        State& n = *states[index];
        Item idItem = Item::Null();
        // An absent id is written as a null item, distinct from an id that is an empty text.
        if (s.itemId) {
            n.id.kind = Nrbf::Node::Kind::String;
            n.id.text.assign(*s.itemId);
            idItem = Item::Of(Nrbf::Borrow(n.id));
        }
        Item flagsItem = Item::Null();
        if (s.collectedShards) {
            n.flags.kind = Nrbf::Node::Kind::PrimitiveArray;
            n.flags.elementType = PrimitiveType::Boolean;
            n.flags.items.clear();
            for (bool b : *s.collectedShards) n.flags.items.push_back(Item::Bool(b));
            flagsItem = Item::Of(Nrbf::Borrow(n.flags));
        }
        n.object.kind = Nrbf::Node::Kind::Object;
        n.object.layout = &Layout(kShardStateClass);
        n.object.items.clear();
        n.object.items.push_back(idItem);
        n.object.items.push_back(Item::Bool(s.unlocked));
        n.object.items.push_back(flagsItem);
        return Item::Of(Nrbf::Borrow(n.object));
    }

    // For the list A, B, A with A at the lower address, order becomes (A,0), (A,2), (B,1), and
    // firstPlace and stateOf both become 0, 1, 0. Places 0 and 1 then fill node sets 0 and 1, and
    // place 2 borrows set 0 again.
    Item ListItem(const ShardStateList& shards) {
        // One node per record, so a record that sits in the list twice is one object in the file.
        const std::vector<std::shared_ptr<ShardState>>& items = shards.Items();
        order.clear();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]) order.emplace_back(items[i].get(), i);
        // Pairs sort by address and then by place, so equal records are adjacent with the earliest
        // place first. Addresses differ between runs, but the file does not depend on them, as the
        // nodes are made in list order below.
        std::sort(order.begin(), order.end());
        firstPlace.assign(items.size(), 0);
        for (size_t k = 0; k < order.size(); ++k) {
            const bool first = k == 0 || order[k].first != order[k - 1].first;
            // Copies the predecessor's answer, so a third or later occurrence also ends up at the
            // first place.
            firstPlace[order[k].second] =
                static_cast<uint32_t>(first ? order[k].second : firstPlace[order[k - 1].second]);
        }
        stateOf.assign(items.size(), 0);
        size_t made = 0;
        array.items.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i]) {
                array.items.push_back(Item::Null());
                continue;
            }
            const size_t first = firstPlace[i];
            if (first == i) {
                stateOf[i] = made;
                array.items.push_back(StateItem(*items[i], made++));
            } else {
                // Here first is less than i, so its node set has already been filled.
                array.items.push_back(Item::Of(Nrbf::Borrow(states[stateOf[first]]->object)));
            }
        }
        // Spare capacity is written as null slots, and Reader::List takes the array length back as
        // the capacity. SaveList keeps its capacity at or above the count, so this does not cut
        // elements off.
        array.items.resize(static_cast<size_t>(shards.Capacity()), Item::Null());
        list.items.clear();
        list.items.push_back(Item::Of(Nrbf::Borrow(array)));
        list.items.push_back(Item::Int32(shards.Count()));
        list.items.push_back(Item::Int32(shards.Version()));
        return Item::Of(Nrbf::Borrow(list));
    }

    const std::string& Encode(const PersistentData& data) {
        const auto& coins = data.coinsAmountBigIntegerObservedValue;
        const auto& shards = data.weaponShardStates;
        Item coinsItem = Item::Null();
        if (coins) {
            holder.items.clear();
            holder.items.push_back(BigIntegerItem(coins->value));
            coinsItem = Item::Of(Nrbf::Borrow(holder));
        }
        Item shardsItem = shards ? ListItem(*shards) : Item::Null();
        // The order is that of the PersistentData entry in the schema.
        root.items.clear();
        root.items.push_back(Item::Bool(data.hasShownRatePrompt));
        root.items.push_back(coinsItem);
        root.items.push_back(shardsItem);
        root.items.push_back(Item::Int32(data.weaponShardMigrationVersion));
        writer.Write(Nrbf::Borrow(root), bytes);
        return bytes;
    }
};

Encoder::Encoder() : _kept(std::make_unique<Kept>()) {}
// Defined here because unique_ptr needs the complete Kept to delete it.
Encoder::~Encoder() = default;

const std::string& Encoder::Encode(const PersistentData& data) { return _kept->Encode(data); }

bool Decode(std::string_view bytes, Decoded& out, std::string& error) {
    Nrbf::Graph graph;
    if (!Nrbf::Read(bytes, Classes(), graph, error)) return false;
    // The reader has checked every reference against its declared type, so what is left to
    // check here is what the types cannot say.
    Decoded decoded;
    Reader reader(graph, error);
    if (!reader.Root(decoded)) return false;
    // Reached only on success, so out keeps its former value when a step fails.
    out = std::move(decoded);
    return true;
}
}  // namespace SaveFileFormat
