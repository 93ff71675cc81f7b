// Resources and templates: shared instances, name order, nested templates with overrides, references,
// and errors that name the file and the JSON path.
#include <algorithm>

#include "platform/test_support.h"

using namespace platform;

// Checks how JSON files become assets, components and templates, over fixture files under the root
// that EngineTest sets. TestItem and TestHolder list their fields in Fields and are registered by
// macro, so files can name and fill them. The engine tests load through Resources and then compare
// pointers for sharing, read cloned objects for overrides and references, or search the error
// lists with Mentions. The last test needs no engine: it hands parsed numbers straight to
// FieldCodec with a LoadContext that collects errors.
enum class ItemKind { Light, Heavy };
CONVOY_ENUM_NAMES(ItemKind, "Light", "Heavy");

namespace {

class TestItem : public DataAsset {
 public:
  int price = 0;
  ItemKind kind = ItemKind::Light;
  Color tint = Color::White();
  Prefab<> model;
  // The string is both the JSON key and the path segment in errors, so price is reported as
  // "/price". A key that is absent here, such as "extra", comes back as an unknown field.
  static void Fields(FieldTable& t) {
    t.Add("price", &TestItem::price);
    t.Add("kind", &TestItem::kind);
    t.Add("tint", &TestItem::tint);
    t.Add("model", &TestItem::model);
  }
};
CONVOY_ASSET(TestItem);

class TestHolder : public Component {
 public:
  // The default differs from the 9 and 7 that the squad test expects, so that test cannot pass on
  // a value that was never read.
  float speed = 1;
  Ref<TestHolder> target;
  // Points at the shared instance that Resources::Load returns for the same path, which lets a
  // test compare addresses. The holder does not free it.
  TestItem* item = nullptr;
  static void Fields(FieldTable& t) {
    t.Add("speed", &TestHolder::speed);
    t.Add("target", &TestHolder::target);
    t.Add("item", &TestHolder::item);
  }
};
CONVOY_COMPONENT(TestHolder);

class ResourcesTest : public testing_support::EngineTest {};

// Both texts must occur in the same entry. A path in one error and the reason in another do not
// count, so a match ties the reason to its place.
bool Mentions(const std::vector<std::string>& errors, const std::string& a, const std::string& b) {
  return std::any_of(errors.begin(), errors.end(),
                     [&](const std::string& e) { return e.find(a) != std::string::npos && e.find(b) != std::string::npos; });
}

TEST_F(ResourcesTest, OneSharedInstancePerPathAndLoadAllInNameOrder) {
  TestItem* a = Resources::Load<TestItem>("Items/Zeta");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, Resources::Load<TestItem>("Items/Zeta"));
  a->price = 99;  // a change through one holder is seen by every other
  auto all = Resources::LoadAll<TestItem>("Items");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->name(), "Alpha");
  EXPECT_EQ(all[1]->name(), "Mid");
  // Zeta sorts last and is the very object loaded above, so the price of 99 set on it shows up
  // here as well.
  EXPECT_EQ(all[2], a);
  EXPECT_EQ(all[2]->price, 99);
  EXPECT_EQ(a->kind, ItemKind::Heavy);
  EXPECT_NEAR(a->tint.a, 128 / 255.f, 1e-6);
  // A path naming one asset gives that one.
  auto one = Resources::LoadAll<TestItem>("Items/Mid");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], all[1]);
  EXPECT_EQ(Resources::LoadTemplate("Nested/Unit"), Resources::LoadTemplate("Nested/Unit"));
  EXPECT_EQ(all[0]->model.Get(), Resources::LoadTemplate("Nested/Unit"));
}

TEST_F(ResourcesTest, NestedTemplatesWithOverridesAndReferences) {
  // RequireTemplate throws DataError for a template with errors, where LoadTemplate returns null,
  // so the result can be dereferenced without a check.
  GameObject* squad = Instantiate(*Resources::RequireTemplate("Nested/Squad"));
  Transform* leader_gun = squad->transform()->Find("Leader/Body/Gun");
  Transform* second_gun = squad->transform()->Find("Second/Body/Gun");
  ASSERT_TRUE(leader_gun && second_gun);
  // The two guns have the same path inside their units but hold 9 and 7, so a value meant for one
  // instance must not leak into the other.
  EXPECT_FLOAT_EQ(leader_gun->gameObject()->GetComponent<TestHolder>()->speed, 9.f);
  EXPECT_FLOAT_EQ(second_gun->gameObject()->GetComponent<TestHolder>()->speed, 7.f);
  // Body is inactive, yet Find reached the gun beneath it, so the search must not skip inactive
  // objects.
  EXPECT_FALSE(squad->transform()->Find("Leader/Body")->gameObject()->activeSelf());
  EXPECT_FLOAT_EQ(squad->transform()->Find("Leader")->Position().x, 1.f);
  // The squad root refers into the leader; each instanced unit refers to its own gun.
  auto* root_holder = squad->GetComponent<TestHolder>();
  EXPECT_EQ(root_holder->target.Get(), leader_gun->gameObject()->GetComponent<TestHolder>());
  EXPECT_EQ(root_holder->item, Resources::Load<TestItem>("Items/Zeta"));
  auto* second_root = squad->transform()->Find("Second")->gameObject()->GetComponent<TestHolder>();
  EXPECT_EQ(second_root->target.Get(), second_gun->gameObject()->GetComponent<TestHolder>());
  // Clones are independent.
  GameObject* other = Instantiate(*Resources::RequireTemplate("Nested/Squad"), Vec3(5, 0, 0));
  // Equal pointers here would mean that the second clone still refers into the first one, or that
  // both refer into the template.
  EXPECT_NE(other->GetComponent<TestHolder>()->target.Get(), root_holder->target.Get());
  EXPECT_FLOAT_EQ(other->transform()->Position().x, 5.f);
}

