#include "core/save/save_file_format.h"

#include <fmt/format.h>

#include <map>
#include <unordered_map>

namespace SaveFileFormat {
namespace {
using Nrbf::ClassLayout;
using Nrbf::Item;
using Nrbf::PrimitiveType;
using Nrbf::TypeRef;

const std::string kGame(GameLibrary);
const std::string kNumerics(NumericsLibrary);
const std::string kBigInteger = "System.Numerics.BigInteger";
const std::string kShardStateList = "System.Collections.Generic.List`1[[ShardState, " + kGame + "]]";

constexpr const char* kRatePrompt = "hasShownRatePrompt";
constexpr const char* kCoins = "<coinsAmountBigIntegerObservedValue>k__BackingField";
constexpr const char* kShards = "<weaponShardStates>k__BackingField";
constexpr const char* kMigration = "weaponShardMigrationVersion";
constexpr const char* kValue = "ObservedValue`1+value";

enum ClassIndex { kPersistentDataClass, kHolderClass, kBigIntegerClass, kListClass, kShardStateClass };

const Nrbf::Schema& Classes() {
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

Item EncodeBigInteger(const BigInteger& value) {
    const BigInteger::NetLayout layout = value.ToNetLayout();
    Item bits = Item::Null();
    if (layout.bits) {
        std::vector<Item> words;
        words.reserve(layout.bits->size());
        for (uint32_t w : *layout.bits) words.push_back(Item::UInt32(w));
        bits = Item::Of(Nrbf::MakePrimitiveArray(PrimitiveType::UInt32, std::move(words)));
    }
    return Item::Of(Nrbf::MakeObject(Layout(kBigIntegerClass), {Item::Int32(layout.sign), bits}));
}

Item EncodeShardState(const ShardState& s) {
    Item id = s.itemId ? Item::Of(Nrbf::MakeString(*s.itemId)) : Item::Null();
    Item flags = Item::Null();
    if (s.collectedShards) {
        std::vector<Item> bools;
        bools.reserve(s.collectedShards->size());
        for (bool b : *s.collectedShards) bools.push_back(Item::Bool(b));
        flags = Item::Of(Nrbf::MakePrimitiveArray(PrimitiveType::Boolean, std::move(bools)));
    }
    return Item::Of(Nrbf::MakeObject(Layout(kShardStateClass), {id, Item::Bool(s.unlocked), flags}));
}

Item EncodeList(const ShardStateList& list) {
    // One node per record, so a record that sits in the list twice is one object in the file.
    std::unordered_map<const ShardState*, Item> nodes;
    std::vector<Item> items;
    items.reserve(static_cast<size_t>(list.Capacity()));
    for (const auto& state : list) {
        if (!state) {
            items.push_back(Item::Null());
            continue;
        }
        auto [it, inserted] = nodes.try_emplace(state.get());
        if (inserted) it->second = EncodeShardState(*state);
        items.push_back(it->second);
    }
    items.resize(static_cast<size_t>(list.Capacity()), Item::Null());
    Item array = Item::Of(Nrbf::MakeClassArray(TypeRef::Class("ShardState", kGame), std::move(items)));
    return Item::Of(
        Nrbf::MakeObject(Layout(kListClass), {array, Item::Int32(list.Count()), Item::Int32(list.Version())}));
}

class Reader {
public:
    Reader(const Nrbf::Graph& g, std::string& error) : _g(g), _error(error) {}

    bool Fail(std::string what) {
        _error = std::move(what);
        return false;
    }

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
        if (size < 0 || static_cast<size_t>(size) > items->values.size())
            return Fail(fmt::format("the shard list holds {} of {} slots", size, items->values.size()));
        std::vector<std::shared_ptr<ShardState>> states;
        states.reserve(static_cast<size_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            const Nrbf::Value& v = items->values[static_cast<size_t>(i)];
            std::shared_ptr<ShardState> state;
            if (v.IsReference() && !State(v.ref, state)) return false;
            states.push_back(std::move(state));
        }
        out = std::make_shared<ShardStateList>(std::move(states), static_cast<int32_t>(items->values.size()), version);
        return true;
    }

    bool Root(Decoded& out) {
        const Nrbf::Record* root = _g.Root();
        if (!root || root->layout != &Layout(kPersistentDataClass)) {
            out.rootIsPersistentData = false;
            out.data = PersistentData{};
            return true;
        }
        PersistentData data;
        data.hasShownRatePrompt = Member(*root, kRatePrompt).AsBool();
        data.weaponShardMigrationVersion = Member(*root, kMigration).AsInt32();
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

std::string Encode(const PersistentData& data) {
    const auto& coins = data.coinsAmountBigIntegerObservedValue;
    const auto& shards = data.weaponShardStates;
    Nrbf::NodePtr root = Nrbf::MakeObject(
        Layout(kPersistentDataClass),
        {Item::Bool(data.hasShownRatePrompt),
         coins ? Item::Of(Nrbf::MakeObject(Layout(kHolderClass), {EncodeBigInteger(coins->value)})) : Item::Null(),
         shards ? EncodeList(*shards) : Item::Null(), Item::Int32(data.weaponShardMigrationVersion)});
    return Nrbf::Write(root);
}

bool Decode(std::string_view bytes, Decoded& out, std::string& error) {
    Nrbf::Graph graph;
    if (!Nrbf::Read(bytes, Classes(), graph, error)) return false;
    // The reader has checked every reference against its declared type, so what is left to
    // check here is what the types cannot say.
    Decoded decoded;
    Reader reader(graph, error);
    if (!reader.Root(decoded)) return false;
    out = std::move(decoded);
    return true;
}
}  // namespace SaveFileFormat
