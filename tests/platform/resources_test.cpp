// Resources and templates: shared instances, name order, nested templates with overrides, references,
// and errors that name the file and the JSON path.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/test_support.h"

using namespace platform;

// Checks how JSON under a resource root becomes templates and assets, and how bad data is
// reported. A small asset class and a small component give the data something to fill; their
// Fields tables tie JSON keys to members. The first fixture reads prepared data, while the scratch
// fixture writes its own files into a temporary root and clears the cache between attempts, since
// root and cache are static state shared through Resources. Most refusals are looked for along two
// routes, the throwing load and the collecting Check, and some in ValidateAllData too. The last
// two tests go below files, to the JSON parser and the number codecs.
enum class ItemKind { Light, Heavy };
// Data files write a kind by these names; another one, such as "Huge", is reported at /kind.
CONVOY_ENUM_NAMES(ItemKind, "Light", "Heavy");

namespace {

// An asset is one shared object per path, so tests compare TestItem pointers to prove sharing. In
// JSON its class stands under "$type", while a component's stands under "type".
class TestItem : public DataAsset {
 public:
  int price = 0;
  ItemKind kind = ItemKind::Light;
  Color tint = Color::White();
  Prefab<> model;
  // Written in JSON as another asset's path and loaded along with this one. That makes loading
  // recursive, which the tests for long chains and rings rely on.
  TestItem* next = nullptr;
  // A key with no entry here is an error rather than being ignored: Bad/Asset's "extra" is
  // reported as an unknown field.
  static void Fields(FieldTable& t) {
    t.Add("price", &TestItem::price);
    t.Add("kind", &TestItem::kind);
    t.Add("tint", &TestItem::tint);
    t.Add("model", &TestItem::model);
    t.Add("next", &TestItem::next);
  }
};
CONVOY_ASSET(TestItem);

class TestHolder : public Component {
 public:
  float speed = 1;
  // Points at a holder inside the same instance, so each clone must end up with its own target.
  // The item below is the opposite: the one cached asset, whichever clone asks.
  Ref<TestHolder> target;
  TestItem* item = nullptr;
  static void Fields(FieldTable& t) {
    t.Add("speed", &TestHolder::speed);
    t.Add("target", &TestHolder::target);
    t.Add("item", &TestHolder::item);
  }
};
CONVOY_COMPONENT(TestHolder);

class ResourcesTest : public testing_support::EngineTest {};

// True only if a single message holds both texts. A path in one error and the reason in another do
// not count, which ties each reason to its place.
bool Mentions(const std::vector<std::string>& errors, const std::string& a, const std::string& b) {
  return std::any_of(errors.begin(), errors.end(),
                     [&](const std::string& e) { return e.find(a) != std::string::npos && e.find(b) != std::string::npos; });
}

TEST_F(ResourcesTest, OneSharedInstancePerPathAndLoadAllInNameOrder) {
  TestItem* a = Resources::Load<TestItem>("Items/Zeta");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, Resources::Load<TestItem>("Items/Zeta"));
  // This writes to the cached asset itself, so the 99 shows up again through LoadAll below.
  a->price = 99;  // a change through one holder is seen by every other
  auto all = Resources::LoadAll<TestItem>("Items");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->name(), "Alpha");
  EXPECT_EQ(all[1]->name(), "Mid");
  EXPECT_EQ(all[2], a);
  EXPECT_EQ(all[2]->price, 99);
  EXPECT_EQ(a->kind, ItemKind::Heavy);
  // Alpha is expected as a byte over 255: 128 / 255 is about 0.502, not exactly one half, hence
  // the tight tolerance.
  EXPECT_NEAR(a->tint.a, 128 / 255.f, 1e-6);
  // A path naming one asset gives that one.
  auto one = Resources::LoadAll<TestItem>("Items/Mid");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], all[1]);
  EXPECT_EQ(Resources::LoadTemplate("Nested/Unit"), Resources::LoadTemplate("Nested/Unit"));
  EXPECT_EQ(all[0]->model.Get(), Resources::LoadTemplate("Nested/Unit"));
}