TEST_F(ResourcesTest, TemplateErrorsNameTheFileAndTheJsonPath) {
  EXPECT_THROW(Resources::RequireTemplate("Bad/Fields"), DataError);
  EXPECT_EQ(Resources::LoadTemplate("Bad/Fields"), nullptr);
  // Check returns the problems as a list instead of throwing. The next five expectations read one
  // list, so reading has to go on past the first error and down into the children.
  const auto errors = Resources::Check("Bad/Fields");
  EXPECT_TRUE(Mentions(errors, "Bad/Fields.json: /components/0/speed", "expected a number"));
  EXPECT_TRUE(Mentions(errors, "/components/0/colour", "unknown field"));
  EXPECT_TRUE(Mentions(errors, "/components/1/type", "NoSuchComponent"));
  EXPECT_TRUE(Mentions(errors, "/children/0/components/0/target", "no object \"Nowhere\""));
  EXPECT_TRUE(Mentions(errors, "/children/0/components/0/item", "Items/Missing"));
  EXPECT_TRUE(Mentions(Resources::Check("Bad/Cycle"), "Bad/Cycle.json", "contains itself"));
  // Text that does not parse has no JSON path to point at, so the file name and the reason are
  // what is checked.
  EXPECT_TRUE(Mentions(Resources::Check("Bad/Truncated"), "Bad/Truncated.json", "invalid JSON"));
  const auto asset = Resources::Check("Bad/Asset");
  EXPECT_TRUE(Mentions(asset, "Bad/Asset.json: /price", "integer"));
  EXPECT_TRUE(Mentions(asset, "/kind", "Huge"));
  EXPECT_TRUE(Mentions(asset, "/extra", "unknown field"));
  EXPECT_EQ(Resources::Load<TestItem>("Bad/Asset"), nullptr);
  EXPECT_THROW(Resources::Require<TestItem>("Items/Missing"), DataError);
}

TEST_F(ResourcesTest, PathsOutsideTheResourceFolderAreRefused) {
  // "Items/../Items/Zeta" would lead back to an asset that exists, and it is still refused: the
  // rule looks at how the path is written, not at where it ends up.
  for (const char* p : {"../secret", "/etc/passwd", "Items/../Items/Zeta", "Items\\Zeta", "", "Items//Zeta"}) {
    EXPECT_FALSE(Resources::IsValidPath(p)) << p;
    EXPECT_EQ(Resources::Load<TestItem>(p), nullptr) << p;
  }
}

TEST_F(ResourcesTest, ValidatorReportsEveryBadFile) {
  const auto errors = ValidateAllData();
  for (const char* f : {"Bad/Fields.json", "Bad/Cycle.json", "Bad/Truncated.json", "Bad/Asset.json"})
    EXPECT_TRUE(Mentions(errors, f, "")) << f;
  // Good fixtures must stay out of the list; otherwise a validator that complained about
  // everything would pass.
  EXPECT_FALSE(Mentions(errors, "Items/Zeta.json", ""));
  EXPECT_FALSE(Mentions(errors, "Nested/Squad.json", ""));
}

}  // namespace

// A number a field cannot hold is refused with its value, never wrapped, cut or cast out of range.
TEST(FieldNumbers, ValuesOutsideTheFieldsRangeAreRefused) {
  struct Case {
    const char* json;
    bool int_ok, uint8_ok, float_ok;
  };
  // The pairs sit on the edges of the types: 2147483647 is the largest int and the next number is
  // refused, while 256 is one past uint8_t and would wrap to 0. 12.0 has no fraction, so integers
  // take it, but 12.5 is refused. A float ends near 3.4e38, so -1e39 does not fit.
  const Case cases[] = {
      {"7", true, true, true},
      {"-3", true, false, true},
      {"2147483647", true, false, true},
      {"2147483648", false, false, true},
      {"1099511627776", false, false, true},       // 2^40
      {"18446744073709551615", false, false, true}, // as unsigned JSON
      {"256", true, false, true},
      {"12.0", true, true, true},
      {"12.5", false, false, true},
      {"2e60", false, false, false},
      {"-1e39", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const json j = json::parse(c.json);
    std::vector<std::string> errors;
    // The context writes into this vector through the pointer, so the list is cleared between
    // reads to keep one type's refusal from counting against the next.
    LoadContext ctx("numbers.json", &errors);
    // No case holds -99, so finding it afterwards proves that a refused read wrote nothing.
    int i = -99;
    uint8_t u = 99;
    float f = -99;
    FieldCodec<int>::Read(j, i, ctx);
    EXPECT_EQ(errors.empty(), c.int_ok) << (errors.empty() ? "" : errors[0]);
    if (!c.int_ok) {
      EXPECT_EQ(i, -99) << "a refused value leaves the field as it was";
    }
    errors.clear();
    FieldCodec<uint8_t>::Read(j, u, ctx);
    EXPECT_EQ(errors.empty(), c.uint8_ok);
    errors.clear();
    FieldCodec<float>::Read(j, f, ctx);
    EXPECT_EQ(errors.empty(), c.float_ok);
    if (!c.float_ok) {
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors[0].find("too large"), std::string::npos) << errors[0];
    }
  }
}
