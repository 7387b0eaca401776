/*
 * Pins the save format from both the writing and the reading side. The byte-exact tests spell out
 * the expected stream with the record helpers and compare it with Encode; the others go through
 * Decode, or through the raw Nrbf graph where the stored members matter more than the decoded
 * value. The helpers append to one NrbfBytes in stream order, and the ids passed to them have to
 * match the references written earlier. Further tests cover a reused Encoder, null parts, a
 * different root type, malformed and truncated input, and loading without notifications.
 */
#include "core/save/save_file_format.h"

#include "platform/base/nrbf_bytes.h"

#include "alloc_count.h"

#include <gtest/gtest.h>

namespace {
const std::string kGame(SaveFileFormat::GameLibrary);
const std::string kNumerics(SaveFileFormat::NumericsLibrary);
// The list's type name embeds the element type together with its library, and the same string is
// needed twice: where the root record declares the member and where the list record names itself.
const std::string kList = "System.Collections.Generic.List`1[[ShardState, " + kGame + "]]";

// A default PersistentData has a null holder and a null list, so tests that reach through either
// one start from this instead.
PersistentData Fresh() {
    PersistentData d;
    d.InitializeNullValues();
    return d;
}

// The record up to the coin holder's reference target, as the formatter lays it out.
NrbfBytes PersistentDataRecord(bool flag, int32_t version) {
    // The bytes end once the members of the inline integer are declared. A caller must therefore
    // append the values of _sign and _bits first, in that order, before any other record.
    NrbfBytes b;
    b.Header(1).Library(2, kGame);
    b.U8(5).I32(1).Str("PersistentData").I32(4);
    b.Str("hasShownRatePrompt").Str("<coinsAmountBigIntegerObservedValue>k__BackingField");
    b.Str("<weaponShardStates>k__BackingField").Str("weaponShardMigrationVersion");
    b.U8(0).U8(4).U8(3).U8(0);
    b.U8(1).Str("BigIntegerObservedValue").I32(2).Str(kList).U8(8);
    b.I32(2);
    // The values follow the order of the names above: flag, holder, list, version. Holder and list
    // are only references here, to ids 3 and 4; the holder below defines 3 and ListRecord defines
    // 4.
    b.U8(flag ? 1 : 0).U8(9).I32(3).U8(9).I32(4).I32(version);
    // The holder: its member's library is declared first, then the holder, then the inline integer.
    b.Library(5, kNumerics);
    b.U8(5).I32(3).Str("BigIntegerObservedValue").I32(1).Str("ObservedValue`1+value").U8(4);
    b.Str("System.Numerics.BigInteger").I32(5).I32(2);
    // The integer sits directly in the holder's value slot rather than behind a reference, under
    // the negative id -6. The ids that callers hand out after it start at 7.
    b.U8(5).I32(-6).Str("System.Numerics.BigInteger").I32(2).Str("_sign").Str("_bits").U8(0).U8(7).U8(8).U8(15).I32(5);
    return b;
}

// Writes the list under id 4, which the root record already refers to. itemsId has to be the id of
// the array record that follows, and size counts the used slots, which can be fewer than the
// array's length.
void ListRecord(NrbfBytes& b, int32_t itemsId, int32_t size, int32_t version) {
    b.U8(4).I32(4).Str(kList).I32(3).Str("_items").Str("_size").Str("_version").U8(4).U8(0).U8(0);
    b.Str("ShardState[]").I32(2).U8(8).U8(8);
    b.U8(9).I32(itemsId).I32(size).I32(version);
}

// Writes the header alone. length is the number of slots, used or not, and with a length above
// zero the caller has to append the contents of all those slots itself.
void ItemsArrayHeader(NrbfBytes& b, int32_t id, int32_t length) {
    b.U8(7).I32(id).U8(0).I32(1).I32(length).U8(4).Str("ShardState").I32(2);
}

// Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. A
// failed read is therefore reported with its error text, but the calling test carries on with
// whatever graph came back.
Nrbf::Graph ReadGraph(const std::string& bytes) {
    Nrbf::Graph g;
    std::string error;
    EXPECT_TRUE(Nrbf::Read(bytes, SaveFileFormat::Schema(), g, error)) << error;
    return g;
}

SaveFileFormat::Decoded DecodeOk(const std::string& bytes) {
    SaveFileFormat::Decoded d;
    std::string error;
    EXPECT_TRUE(SaveFileFormat::Decode(bytes, d, error)) << error;
    return d;
}
}  // namespace