TEST_F(ResourcesTest, NestedTemplatesWithOverridesAndReferences) {
  GameObject* squad = Instantiate(*Resources::RequireTemplate("Nested/Squad"));
  Transform* leader_gun = squad->transform()->Find("Leader/Body/Gun");
  Transform* second_gun = squad->transform()->Find("Second/Body/Gun");
  ASSERT_TRUE(leader_gun && second_gun);
  // Both units contain the same path Body/Gun, yet the speeds are 9 and 7. An override applied to
  // the shared template instead of to one nested use would make them equal.
  EXPECT_FLOAT_EQ(leader_gun->gameObject()->GetComponent<TestHolder>()->speed, 9.f);
  EXPECT_FLOAT_EQ(second_gun->gameObject()->GetComponent<TestHolder>()->speed, 7.f);
  // Body is switched off here although the gun below it was found above, so Find has to walk
  // through inactive objects.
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
  // Had the reference been copied as a plain pointer from the first squad or the template, both
  // squads would aim at one holder.
  EXPECT_NE(other->GetComponent<TestHolder>()->target.Get(), root_holder->target.Get());
  EXPECT_FLOAT_EQ(other->transform()->Position().x, 5.f);
}

TEST_F(ResourcesTest, TemplateErrorsNameTheFileAndTheJsonPath) {
  // The same bad file through three entries: Require throws, Load gives null, and Check returns
  // the messages. Check goes on after the first error, so one call yields problems from two
  // components and a child.
  EXPECT_THROW(Resources::RequireTemplate("Bad/Fields"), DataError);
  EXPECT_EQ(Resources::LoadTemplate("Bad/Fields"), nullptr);
  const auto errors = Resources::Check("Bad/Fields");
  EXPECT_TRUE(Mentions(errors, "Bad/Fields.json: /components/0/speed", "expected a number"));
  EXPECT_TRUE(Mentions(errors, "/components/0/colour", "unknown field"));
  EXPECT_TRUE(Mentions(errors, "/components/1/type", "NoSuchComponent"));
  EXPECT_TRUE(Mentions(errors, "/children/0/components/0/target", "no object \"Nowhere\""));
  EXPECT_TRUE(Mentions(errors, "/children/0/components/0/item", "Items/Missing"));
  EXPECT_TRUE(Mentions(Resources::Check("Bad/Cycle"), "Bad/Cycle.json", "contains itself"));
  EXPECT_TRUE(Mentions(Resources::Check("Bad/Truncated"), "Bad/Truncated.json", "invalid JSON"));
  const auto asset = Resources::Check("Bad/Asset");
  EXPECT_TRUE(Mentions(asset, "Bad/Asset.json: /price", "integer"));
  EXPECT_TRUE(Mentions(asset, "/kind", "Huge"));
  EXPECT_TRUE(Mentions(asset, "/extra", "unknown field"));
  EXPECT_EQ(Resources::Load<TestItem>("Bad/Asset"), nullptr);
  EXPECT_THROW(Resources::Require<TestItem>("Items/Missing"), DataError);
}

TEST_F(ResourcesTest, PathsOutsideTheResourceFolderAreRefused) {
  // Paths are refused by their spelling, not by where they lead: "Items/../Items/Zeta" would
  // resolve to an asset that loads well under its plain name.
  for (const char* p : {"../secret", "/etc/passwd", "Items/../Items/Zeta", "Items\\Zeta", "", "Items//Zeta"}) {
    EXPECT_FALSE(Resources::IsValidPath(p)) << p;
    EXPECT_EQ(Resources::Load<TestItem>(p), nullptr) << p;
  }
}

TEST_F(ResourcesTest, ValidatorReportsEveryBadFile) {
  const auto errors = ValidateAllData();
  for (const char* f : {"Bad/Fields.json", "Bad/Cycle.json", "Bad/Truncated.json", "Bad/Asset.json"})
    EXPECT_TRUE(Mentions(errors, f, "")) << f;
  // Good files must stay out of the list, or a validator that complained about everything would
  // pass.
  EXPECT_FALSE(Mentions(errors, "Items/Zeta.json", ""));
  EXPECT_FALSE(Mentions(errors, "Nested/Squad.json", ""));
}

// ---- data made to break the loader: too deep, too big, not a file ----------------------------------

namespace fs = std::filesystem;

