/*
 * Checks the list and name types that components use for their fields, and how they are read from
 * JSON. SharedList keeps one pooled copy of equal lists, while InlineList holds a fixed number of
 * items in itself and moves to bigger storage beyond that. ReadField runs single values through
 * Fields, and the Rack component takes the same types through template loading and instantiation.
 * The tests on memory compare TestAllocations before and after a call, so whatever runs between
 * the two readings counts.
 */
#include "alloc_count.h"
#include "engine_fixture.h"
#include "platform/assets.h"
#include "platform/fields.h"
#include "platform/log.h"
#include "platform/sprites.h"

#include <cmath>
#include <string>
#include <vector>

using nlohmann::json;

namespace {
// Reads one field named "v" from `text` into `value`.
template <class T>
void ReadField(const char* text, T& value) {
    const json object = json::parse(text);
    // The last argument becomes the front of the path in warnings, so a problem with this field is
    // logged under "test.v".
    Fields f(object, nullptr, std::string("test"));
    f("v", value);
}

TEST(SharedListTest, EqualListsShareOneCopyAndDifferentOnesDoNot) {
    const SharedList<int> a{1, 2, 3};
    const SharedList<int> b{1, 2, 3};
    const SharedList<int> c{1, 2};
    const SharedList<int> d{3, 2, 1};
    // Comparing addresses proves the sharing; equal contents alone would also hold for two
    // separate copies.
    EXPECT_EQ(a.data(), b.data()) << "one pooled copy for equal lists";
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    // The same items in another order make a different list.
    EXPECT_FALSE(a == d);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a.back(), 3);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(d.begin(), d.end()), (std::vector<int>{3, 2, 1}));

    const SharedList<int> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_TRUE(none == SharedList<int>(std::vector<int>{})) << "every empty list is the one empty list";
}

TEST(SharedListTest, ListsThatDifferInAnyBitStayApart) {
    // -0 equals 0 as a number, yet a colour built from it may come out differently signed.
    const SharedList<float> zero{0.f};
    const SharedList<float> negative{-0.f};
    ASSERT_EQ(negative.size(), 1u);
    // -0.f == 0.f is true in C++, so a pool that matched its items with == would hand the first
    // list's copy to the second.
    EXPECT_FALSE(zero == negative);
    // EXPECT_EQ would accept either zero, so the sign bit is read instead.
    EXPECT_TRUE(std::signbit(negative[0]));
    EXPECT_FALSE(std::signbit(zero[0]));
}

TEST(SharedListTest, ChangingOneHoldersListLeavesTheOthers) {
    SharedList<Color> mine{Color::White(), Color::Black()};
    const SharedList<Color> theirs = mine;
    // Assigning points mine at another list; the copy that theirs still uses is not written to.
    mine = {Color::Clear()};
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0], Color::Clear());
    ASSERT_EQ(theirs.size(), 2u);
    EXPECT_EQ(theirs[1], Color::Black());
}

TEST(InlineListTest, GrowsPastItsRoomKeepingItsItemsInOrder) {
    InlineList<int, 2> list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 2u);
    // The room is 2, so the third push is the first that has to grow. All earlier items are
    // checked after each push, which ties a lost or misplaced item to the push that caused it.
    for (int i = 0; i < 5; ++i) {
        list.push_back(i * 10);
        ASSERT_EQ(list.size(), static_cast<size_t>(i + 1));
        for (int k = 0; k <= i; ++k) EXPECT_EQ(list[static_cast<size_t>(k)], k * 10) << "after " << i + 1 << " items";
    }
    EXPECT_GE(list.capacity(), 5u);
    // An item of the list itself, pushed as the list moves to a bigger room.
    InlineList<int, 2> full{7, 8};
    // full[0] is a reference into the storage that this push replaces, so its value has to be
    // taken before the old items are moved or released.
    full.push_back(full[0]);
    EXPECT_EQ(std::vector<int>(full.begin(), full.end()), (std::vector<int>{7, 8, 7}));
    full.pop_back();
    EXPECT_EQ(full.back(), 8);
}

TEST(InlineListTest, ResizeFillsNewItemsWithDefaultsInEitherRoom) {
    // The list has room for 3. Going from 1 to 3 stays inside, 2 to 6 moves out during the resize,
    // and 5 to 1 and 4 to 0 start with the items already moved out.
    const struct {
        const char* what;
        size_t from, to;
    } cases[] = {{"inside the room", 1, 3}, {"past the room", 2, 6}, {"shrinking", 5, 1}, {"to nothing", 4, 0}};
    for (const auto& c : cases) {
        InlineList<SpriteName, 3> list;
        for (size_t i = 0; i < c.from; ++i) list.push_back("kept");
        list.resize(c.to);
        ASSERT_EQ(list.size(), c.to) << c.what;
        for (size_t i = 0; i < c.to; ++i) EXPECT_EQ(list[i], i < c.from ? "kept" : "") << c.what << " item " << i;
        // The same through a vector, as the reference.
        std::vector<SpriteName> reference(c.from, SpriteName("kept"));
        reference.resize(c.to);
        EXPECT_TRUE(std::equal(list.begin(), list.end(), reference.begin(), reference.end())) << c.what;
    }
}

