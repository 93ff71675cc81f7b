// Lifecycle order, deferred destruction, weak handles and scenes: what every later component relies on.
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Shared by all Recorders, so it shows the order of calls across objects. Tests clear it just
// before the step they want to compare exactly.
std::vector<std::string> g_log;

// Writes "tag.Hook" to g_log for each lifecycle call, which lets a test compare a whole sequence
// at once.
class Recorder : public Component {
 public:
  std::string tag = "r";
  // Lets a template set the tag, so the log can tell its objects apart; objects made in code keep
  // "r".
  static void Fields(FieldTable& t) { t.Add("tag", &Recorder::tag); }
  void Awake() override { g_log.push_back(tag + ".Awake"); }
  void OnEnable() override { g_log.push_back(tag + ".OnEnable"); }
  void Start() override { g_log.push_back(tag + ".Start"); }
  void Update() override {
    if (log_update) g_log.push_back(tag + ".Update");
  }
  void FixedUpdate() override {
    if (log_update) g_log.push_back(tag + ".FixedUpdate");
  }
  void OnDisable() override { g_log.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(tag + ".OnDestroy"); }
  // Off by default, so that frames do not fill the log with updates and break the exact
  // comparisons. It is not among the Fields, so a test sets it in code.
  bool log_update = false;
};
CONVOY_COMPONENT(Recorder);

// Reads its sibling in Awake: engine parts and fields are live before any Awake.
class Peeker : public Component {
 public:
  Ref<Recorder> other;
  // Keeps what Awake saw at that moment, since reading the reference later would not show whether
  // it was bound in time.
  std::string seen;
  static void Fields(FieldTable& t) { t.Add("other", &Peeker::other); }
  void Awake() override { seen = other ? other->tag : "none"; }
};
CONVOY_COMPONENT(Peeker);

// Overrides nothing, to show that such a type asks for no calls per frame.
class Idle : public Component {};

class LifecycleTest : public testing_support::EngineTest {
 protected:
  // Cleared after the base set-up, so each test starts from an empty log even when an earlier one
  // left entries.
  void SetUp() override {
    EngineTest::SetUp();
    g_log.clear();
  }
};

TEST_F(LifecycleTest, InstantiateWakesDepthFirstInsideTheCall) {
  const Template* t = Resources::RequireTemplate("Test/Tree");
  GameObject* root = Instantiate(*t);
  ASSERT_NE(root, nullptr);
  // Parent before children, Awake then OnEnable per component; the inactive child waits.
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.Awake", "root.OnEnable", "a.Awake", "a.OnEnable", "a2.Awake",
                                             "a2.OnEnable", "b.Awake", "b.OnEnable"}));
  g_log.clear();
  // Start is not part of Instantiate: it comes with the next frame, in the same order as the
  // wake-up.
  Frames(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"root.Start", "a.Start", "a2.Start", "b.Start"}));

  g_log.clear();
  // The child left out above wakes inside SetActive, not in a later frame.
  root->transform()->Find("Sleeping")->gameObject()->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"z.Awake", "z.OnEnable"}));
}

TEST_F(LifecycleTest, ReferencesAreBoundBeforeAwake) {
  GameObject* root = Instantiate(*Resources::RequireTemplate("Test/Tree"));
  auto* p = root->GetComponent<Peeker>();
  ASSERT_NE(p, nullptr);
  // The root wakes before B, so the tag is read before B's own Awake: references and fields are
  // filled in for the whole tree first.
  EXPECT_EQ(p->seen, "b");
  EXPECT_EQ(p->other.Get(), root->transform()->Find("B")->gameObject()->GetComponent<Recorder>());
}

TEST_F(LifecycleTest, StartRunsOnceBeforeFirstUpdateAndFixedUpdate) {
  GameObject* go = GameObject::Create("x");
  auto* r = go->AddComponent<Recorder>();
  r->log_update = true;
  g_log.clear();
  Frames(3);
  ASSERT_FALSE(g_log.empty());
  // Updates are logged too, so Start at the front means that neither Update nor FixedUpdate came
  // before it.
  EXPECT_EQ(g_log.front(), "r.Start");
  EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "r.Start"), 1);
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "r.Update"), g_log.end());
}