TEST(SaveFileFormat, FreshRecordIsByteExact) {
    NrbfBytes expected = PersistentDataRecord(false, 0);
    expected.I32(0).U8(10);  // _sign 0, _bits null
    // A null _bits needs no word array, so the next free id, 7, goes to the items array. In the
    // test with shards the words take 7 and the items move to 8.
    ListRecord(expected, 7, 0, 0);
    ItemsArrayHeader(expected, 7, 0);
    expected.End();
    EXPECT_EQ(SaveFileFormat::Encode(Fresh()), expected.str());
}

TEST(SaveFileFormat, RecordWithShardsIsByteExact) {
    PersistentData d = Fresh();
    d.hasShownRatePrompt = true;
    d.weaponShardMigrationVersion = 2;
    // 2^31 is one more than the largest int32, so the balance no longer fits in _sign. _sign then
    // holds only the sign, 1, and the magnitude becomes the single word 0x80000000 in an array of
    // its own.
    d.coinsAmountBigIntegerObservedValue->value = BigInteger::Pow(2, 31);
    auto bow = std::make_shared<ShardState>();
    bow->itemId = "bow";
    bow->collectedShards = std::vector<bool>{true, false, true};
    auto gun = std::make_shared<ShardState>();
    gun->itemId = "gun";
    gun->unlocked = true;
    gun->collectedShards = std::vector<bool>{true};
    d.weaponShardStates->Add(bow);
    d.weaponShardStates->Add(gun);

    NrbfBytes e = PersistentDataRecord(true, 2);
    e.I32(1).U8(9).I32(7);           // _sign 1, _bits -> 7
    ListRecord(e, 8, 2, 2);          // two adds: size 2, version 2, capacity 4
    e.U8(15).I32(7).I32(1).U8(15).U32(0x80000000u);
    ItemsArrayHeader(e, 8, 4);
    // The two shards are references to 9 and 10. The array has four slots, so the 4 - 2 = 2 unused
    // ones follow as a single run of nulls with the count 2.
    e.U8(9).I32(9).U8(9).I32(10).U8(13).U8(2);
    e.U8(5).I32(9).Str("ShardState").I32(3).Str("itemId").Str("unlocked").Str("collectedShards");
    e.U8(1).U8(0).U8(7).U8(1).U8(1).I32(2);
    // The id string is written in place under its own id 11, while the flags are only referenced.
    // Their arrays, 12 and 14, come after both shard records.
    e.U8(6).I32(11).Str("bow").U8(0).U8(9).I32(12);
    e.U8(1).I32(10).I32(9);  // the second record names the first one's layout
    e.U8(6).I32(13).Str("gun").U8(1).U8(9).I32(14);
    e.U8(15).I32(12).I32(3).U8(1).U8(1).U8(0).U8(1);
    e.U8(15).I32(14).I32(1).U8(1).U8(1);
    e.End();
    EXPECT_EQ(SaveFileFormat::Encode(d), e.str());
}

