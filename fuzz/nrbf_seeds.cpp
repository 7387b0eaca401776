// Writes the fuzz target's seed corpus: save files the game writes (fresh, several coin
// balances, shard lists with nulls, shared records and long null runs) and a graph for the
// wider schema. Usage: nrbf_seeds DIR
#include "core/save/save_file_format.h"
#include "platform/base/nrbf.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {
// Numbers the seeds in call order, so a seed put in between shifts the file names of those after
// it.
int g_count = 0;

// Writes one seed as seed-N in the directory and returns the stream's state. Opening truncates a
// file of that name but creates no directory: with DIR missing the stream fails and the result is
// false. The number advances either way.
bool Put(const std::string& dir, const std::string& bytes) {
    const std::string path = dir + "/seed-" + std::to_string(g_count++);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The starting point for the seeds that set fields: InitializeNullValues must run first, because
// the code below dereferences the coin holder and the shard list, which a plain PersistentData
// leaves null.
PersistentData Fresh() {
    PersistentData d;
    d.InitializeNullValues();
    return d;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // The &= does not short-circuit, so one failed write still lets the later seeds be tried and
    // only turns the exit code to 1.
    ok &= Put(dir, SaveFileFormat::Encode(Fresh()));
    ok &= Put(dir, SaveFileFormat::Encode(PersistentData{}));  // null holder and list
    // Both signs and several magnitudes: 2^31 is one past the largest 32-bit signed integer, 2^40
    // needs more than 32 bits, and -10^30 is beyond 64 bits.
    for (const BigInteger& coins : {BigInteger(5), BigInteger(-7), BigInteger::Pow(2, 31), BigInteger::Pow(2, 40),
                                    -BigInteger::Pow(10, 30)}) {
        PersistentData d = Fresh();
        d.coinsAmountBigIntegerObservedValue->value = coins;
        ok &= Put(dir, SaveFileFormat::Encode(d));
    }
    {
        PersistentData d = Fresh();
        d.hasShownRatePrompt = true;
        d.weaponShardMigrationVersion = 2;
        // Added twice below through one pointer, with a default state and a null between, so the
        // list holds a repeated reference rather than two equal objects.
        auto shared = std::make_shared<ShardState>();
        shared->itemId = "bow";
        shared->collectedShards = std::vector<bool>{true, false, true, true};
        d.weaponShardStates->Add(shared);
        d.weaponShardStates->Add(std::make_shared<ShardState>());
        d.weaponShardStates->Add(nullptr);
        d.weaponShardStates->Add(shared);
        auto unlocked = std::make_shared<ShardState>();
        unlocked->itemId = "crossbow";
        unlocked->unlocked = true;
        unlocked->collectedShards = std::vector<bool>(8, true);
        d.weaponShardStates->Add(unlocked);
        ok &= Put(dir, SaveFileFormat::Encode(d));
    }
    {
        PersistentData d = Fresh();
        // The list grows for 300 entries, then is trimmed from the end to 2. Its capacity stays at
        // 512, which leaves 510 unused slots behind the two.
        for (int i = 0; i < 300; ++i) {
            auto s = std::make_shared<ShardState>();
            s->itemId = "w" + std::to_string(i);
            d.weaponShardStates->Add(s);
        }
        while (d.weaponShardStates->Count() > 2) d.weaponShardStates->RemoveAt(d.weaponShardStates->size() - 1);
        ok &= Put(dir, SaveFileFormat::Encode(d));  // capacity 512: long null runs
    }
    {
        using Nrbf::Item;
        using Nrbf::PrimitiveType;
        using Nrbf::TypeRef;
        // This string and the three layouts repeat the fuzz target's WideSchema: names, member
        // order and flags must change in both places together for the seed to fit that schema.
        const std::string lib = "Fuzz, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
        const Nrbf::ClassLayout box{"Box", lib, {{"inner", TypeRef::Object()}, {"n", TypeRef::Primitive(PrimitiveType::Int64)}}, true};
        const Nrbf::ClassLayout version{"System.Version", "", {{"_Major", TypeRef::Primitive(PrimitiveType::Int32)}}, false};
        const Nrbf::ClassLayout bag{"Bag",
                                    lib,
                                    {{"name", TypeRef::String()},
                                     {"box", TypeRef::Class("Box", lib)},
                                     {"words", TypeRef::StringArray()},
                                     {"things", TypeRef::ObjectArray()},
                                     {"bags", TypeRef::Class("Bag[]", lib)},
                                     {"raw", TypeRef::PrimitiveArray(PrimitiveType::Double)},
                                     {"sys", TypeRef::SystemClass("System.Version")}},
                                    false};
        // One string object used in four places: both bags' names, the first word and the second
        // thing.
        auto name = Nrbf::MakeString("name");
        // Items are matched to the layout by position, so there is one for each of Bag's seven
        // members: the name, then six nulls.
        auto inner = Nrbf::MakeObject(bag, {Item::Of(name), Item::Null(), Item::Null(), Item::Null(), Item::Null(),
                                            Item::Null(), Item::Null()});
        // Fills every member of Bag. The inner bag sits in both the object array and the typed Bag
        // array, so it too is shared, and the words end in two nulls.
        auto root = Nrbf::MakeObject(
            bag, {Item::Of(name), Item::Of(Nrbf::MakeObject(box, {Item::Of(Nrbf::MakeString("in")), Item::Raw(PrimitiveType::Int64, 9)})),
                  Item::Of(Nrbf::MakeStringArray({Item::Of(name), Item::Null(), Item::Null()})),
                  Item::Of(Nrbf::MakeObjectArray({Item::Of(inner), Item::Of(name)})),
                  Item::Of(Nrbf::MakeClassArray(TypeRef::Class("Bag", lib), {Item::Of(inner), Item::Null()})),
                  Item::Of(Nrbf::MakePrimitiveArray(PrimitiveType::Double, {Item::Raw(PrimitiveType::Double, 0)})),
                  Item::Of(Nrbf::MakeObject(version, {Item::Int32(4)}))});
        // Written straight from the graph, since a Bag is not save data and SaveFileFormat has no
        // part in it.
        ok &= Put(dir, Nrbf::Write(root));
    }
    std::printf("nrbf_seeds: wrote %d seeds to %s\n", g_count, dir.c_str());
    return ok ? 0 : 1;
}