TEST_F(LifecycleTest, DeactivationDisablesAndReactivationEnablesWithoutSecondAwake) {
  GameObject* go = GameObject::Create("x");
  go->AddComponent<Recorder>();
  // Drops the Awake and OnEnable that AddComponent caused, so a second Awake would stand out.
  g_log.clear();
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.OnDisable", "r.OnEnable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToTheEndOfTheFrame) {
  GameObject* go = GameObject::Create("x");
  go->AddComponent<Recorder>();
  Ref<GameObject> ref(go);
  Ref<Recorder> rec(go->GetComponent<Recorder>());
  // Lets Start run first, so that it cannot turn up among the entries compared after Destroy.
  Frames(1);
  g_log.clear();
  Destroy(go);
  EXPECT_TRUE(ref) << "still alive until the end of the frame";
  EXPECT_TRUE(g_log.empty());
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(rec);
  EXPECT_TRUE(rec.IsStale());
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyingADisabledComponentSkipsOnDisable) {
  GameObject* go = GameObject::Create("x");
  auto* r = go->AddComponent<Recorder>();
  // This already calls OnDisable, and the log is cleared afterwards; a second call on destruction
  // would show up.
  r->SetEnabled(false);
  g_log.clear();
  Destroy(r);
  Frames(1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.OnDestroy"}));
  EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
}

TEST_F(LifecycleTest, DelayedDestroyWaitsScaledTime) {
  GameObject* go = GameObject::Create("x");
  Ref<GameObject> ref(go);
  Destroy(go, 0.5f);
  // Checked on both sides of the 0.5 s delay: alive after 0.45 s, gone after 0.55 s.
  engine().RunFor(0.45);
  EXPECT_TRUE(ref);
  engine().RunFor(0.1);
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, SceneLoadIsAsynchronousAndKeepsPersistentObjects) {
  GameObject* keep = GameObject::Create("Keep");
  DontDestroyOnLoad(keep);
  // Only its parent is marked to persist; the child survives the scene switch by being below it.
  GameObject* child = GameObject::Create("Child", keep->transform());
  GameObject* gone = GameObject::Create("Gone");
  gone->AddComponent<Recorder>();
  // Handles, because the plain pointers could not be tested once the switch has destroyed their
  // objects.
  Ref<GameObject> keep_ref(keep), child_ref(child), gone_ref(gone);
  Frames(1);
  g_log.clear();

  auto op = world().scenes().LoadSceneAsync("MainScene");
  EXPECT_FALSE(op->isDone());
  EXPECT_TRUE(gone_ref) << "the switch happens in a later frame";
  int frames = 0;
  // The limit of 10 frames turns a load that never finishes into a failed check instead of an
  // endless loop.
  while (!op->isDone() && frames < 10) {
    Frames(1);
    ++frames;
  }
  EXPECT_TRUE(op->isDone());
  EXPECT_GE(frames, 1);
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_EQ(world().scenes().ActiveScene()->name(), "MainScene");
  EXPECT_TRUE(keep_ref);
  EXPECT_TRUE(child_ref);
  EXPECT_FALSE(gone_ref);
  EXPECT_EQ(g_log, (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
  // The scene file's own objects were instantiated.
  ASSERT_EQ(world().scenes().ActiveScene()->Roots().size(), 1u);
  // Marker is the single root, so the surviving Keep object is not counted among the new scene's
  // roots.
  EXPECT_EQ(world().scenes().ActiveScene()->Roots()[0]->name(), "Marker");
}

TEST_F(LifecycleTest, ComponentLookupOnObjectChildrenAndAncestors) {
  GameObject* root = Instantiate(*Resources::RequireTemplate("Test/Tree"));
  Transform* a2 = root->transform()->Find("A/A2");
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->gameObject()->GetComponentInParent<Peeker>(), root->GetComponent<Peeker>());
  // Inactive children are skipped unless asked for.
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 4u);
  // Four are active: root, a, a2 and b. The fifth is z below the inactive "Sleeping" object.
  EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 5u);
  // The search starts with the object itself, so the root's own component comes before those of
  // its children.
  EXPECT_EQ(root->GetComponentInChildren<Recorder>()->tag, "root");
  EXPECT_EQ(a2->gameObject()->Path(), "Tree/A/A2");
}

TEST_F(LifecycleTest, IdleComponentsAreNotCalledEachFrame) {
  EXPECT_EQ(ComponentTypeOf<Idle>().hooks, 0);
  // Recorder overrides Awake, Start and others as well, but only the hooks called each frame
  // appear in this bit set.
  EXPECT_EQ(ComponentTypeOf<Recorder>().hooks, kHookUpdate | kHookFixedUpdate);
}

TEST_F(LifecycleTest, TransformWorldPoseFollowsParent) {
  GameObject* p = GameObject::Create("p");
  GameObject* c = GameObject::Create("c", p->transform());
  c->transform()->SetLocalPosition({0, 0, 2});
  p->transform()->SetPosition({1, 0, 0});
  p->transform()->SetRotation(math::Euler(0, 90, 0));  // +Z turns toward +X
  // The child's local (0, 0, 2) turns to (2, 0, 0), and the parent's (1, 0, 0) added to it gives x
  // = 3.
  const Vec3 w = c->transform()->Position();
  EXPECT_NEAR(w.x, 3.f, 1e-5);
  EXPECT_NEAR(w.z, 0.f, 1e-5);
  // Detaching keeps the world pose, so x stays 3 and the local position has to change instead.
  c->transform()->SetParent(nullptr);
  EXPECT_NEAR(c->transform()->Position().x, 3.f, 1e-5);
  // The same sense of turn as the rotation above: from +Z to +X about +Y is positive.
  EXPECT_NEAR(math::SignedAngle({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90.f, 1e-4);
  const Vec3 e = math::ToEuler(math::Euler(10, 20, 30));
  EXPECT_NEAR(e.x, 10, 1e-3);
  EXPECT_NEAR(e.y, 20, 1e-3);
  EXPECT_NEAR(e.z, 30, 1e-3);
}

}  // namespace