TEST(SaveFileFormat, CoinBalancesUseTheBigIntegerLayout) {
    struct Case {
        BigInteger value;
        int32_t sign;
        std::optional<std::vector<uint32_t>> bits;
    };
    // _sign holds the value itself up to 2147483647 in either direction. Both 2^31 and -2^31
    // switch to words, although the negative one would still fit an int32. Words run from the
    // lowest up: 2^40 is {0, 0x100}, because 0x100 * 2^32 = 2^40.
    const std::vector<Case> cases = {
        {BigInteger(0), 0, std::nullopt},
        {BigInteger(5), 5, std::nullopt},
        {BigInteger(-5), -5, std::nullopt},
        {BigInteger(2147483647), 2147483647, std::nullopt},
        {BigInteger::Pow(2, 31), 1, std::vector<uint32_t>{0x80000000u}},
        {-BigInteger::Pow(2, 31), -1, std::vector<uint32_t>{0x80000000u}},
        {BigInteger::Pow(2, 40), 1, std::vector<uint32_t>{0u, 0x100u}},
        {BigInteger::Pow(10, 30), 1, std::vector<uint32_t>{0x40000000u, 0x4674EDEAu, 0x9F2C9CD0u, 0xCu}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.ToString());
        PersistentData d = Fresh();
        d.coinsAmountBigIntegerObservedValue->value = c.value;
        const std::string bytes = SaveFileFormat::Encode(d);

        // Looks at the stored members directly, since a decoder that accepted a wrong layout could
        // still return the right balance and hide the mistake.
        const Nrbf::Graph g = ReadGraph(bytes);
        const Nrbf::Record* holder = g.Deref(*g.Root()->Member("<coinsAmountBigIntegerObservedValue>k__BackingField"));
        ASSERT_NE(holder, nullptr);
        const Nrbf::Record* big = g.Deref(*holder->Member("ObservedValue`1+value"));
        ASSERT_NE(big, nullptr);
        EXPECT_EQ(big->Member("_sign")->AsInt32(), c.sign);
        const Nrbf::Record* bits = g.Deref(*big->Member("_bits"));
        // Requires the word array to be present in the file exactly when the case lists words.
        // That is also what makes dereferencing c.bits below valid whenever bits is not null.
        ASSERT_EQ(bits != nullptr, c.bits.has_value());
        if (bits) {
            std::vector<uint32_t> words;
            for (const auto& v : bits->values) words.push_back(v.AsUInt32());
            EXPECT_EQ(words, *c.bits);
        }
        EXPECT_EQ(DecodeOk(bytes).data.coinsAmountBigIntegerObservedValue->value, c.value);
    }
}

TEST(SaveFileFormat, EverythingRoundTrips) {
    PersistentData d = Fresh();
    d.hasShownRatePrompt = true;
    d.weaponShardMigrationVersion = -7;
    d.coinsAmountBigIntegerObservedValue->value = BigInteger::Parse("123456789012345678901234567890");
    auto shared = std::make_shared<ShardState>();
    shared->itemId = "crossbow";
    shared->collectedShards = std::vector<bool>(40, true);
    // Leaves both optionals unset, which has to come back as absent rather than as an empty string
    // or an empty flag array.
    auto bare = std::make_shared<ShardState>();  // no id, no flags
    // The adds give shared, shared, bare, shared, shared and then null; removing the first leaves
    // shared, bare, shared, shared, null. Six adds and one removal make version 7, and the fifth
    // add raised the capacity from 4 to 8, which the removal does not lower.
    for (int i = 0; i < 5; ++i) d.weaponShardStates->Add(i == 2 ? bare : shared);
    d.weaponShardStates->Add(nullptr);
    d.weaponShardStates->RemoveAt(0);

    const SaveFileFormat::Decoded out = DecodeOk(SaveFileFormat::Encode(d));
    ASSERT_TRUE(out.rootIsPersistentData);
    EXPECT_TRUE(out.data.hasShownRatePrompt);
    EXPECT_EQ(out.data.weaponShardMigrationVersion, -7);
    EXPECT_EQ(out.data.coinsAmountBigIntegerObservedValue->value, d.coinsAmountBigIntegerObservedValue->value);
    const ShardStateList& list = *out.data.weaponShardStates;
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list.Version(), 7);
    EXPECT_EQ(list[0]->itemId, "crossbow");
    EXPECT_EQ(*list[0]->collectedShards, std::vector<bool>(40, true));
    EXPECT_EQ(list[0], list[2]) << "one record in the file is one record in memory";
    EXPECT_FALSE(list[1]->itemId.has_value());
    EXPECT_FALSE(list[1]->collectedShards.has_value());
    EXPECT_EQ(list[4], nullptr);
    EXPECT_EQ(SaveFileFormat::Encode(out.data), SaveFileFormat::Encode(d)) << "a load and a save change nothing";
}