// A resource folder of the test's own making.
class ScratchResourcesTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folders; the
    // removal below clears what an earlier run with the same id left behind.
    root_ = fs::temp_directory_path() / ("convoy-scratch-resources-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The root is set before the engine exists, so nothing the engine loads can come from the
    // previous root.
    Resources::SetRoot(root_.string());
    engine_ = std::make_unique<Engine>();
  }
  void TearDown() override {
    // Takes SetUp apart in reverse: the engine goes first, while its root is still in place. The
    // root is static and outlives the fixture, so without the reset later tests would look in a
    // deleted folder.
    engine_.reset();
    Resources::SetRoot(std::string(CONVOY_DEFAULT_DATA_DIR) + "/Resources");
    fs::remove_all(root_);
  }
  void Write(const std::string& path, const std::string& text) {
    const fs::path file = root_ / (path + ".json");
    fs::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a loader opens the file.
    std::ofstream(file) << text;
  }
  // A template per link, each holding `copies` instances of the next one (as children, or as its
  // root when `copies` is 0); the last is a plain object.
  void Chain(const std::string& prefix, int n, int copies) {
    // Chain("C/T", 3, 2) writes T0 and T1, each with two children made from the next, and T2 as
    // {"name": "L2"}: 1 + 2 + 4 = 7 objects from three files. The last link names no successor, so
    // a long chain fails for its length and not for a missing file.
    for (int i = 0; i < n; ++i) {
      const std::string next = "\"template\": \"" + prefix + std::to_string(i + 1) + "\"";
      std::string text = "{\"name\": \"L" + std::to_string(i) + "\"}";
      if (i + 1 < n && copies == 0) text = "{" + next + "}";
      if (i + 1 < n && copies > 0) {
        std::string children;
        for (int c = 0; c < copies; ++c) children += std::string(c ? ", " : "") + "{" + next + "}";
        text = "{\"children\": [" + children + "]}";
      }
      Write(prefix + std::to_string(i), text);
    }
  }
  // Plain objects nested `levels` deep, the innermost one being `inner`.
  static std::string Nest(int levels, const std::string& inner) {
    // Built with loops, so 300,000 levels cost no stack here. Nest(2, "{}") gives {"children":
    // [{"children": [{}]}]}, which is three levels of objects: the inner one counts too.
    std::string s;
    for (int i = 0; i < levels; ++i) s += "{\"children\": [";
    s += inner;
    for (int i = 0; i < levels; ++i) s += "]}";
    return s;
  }
  static std::string Brackets(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
  // Gives the message of a DataError, or an empty string when the load succeeds. Any other
  // exception passes through and fails the test.
  static std::string ErrorOf(const std::function<void()>& load) {
    try {
      load();
    } catch (const DataError& e) {
      return e.what();
    }
    return "";
  }

  fs::path root_;
  std::unique_ptr<Engine> engine_;
};