TEST(InlineListTest, CopiesAreIndependentOnEitherSideOfTheRoom) {
    // With room for 3, two items still fit after the extra push, while seven never do, so copying,
    // moving and assigning are checked with both kinds of storage.
    for (size_t n : {size_t{2}, size_t{7}}) {
        InlineList<int, 3> a;
        for (size_t i = 0; i < n; ++i) a.push_back(static_cast<int>(i));
        InlineList<int, 3> b = a;
        EXPECT_TRUE(a == b) << n;
        b[0] = 99;
        b.push_back(5);
        // b was changed at the front and made longer; a sharing its storage would show the 99
        // here.
        EXPECT_EQ(a[0], 0) << n;
        EXPECT_EQ(a.size(), n);
        InlineList<int, 3> moved = std::move(b);
        EXPECT_EQ(moved[0], 99) << n;
        EXPECT_EQ(moved.size(), n + 1);
        a = moved;
        EXPECT_TRUE(a == moved) << n;
        // Assigning fewer items than a holds must also drop the rest: for n = 7, eight items
        // become two.
        a = std::vector<int>{4, 5};
        EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{4, 5})) << n;
        a = {6};
        EXPECT_EQ(a.size(), 1u);
        EXPECT_EQ(a.front(), 6);
    }
}

// A list read into an inline list, a shared list or a vector comes out the same, bad items
// included (each keeps its default and is logged).
TEST(FieldListsTest, ListFieldsReadAsVectorsDo) {
    // Each row gives the JSON, what the list holds before the read, and whether a warning is due.
    // The third row has six items, more than the inline room of 2, with a bad one in second place.
    const struct {
        const char* text;
        std::vector<float> before;
        bool logged;
    } cases[] = {
        {R"({"v": [1, 2.5, 3]})", {}, false},
        {R"({"v": []})", {4.f}, false},
        {R"({"v": [1, "two", 3, 4, 5, 6]})", {9.f, 8.f}, true},
        {R"({"v": 5})", {7.f, 6.f}, true},
        {R"({"w": [1]})", {7.f}, false},
    };
    for (const auto& c : cases) {
        // The expected result is whatever a plain vector gives for the same input. It is read
        // before the log capture starts, so its warning can't be taken for the inline list's.
        std::vector<float> reference = c.before;
        ReadField(c.text, reference);

        LogCapture log;
        InlineList<float, 2> inlined;
        inlined = c.before;
        ReadField(c.text, inlined);
        EXPECT_TRUE(std::equal(inlined.begin(), inlined.end(), reference.begin(), reference.end())) << c.text;
        // Checked before the shared list is read, for the same reason: the warning must come from
        // the inline list.
        EXPECT_EQ(log.Contains(LogLevel::Warning, "test.v"), c.logged) << c.text;

        SharedList<float> shared(c.before);
        ReadField(c.text, shared);
        EXPECT_EQ(shared.items(), reference) << c.text;
        EXPECT_TRUE(shared == SharedList<float>(reference)) << c.text << ": the pool's copy";
    }
}

TEST(FieldListsTest, APooledNameReadsAStringAndKeepsItsDefaultOtherwise) {
    // Null counts as a wrong type and is logged just like the number 3, while a missing field
    // keeps the default without a warning.
    const struct {
        const char* text;
        const char* expected;
        bool logged;
    } cases[] = {
        {R"({"v": "effects/a_name_longer_than_the_inline_room"})", "effects/a_name_longer_than_the_inline_room", false},
        {R"({"v": ""})", "", false},
        {R"({"v": 3})", "circle", true},
        {R"({"v": null})", "circle", true},
        {R"({})", "circle", false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        SpriteName name = "circle";
        ReadField(c.text, name);
        EXPECT_EQ(name, c.expected) << c.text;
        EXPECT_EQ(log.Contains(LogLevel::Warning, "expected a string"), c.logged) << c.text;
    }
}

// Lists, names and handles of a component made from a template again and again.
class Rack : public Component {
public:
    SharedList<SpriteName> looks{SpriteName()};
    SharedList<Color> tints{Color::White()};
    InlineList<Ref<GameObject>, 4> parts;
    SpriteName sprite = "circle";
    // These keys must match those in the template JSON below; a key that isn't found leaves the
    // field at its default.
    void Inspect(Fields& f) override {
        f("looks", looks);
        f("tints", tints);
        f("parts", parts);
        f("sprite", sprite);
    }
};

class FieldListsAssetsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Assets::ClearCaches();
        // The type name has to be registered before a template that uses "Rack" is instantiated.
        Assets::RegisterComponent<Rack>("Rack");
    }
    void TearDown() override {
        // Cleared while the engine is still up, in the reverse order of SetUp.
        Assets::ClearCaches();
        EngineTest::TearDown();
    }
};