TEST(SaveFileFormat, AKeptEncoderWritesEveryRecordAsAFreshOne) {
    // Records that grow, shrink and lose parts, so nothing of one save may show in the next.
    std::vector<PersistentData> records;
    // Starts with a record whose holder and list are both null, the smallest of the four.
    records.push_back(PersistentData{});
    {
        PersistentData d = Fresh();
        d.coinsAmountBigIntegerObservedValue->value = BigInteger::Parse("98765432109876543210");
        auto a = std::make_shared<ShardState>();
        a->itemId = "a long weapon name that is longer than the next one";
        a->collectedShards = std::vector<bool>{true, false, true, true, false, true};
        auto b = std::make_shared<ShardState>();
        b->itemId = "bow";
        b->unlocked = true;
        // Repeats a and b and includes an empty slot, so this save needs references to shards
        // already met as well as nulls between them.
        for (auto& s : {a, b, a, std::shared_ptr<ShardState>{}, b, a}) d.weaponShardStates->Add(s);
        records.push_back(d);
    }
    {
        PersistentData d = Fresh();
        d.hasShownRatePrompt = true;
        d.coinsAmountBigIntegerObservedValue->value = BigInteger(41);
        auto b = std::make_shared<ShardState>();  // no id, no flags where the last save had both
        d.weaponShardStates->Add(b);
        // Has flags of length zero, which is a different state from the shard before it, whose
        // flags are absent.
        d.weaponShardStates->Add(std::make_shared<ShardState>(ShardState{"x", false, std::vector<bool>{}}));
        records.push_back(d);
    }
    records.push_back(Fresh());
    SaveFileFormat::Encoder encoder;
    // The second round makes the encoder go from the last record back to the one with null parts,
    // and then to the large one again, so it also has to grow after it has shrunk.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string fresh = SaveFileFormat::Encode(records[i]);
            EXPECT_EQ(encoder.Encode(records[i]), fresh);
        }
}

TEST(SaveFileFormat, SavingAgainTakesNoNewStorage) {
    PersistentData d = Fresh();
    for (int i = 0; i < 6; ++i) {
        auto s = std::make_shared<ShardState>();
        s->itemId = "weapon" + std::to_string(i);
        s->collectedShards = std::vector<bool>(5, i % 2 == 0);
        d.weaponShardStates->Add(s);
    }
    SaveFileFormat::Encoder encoder;
    // The first save may allocate as it likes; counting starts after it, with the encoder already
    // used on a record of this shape.
    const std::string first = encoder.Encode(d);
    const long before = TestAllocations();
    // All four balances fit in _sign, as the initial zero does, so no word array appears and the
    // stream keeps its length from save to save.
    for (int coins : {10, 250, 99999, 3}) {
        d.coinsAmountBigIntegerObservedValue->value = BigInteger(coins);
        encoder.Encode(d);
    }
    (*d.weaponShardStates)[2]->collectedShards->at(1) = true;
    encoder.Encode(d);
    EXPECT_EQ(TestAllocations() - before, 0);
    EXPECT_EQ(encoder.Encode(d), SaveFileFormat::Encode(d));
}

TEST(SaveFileFormat, NullHolderAndListStayNullUntilFilledIn) {
    PersistentData d;  // no holder, no list
    d.weaponShardMigrationVersion = 3;
    SaveFileFormat::Decoded out = DecodeOk(SaveFileFormat::Encode(d));
    ASSERT_TRUE(out.rootIsPersistentData);
    EXPECT_EQ(out.data.coinsAmountBigIntegerObservedValue, nullptr);
    EXPECT_EQ(out.data.weaponShardStates, nullptr);
    // Decode leaves missing parts null instead of supplying defaults, so a loader has to make this
    // call before it reaches through the holder or the list. The migration version must survive
    // it.
    out.data.InitializeNullValues();
    EXPECT_EQ(out.data.coinsAmountBigIntegerObservedValue->value, 0);
    EXPECT_TRUE(out.data.weaponShardStates->empty());
    EXPECT_EQ(out.data.weaponShardMigrationVersion, 3);
}

TEST(SaveFileFormat, AnotherRootTypeIsReportedNotFailed) {
    // A stream whose root is a shard record: readable, but not the save record.
    NrbfBytes b;
    b.Header(1).Library(2, kGame);
    b.U8(5).I32(1).Str("ShardState").I32(3).Str("itemId").Str("unlocked").Str("collectedShards");
    b.U8(1).U8(0).U8(7).U8(1).U8(1).I32(2);
    b.U8(10).U8(1).U8(10).End();
    // Decode returns true for this stream, and only rootIsPersistentData tells the difference. A
    // caller that checked the return value alone would take a record with null parts for the
    // player's save.
    const SaveFileFormat::Decoded out = DecodeOk(b.str());
    EXPECT_FALSE(out.rootIsPersistentData);
    EXPECT_EQ(out.data.coinsAmountBigIntegerObservedValue, nullptr);
}