// Each is refused with its file and JSON path, by the loader and by the validator, and nothing
// crashes, hangs or fills the memory on the way.
TEST_F(ScratchResourcesTest, DataPastTheLoadersLimitsIsRefusedWithItsFileAndPlace) {
  struct Case {
    const char* name;
    std::function<void(ScratchResourcesTest&)> write;
    std::string load;  // a template, or an asset when it starts with "Items/"
    // Each text must appear: within the one thrown message for the load, and in some message of
    // the list for Check.
    std::vector<std::string> says;
  };
  // Has to outlive the cases, because the first one captures it by reference and writes it only
  // when the loop runs.
  const std::string deep_field = Brackets(300000);
  // Cases are shaped to meet one limit at a time. Forty links of two copies stay under 64 nested
  // templates but would unfold to 2^40 - 1 objects, so the object count must stop them. Inner and
  // Outer are each shallow enough alone, 32 and 33 levels, and only pass 64 when joined.
  const std::vector<Case> cases = {
      {"a field 300,000 deep",
       [&](ScratchResourcesTest& t) { t.Write("T", "{\"components\": [{\"type\": \"TestHolder\", \"speed\": " + deep_field + "}]}"); },
       "T", {"T.json: /components/0/speed/0/0/0/", "nested more than 256 levels deep"}},
      {"objects 300,000 deep", [](ScratchResourcesTest& t) { t.Write("T", Nest(300000, "{}")); }, "T",
       {"T.json: /children/0/children/0/", "nested more than 256 levels deep"}},
      {"a number past a double", [](ScratchResourcesTest& t) { t.Write("Items/Big", "{\"$type\": \"TestItem\", \"price\": 1e309}"); },
       "Items/Big", {"Items/Big.json: /price: the number 1e309 is too large"}},
      {"a chain of 8,000 templates", [](ScratchResourcesTest& t) { t.Chain("C/T", 8000, 1); }, "C/T0",
       {"C/T0.json: /children/0/template: template \"C/T1\" failed to load: ",
        "C/T63.json: /children/0/template: \"C/T64\" would be the 65th template or asset loaded inside one another", "at most 64"}},
      {"a chain of 8,000 roots", [](ScratchResourcesTest& t) { t.Chain("C/T", 8000, 0); }, "C/T0",
       {"C/T0.json: /template: template \"C/T1\" failed to load: ", "C/T63.json: /template: \"C/T64\" would be the 65th"}},
      {"two copies of the next, 40 times", [](ScratchResourcesTest& t) { t.Chain("C/T", 40, 2); }, "C/T0",
       {"C/T0.json: /children/0/template", "more than 100000 objects in one template"}},
      {"objects 65 deep across two templates",
       [](ScratchResourcesTest& t) {
         t.Write("Inner", Nest(31, "{}"));                          // 32 levels
         t.Write("Outer", Nest(33, "{\"template\": \"Inner\"}"));  // 33 above them
       },
       "Outer", {"Outer.json: /children/0/", "/template: objects nested more than 64 deep with those of \"Inner\""}},
      {"a chain of 8,000 assets",
       [](ScratchResourcesTest& t) {
         for (int i = 0; i < 8000; ++i)
           t.Write("Items/A" + std::to_string(i), "{\"$type\": \"TestItem\", \"next\": \"Items/A" + std::to_string(i + 1) + "\"}");
         t.Write("Items/A8000", "{\"$type\": \"TestItem\"}");
       },
       "Items/A0", {"Items/A0.json: /next: asset \"Items/A1\" failed to load: ", "\"Items/A64\" would be the 65th"}},
      {"assets in a ring",
       [](ScratchResourcesTest& t) {
         // Loading starts at Ring0, which pulls in Ring1, and only there does the path lead back.
         // The error therefore names Ring1.json although Ring0 was asked for.
         t.Write("Items/Ring0", "{\"$type\": \"TestItem\", \"next\": \"Items/Ring1\"}");
         t.Write("Items/Ring1", "{\"$type\": \"TestItem\", \"next\": \"Items/Ring0\"}");
       },
       "Items/Ring0", {"Items/Ring1.json: /next: asset \"Items/Ring0\" refers back to itself"}},
      {"a folder for a file", [](ScratchResourcesTest& t) { fs::create_directories(t.root_ / "Dir.json"); }, "Dir",
       {"Dir.json: is a folder, not a data file"}},
      {"a named pipe for a file", [](ScratchResourcesTest& t) { ASSERT_EQ(::mkfifo((t.root_ / "Pipe.json").c_str(), 0600), 0); },
       "Pipe", {"Pipe.json: is a named pipe, not a data file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases reuse names such as T and C/T0, so files from the case before would otherwise be
    // loaded or reported in this one.
    fs::remove_all(root_);
    fs::create_directories(root_);
    Resources::ClearCache();
    c.write(*this);
    // A prefix test: rfind from position 0 can match only at the very start.
    const bool asset = c.load.rfind("Items/", 0) == 0;
    const std::string loaded = ErrorOf([&] {
      if (asset)
        Resources::Require<TestItem>(c.load);
      else
        Resources::RequireTemplate(c.load);
    });
    for (const auto& s : c.says) EXPECT_NE(loaded.find(s), std::string::npos) << "wanted: " << s << "\n" << loaded.substr(0, 2000);
    // Cleared so that Check reads the files afresh instead of meeting what the load above left in
    // the cache; the same goes for the validator below.
    Resources::ClearCache();
    const auto checked = Resources::Check(c.load);
    for (const auto& s : c.says) EXPECT_TRUE(Mentions(checked, s, "")) << "wanted: " << s;
    Resources::ClearCache();
    EXPECT_TRUE(Mentions(ValidateAllData(), Resources::FileOf(c.load), "")) << "the validator passes " << c.load;
  }
}

// Just inside every limit the data loads and builds.
TEST_F(ScratchResourcesTest, DataJustInsideTheLimitsLoads) {
  // The brackets sit inside the outer object, the components array and the component object, so 3
  // + 253 = 256 levels, exactly the limit. The "$comment" key is accepted although TestHolder has
  // no such field.
  Write("Field", "{\"components\": [{\"type\": \"TestHolder\", \"speed\": 2.5, \"$comment\": " + Brackets(253) + "}]}");
  Chain("C/T", 64, 1);  // 64 templates inside one another, 64 levels of objects
  Chain("R/T", 64, 0);
  // 2^16 - 1 objects, under the 100,000 allowed; a seventeenth link would give 131,071 and be
  // refused.
  Chain("D/T", 16, 2);  // 65,535 objects
  Write("Inner", Nest(31, "{}"));
  Write("Outer", Nest(32, "{\"template\": \"Inner\"}"));  // 64 levels in all
  for (int i = 0; i < 64; ++i)
    Write("Items/A" + std::to_string(i), "{\"$type\": \"TestItem\"" + (i < 63 ? ", \"next\": \"Items/A" + std::to_string(i + 1) + "\"" : std::string()) + "}");
  for (const char* path : {"Field", "C/T0", "R/T0", "D/T0", "Outer"}) {
    SCOPED_TRACE(path);
    // Instantiating inside the guarded call covers building the objects as well as reading them.
    EXPECT_EQ(ErrorOf([&] { Instantiate(*Resources::RequireTemplate(path)); }), "");
  }
  EXPECT_EQ(Resources::LoadTemplate("C/T0")->root().children.size(), 1u);
  const TestItem* a = Resources::Load<TestItem>("Items/A0");
  int links = 0;
  // Ends at A63, which has no next. A failed load gives null and so 0 links, not a crash.
  for (; a; a = a->next) ++links;
  EXPECT_EQ(links, 64);
  Resources::ClearCache();
  const auto errors = ValidateAllData();  // the game's own checks miss their data here
  for (const char* file : {"Field.json", "/C/", "/R/", "/D/", "Inner.json", "Outer.json", "Items/"})
    EXPECT_FALSE(Mentions(errors, root_.string(), file)) << file;
}

// The JSON reader refuses, with the JSON path, nesting past the limit (before it goes deeper) and
// numbers no double holds; it reads everything else as the standard parser does.
TEST(ParseJson, NestingAndNumbersPastTheLimitsAreRefusedWithTheirPath) {
  struct Case {
    std::string text;
    std::string error;  // empty: parsed
  };
  const std::vector<Case> cases = {
      {ScratchResourcesTest::Brackets(256), ""},
      {ScratchResourcesTest::Brackets(257), "f.json: /0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0"},
      {ScratchResourcesTest::Brackets(257), "/0: nested more than 256 levels deep"},
      {std::string(1000000, '['), "nested more than 256 levels deep"},
      {"[1, {\"a\": [2, {\"b\": 1e309}]}]", "f.json: /1/a/1/b: the number 1e309 is too large"},
      {"{\"x\": -1e400}", "f.json: /x: the number -1e400 is too large"},
      {"1e309", "f.json: /: the number 1e309 is too large"},
      {"{\"a\": [1, 2", "f.json: invalid JSON: "},
      {"{\"a\": 1, \"a\": 2, \"b\": [true, null, \"s\", 1.5, -3, 18446744073709551615]}", ""},
  };
  // The trace is cut to 80 characters because one text is a million brackets long.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    std::string error;
    json j;
    try {
      j = Resources::ParseJson(c.text, "f.json");
    } catch (const DataError& e) {
      error = e.what();
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      // Short texts must also equal the library's own result, which covers the repeated key and
      // the largest unsigned 64-bit number. The 256 brackets make 512 characters and are checked
      // only for parsing.
      if (c.text.size() < 200) {
        EXPECT_EQ(j, json::parse(c.text));
      }
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error.substr(0, 600);
    }
  }
}

}  // namespace