TEST_F(FieldListsAssetsTest, AComponentMadeFromATemplateAgainReadsItsListsWithoutTheHeap) {
    // The names are over 30 characters, too long for the buffer inside a usual std::string, so
    // copying one as a string would show in the allocation count. The three parts fit the inline
    // room of 4, and id 2 appears twice to show that repeated handles are kept.
    const Template* rack = Assets::AddTemplate("test/list_rack", json::parse(R"({"objects": [
      {"id": 1, "name": "Rack", "components": [{"type": "Rack",
        "looks": ["effects/a_look_with_a_long_name_1", "effects/a_look_with_a_long_name_2"],
        "tints": ["#FFFFFF", "#E8D8D8", "#D9C2C2"],
        "parts": [{"ref": 2}, {"ref": 3}, {"ref": 2}],
        "sprite": "effects/a_sprite_with_a_long_name"}]},
      {"id": 2, "name": "Left", "parent": 1}, {"id": 3, "name": "Right", "parent": 1}]})"));
    auto make = [&] { return Assets::Instantiate(*rack, {0.f, 0.f})->GetComponent<Rack>(); };
    Rack* first = make();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->looks.size(), 2u);
    EXPECT_EQ(first->looks[1], "effects/a_look_with_a_long_name_2");
    ASSERT_EQ(first->tints.size(), 3u);
    EXPECT_EQ(first->tints[2], Color::FromHex("#D9C2C2"));
    ASSERT_EQ(first->parts.size(), 3u);
    ASSERT_NE(first->transform().Find("Left"), nullptr);
    // A ref is an id within the template; once instantiated, it must lead to the child made for
    // this very copy.
    EXPECT_EQ(first->parts[0].Get(), &first->transform().Find("Left")->gameObject());
    EXPECT_EQ(first->parts[1]->name, "Right");
    EXPECT_EQ(first->sprite, "effects/a_sprite_with_a_long_name");

    Rack* second = make();
    EXPECT_EQ(second->looks.data(), first->looks.data()) << "the template's looks are one copy";
    EXPECT_NE(second->parts[0].Get(), first->parts[0].Get()) << "each copy's handles name its own parts";
    EXPECT_EQ(second->parts[0]->name, "Left");

    // Made and destroyed a few times more, so the memory of the objects and components is warm.
    for (int i = 0; i < 2; ++i) {
        // The frame after each Destroy lets the object go before the next one is made.
        Destroy(&make()->gameObject());
        Frames(1);
    }
    // Read only after the warm-up, so that the difference covers the third make alone. The first
    // Rack is kept alive because its list address is compared again below.
    const long before = TestAllocations();
    Rack* third = make();
    EXPECT_EQ(TestAllocations() - before, 0) << "lists, names and handles read from the template take no heap";
    EXPECT_EQ(third->looks.data(), first->looks.data());
    EXPECT_EQ(third->parts[2]->name, "Left");
}
}  // namespace

namespace {
// Whether the name pool held `name` already: pooling a name it holds takes no heap.
bool Pooled(const std::string& name) {
    // InternPooledName adds a name the pool lacks, so asking changes the answer: a new name gives
    // false the first time and true from then on. Ask about each name just once.
    const long before = TestAllocations();
    InternPooledName(name);
    return TestAllocations() == before;
}

TEST_F(FieldListsAssetsTest, ATemplatesNamesArePooledAsItLoadsAndLongTextsAreNot) {
    // Names no other test (nor an earlier run of this one) uses, so the pool cannot have them.
    static int run = 0;
    const std::string tail = std::to_string(++run);
    const std::string sprite = "effects/pooled_at_load_sprite_name_" + tail;
    const std::string look = "effects/pooled_at_load_look_name_" + tail;
    const std::string overridden = "effects/pooled_at_load_override_name_" + tail;
    const std::string text = std::string(200, 'x') + tail;
    json file = {{"objects",
                  {{{"id", 1}, {"name", "Rack"},
                    {"components", {{{"type", "Rack"}, {"sprite", sprite}, {"looks", {look}}, {"note", text}}}}},
                   {{"id", 2}, {"template", "test/elsewhere"},
                    {"overrides", {{{"component", "Rack"}, {"values", {{"sprite", overridden}}}}}}}}}};
    // The template is only added, not instantiated, so names found in the pool afterwards must
    // have been put there by loading. Rack's Inspect reads no "note"; that key is there to carry
    // the long text.
    Assets::AddTemplate("test/pooled_names", file);
    EXPECT_TRUE(Pooled(sprite));
    EXPECT_TRUE(Pooled(look)) << "names inside lists too";
    EXPECT_TRUE(Pooled(overridden)) << "and in a nested template's overrides";
    // This also shows that Pooled can answer false, without which the checks above would prove
    // nothing.
    EXPECT_FALSE(Pooled("effects/pooled_at_load_never_named_" + tail)) << "a name never seen is pooled only when asked";
    EXPECT_FALSE(Pooled(text)) << "a long text is left out of the pool";
}
}  // namespace