TEST(SaveFileFormat, ImpossibleContentsAreErrors) {
    struct Case {
        const char* name;
        std::string bytes;
        // Text that the error must contain, so that a case cannot pass by failing for some other
        // reason.
        const char* fragment;
    };
    std::vector<Case> cases;
    {
        NrbfBytes b = PersistentDataRecord(false, 0);
        b.I32(0).U8(9).I32(7);  // _sign 0 with words: not a layout the integer can have
        // The word array referenced just before takes id 7, which moves the items array to 8.
        ListRecord(b, 8, 0, 0);
        b.U8(15).I32(7).I32(1).U8(15).U32(5);
        ItemsArrayHeader(b, 8, 0);
        cases.push_back({"non-canonical integer", b.End().str(), "coin balance"});
    }
    {
        NrbfBytes b = PersistentDataRecord(false, 0);
        b.I32(0).U8(10);
        ListRecord(b, 7, 3, 0);  // three records in an array of none
        ItemsArrayHeader(b, 7, 0);
        cases.push_back({"size beyond the items", b.End().str(), "holds 3 of 0"});
    }
    {
        NrbfBytes b = PersistentDataRecord(false, 0);
        b.I32(0).U8(10);
        ListRecord(b, 7, 0, 0);
        b.U8(17).I32(7).I32(0);  // _items as a string array
        cases.push_back({"items of the wrong type", b.End().str(), "which is not a class"});
    }
    {
        NrbfBytes b = PersistentDataRecord(false, 0);
        b.I32(0).U8(10);
        // Repeats the layout of ListRecord by hand, because that helper always writes a reference
        // for _items and this case needs a null there.
        b.U8(4).I32(4).Str(kList).I32(3).Str("_items").Str("_size").Str("_version").U8(4).U8(0).U8(0);
        b.Str("ShardState[]").I32(2).U8(8).U8(8).U8(10).I32(0).I32(0);
        cases.push_back({"list without items", b.End().str(), "no items array"});
    }
    cases.push_back({"garbage", std::string("not a save file at all"), "header"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveFileFormat::Decoded out;
        std::string error;
        EXPECT_FALSE(SaveFileFormat::Decode(c.bytes, out, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST(SaveFileFormat, EveryTruncationOfASaveFileFails) {
    PersistentData d = Fresh();
    // A balance with words and a shard with both id and flags put every optional part in the file,
    // so the cuts also fall inside the word array, the string and the flag array.
    d.coinsAmountBigIntegerObservedValue->value = BigInteger::Pow(2, 40);
    auto s = std::make_shared<ShardState>();
    s->itemId = "bow";
    s->collectedShards = std::vector<bool>{true, false};
    d.weaponShardStates->Add(s);
    const std::string bytes = SaveFileFormat::Encode(d);
    // n goes from 0 to one less than the full size, which covers the empty input as well as a file
    // that lacks only its last byte.
    for (size_t n = 0; n < bytes.size(); ++n) {
        SaveFileFormat::Decoded out;
        std::string error;
        EXPECT_FALSE(SaveFileFormat::Decode(std::string_view(bytes).substr(0, n), out, error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
}

TEST(SaveFileFormat, LoadingRaisesNoChangeNotification) {
    PersistentData d = Fresh();
    d.coinsAmountBigIntegerObservedValue->value = 42;
    const std::string bytes = SaveFileFormat::Encode(d);
    int calls = 0;
    // The event belongs to the type and not to one holder, so this subscription can hear the
    // holder that Decode creates. It starts after the assignment of 42 above, which is therefore
    // not counted.
    Subscription sub = ObservedValue<BigInteger>::onValueChanged.Subscribe(
        [&](ObservedValue<BigInteger>*, const BigInteger&, const BigInteger&) { ++calls; });
    EXPECT_EQ(DecodeOk(bytes).data.coinsAmountBigIntegerObservedValue->value, 42);
    EXPECT_EQ(calls, 0);
}