// A number a field cannot hold is refused with its value, never wrapped, cut or cast out of range.
TEST(FieldNumbers, ValuesOutsideTheFieldsRangeAreRefused) {
  // One number is read into three field types, each with its own verdict. A whole value written as
  // 12.0 fits the integers but 12.5 does not, and 2^64 - 1 fits a float, which may round but not
  // overflow.
  struct Case {
    const char* json;
    bool int_ok, uint8_ok, float_ok;
  };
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
    LoadContext ctx("numbers.json", &errors);
    // Start values that no case contains, so an untouched field can be told from one that was
    // written.
    int i = -99;
    uint8_t u = 99;
    float f = -99;
    FieldCodec<int>::Read(j, i, ctx);
    EXPECT_EQ(errors.empty(), c.int_ok) << (errors.empty() ? "" : errors[0]);
    if (!c.int_ok) {
      EXPECT_EQ(i, -99) << "a refused value leaves the field as it was";
    }
    // The context keeps a pointer to this list, so it is emptied in place before each read;
    // otherwise an int's error would count against the next type.
    errors.clear();
    FieldCodec<uint8_t>::Read(j, u, ctx);
    EXPECT_EQ(errors.empty(), c.uint8_ok);
    errors.clear();
    FieldCodec<float>::Read(j, f, ctx);
    EXPECT_EQ(errors.empty(), c.float_ok);
    if (!c.float_ok) {
      ASSERT_FALSE(errors.empty());
      // Only 2e60 and -1e39 get here, both beyond a float's largest magnitude of about 3.4e38,
      // though a double holds them.
      EXPECT_NE(errors[0].find("too large"), std::string::npos) << errors[0];
    }
  }
}
