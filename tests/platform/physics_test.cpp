// Physics: triggers, layers, queries, forces, wheels, taps, and engine parts live from instantiation.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;


namespace {

// Writes down every trigger callback and tap it hears.
class Listener : public Component {
 public:
  // Callbacks are kept in arrival order and tests compare the whole list, so a missing, repeated
  // or misordered callback shows up as well as a wrong name.
  std::vector<std::string> log;
  // The name written is that of the object holding the other collider, not of its body: a ball on
  // a child called Hull is logged as "enter Hull".
  void OnTriggerEnter(Collider* other) override { log.push_back("enter " + other->gameObject()->name()); }
  void OnTriggerExit(Collider* other) override { log.push_back("exit " + other->gameObject()->name()); }
  void OnTap() override { log.push_back("tap"); }
};

// Reads its body in Awake: engine parts are live before any Awake runs.
class BodyReader : public Component {
 public:
  // Awake calls through this reference even when body_live comes out false, so a template that
  // uses this component has to bind it.
  Ref<Rigidbody> body;
  bool body_live = false;
  int colliders_seen = 0;
  static void Fields(FieldTable& t) { t.Add("body", &BodyReader::body); }
  void Awake() override {
    body_live = body && body->IsInWorld();
    body->SetVelocity({1, 0, 0});
    // Counts colliders within 0.1 of the object's own position while Awake is still running, so
    // the count shows what queries could already find then.
    colliders_seen = static_cast<int>(Physics::OverlapSphere(transform()->Position(), 0.1f).size());
  }
};
CONVOY_COMPONENT(BodyReader);

// Holds a list of wheels, as the truck's driver does.
class Steering : public Component {
 public:
  // The order of the references matters: AListOfWheelReferencesBindsEveryWheel compares them one
  // by one, left wheel first.
  std::vector<Ref<WheelCollider>> front;
  static void Fields(FieldTable& t) { t.Add("front", &Steering::front); }
};
CONVOY_COMPONENT(Steering);

// Makes a change from inside the next fixed step, before physics steps: where game code changes things.
class FixedStepChange : public Component {
 public:
  // Runs once. FixedUpdate empties it before calling it, so later steps do nothing until a new
  // change is set.
  std::function<void()> change;
  void FixedUpdate() override {
    if (!change) return;
    // The function is moved to a local and the member cleared before the call, so a change may
    // install its successor without losing it. The explicit nullptr is needed because a moved-from
    // std::function is left in an unspecified state.
    auto c = std::move(change);
    change = nullptr;
    c();
  }
};

class PhysicsTest : public testing_support::EngineTest {
 protected:
  // Layer and position are set before the caller adds any component, so a collider added
  // afterwards starts out on the right layer and in the right place.
  GameObject* Make(const std::string& name, const Vec3& at, int layer = 0) {
    GameObject* go = GameObject::Create(name);
    go->SetLayer(layer);
    go->transform()->SetPosition(at);
    return go;
  }
  BoxCollider* Box(GameObject* go, const Vec3& size, bool trigger = false) {
    auto* b = go->AddComponent<BoxCollider>();
    b->SetSize(size);
    b->SetTrigger(trigger);
    return b;
  }
  SphereCollider* Ball(GameObject* go, float r, bool trigger = false) {
    auto* s = go->AddComponent<SphereCollider>();
    s->SetRadius(r);
    s->SetTrigger(trigger);
    return s;
  }
  // Gravity is off unless asked for, so a body made with the defaults stays where it was put until
  // a test pushes it.
  Rigidbody* Body(GameObject* go, bool gravity = false, bool kinematic = false) {
    auto* b = go->AddComponent<Rigidbody>();
    b->SetUseGravity(gravity);
    b->SetKinematic(kinematic);
    return b;
  }
  int Layer(const char* name) { return layers::FromName(name); }
  // A 2 x 1 x 4 body on four wheels (front ones last in each pair), standing over the ground.
  Rigidbody* Car(const char* name, float mass, std::vector<WheelCollider*>& wheels) {
    // The body goes on before the wheels, which are children of the car and need a body above
    // them. The box is centred at 1.2 with its underside at 0.7, and the wheel objects start at
    // 1.2 - 0.3 = 0.9, over ground whose top is at 0.
    GameObject* car = Make(name, {0, 1.2f, 0}, Layer("Truck"));
    Rigidbody* rb = Body(car, true);
    rb->SetMass(mass);
    Box(car, {2, 1, 4});
    for (float x : {-1.f, 1.f})
      for (float z : {-1.5f, 1.5f}) {
        // The inner loop runs from back to front, so the wheels come out as left back, left front,
        // right back, right front. The front ones are therefore at indices 1 and 3.
        GameObject* w = GameObject::Create("Wheel", car->transform());
        w->transform()->SetLocalPosition({x, -0.3f, z});
        // Wheels are appended and the vector is not cleared, so a caller that picks them by index
        // must pass an empty one.
        wheels.push_back(w->AddComponent<WheelCollider>());
      }
    return rb;
  }
  // One fixed step exactly.
  void Fixed(int n = 1) {
    // Tests count time in these steps of 0.02 s: Fixed(50) is one second, and a body at speed 5
    // moves 0.1 in each.
    for (int i = 0; i < n; ++i) engine().Step(0.02);
  }
  // Runs `scenario` in a child process, so that a crash inside Bullet fails this test alone; the
  // scenario returns what it found wrong, or nothing.
  void Apart(const std::function<std::string()>& scenario) {
    // What the scenario changes in memory stays in the child process; only the exit code and the
    // text on stderr come back. The explicit fflush matters because _Exit skips the usual cleanup,
    // static destructors included, and need not flush open streams.
    EXPECT_EXIT(
        {
          const std::string wrong = scenario();
          if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
          std::fflush(stderr);
          std::_Exit(wrong.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
};

// ---- triggers -----------------------------------------------------------------------------------------

struct PassCase {
  // Becomes the suffix of the generated test name, so it must be unique within the suite and made
  // of letters, digits or underscores.
  const char* name;
  bool collider_on_child;  // the moving collider sits on a child of its body
  bool kinematic;          // moved by its transform instead of by velocity
};

// GoogleTest finds this by argument type and uses it when it reports the parameter; without it the
// struct would be printed as raw bytes.
void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class TriggerPass : public PhysicsTest, public testing::WithParamInterface<PassCase> {};

TEST_P(TriggerPass, EnterAndExitOncePerPairOnBothSidesAndTheBody) {
  const PassCase c = GetParam();
  GameObject* zone = Make("Zone", {0, 0, 0});
  // The zone reaches from -1 to 1 and the ball has radius 0.5, so the pair begins when the ball's
  // centre is near x = -1.5 and ends near 1.5.
  Box(zone, {2, 2, 2}, true);
  auto* zone_log = zone->AddComponent<Listener>();

  GameObject* mover = Make("Mover", {-5, 0, 0});
  Rigidbody* rb = Body(mover, false, c.kinematic);
  GameObject* shape_obj = mover;
  if (c.collider_on_child) {
    shape_obj = GameObject::Create("Hull", mover->transform());
    shape_obj->transform()->SetLocalPosition({0, 0, 0});
  }
  Ball(shape_obj, 0.5f);
  // This listener sits beside the body. In the child case the collider is on another object, and
  // the body's object must still hear each event once.
  auto* mover_log = mover->AddComponent<Listener>();
  Listener* child_log = c.collider_on_child ? shape_obj->AddComponent<Listener>() : nullptr;

  int stream_enters = 0;
  // Counts the same event through the stream as well, so the test covers both ways of listening to
  // one enter.
  rx::OnTriggerEnter(zone, [&](Collider*) { ++stream_enters; });
  // Both ways of moving cover the same path: 5 x 0.02 is 0.1 a step, the same as the Translate
  // below. After 100 steps the mover has gone from -5 to about 5, right through the zone.
  if (!c.kinematic) rb->SetVelocity({5, 0, 0});
  for (int i = 0; i < 100; ++i) {
    if (c.kinematic) mover->transform()->Translate({0.1f, 0, 0});
    Fixed();
  }
  // Checked first, because a mover stopped by the trigger would never leave it, and the exit
  // comparisons below would fail for a less obvious reason.
  ASSERT_GT(mover->transform()->Position().x, 4.f);
  // The zone is told about the collider that touched it, so in the child case it logs the child's
  // name even though the body belongs to Mover.
  const std::string other = c.collider_on_child ? "Hull" : "Mover";
  EXPECT_EQ(zone_log->log, (std::vector<std::string>{"enter " + other, "exit " + other}));
  EXPECT_EQ(mover_log->log, (std::vector<std::string>{"enter Zone", "exit Zone"}));
  if (child_log) {
    EXPECT_EQ(child_log->log, (std::vector<std::string>{"enter Zone", "exit Zone"}));
  }
  EXPECT_EQ(stream_enters, 1);
}

INSTANTIATE_TEST_SUITE_P(Physics, TriggerPass,
                         testing::Values(PassCase{"DynamicBody", false, false}, PassCase{"ChildCollider", true, false},
                                         PassCase{"KinematicByTransform", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TriggersNeedABodyAndCollidingLayers) {
  // Everything in this test stands at the origin, so overlap is given for each object and only
  // bodies and layers decide who triggers.
  GameObject* zone = Make("Zone", {0, 0, 0}, Layer("Trigger"));
  Box(zone, {2, 2, 2}, true);
  auto* log = zone->AddComponent<Listener>();
  Box(Make("StaticCrate", {0, 0, 0}), {1, 1, 1});  // no body: never triggers
  GameObject* ghost = Make("Ghost", {0, 0, 0}, Layer("Ghost"));
  Body(ghost);
  Ball(ghost, 0.5f);  // Ghost ignores Trigger in the matrix
  GameObject* unit = Make("Unit", {0, 0, 0}, Layer("PlayerUnit"));
  Body(unit);
  Ball(unit, 0.5f);
  // Two steps with one expected entry also show that a pair which stays in contact does not report
  // its enter again.
  Fixed(2);
  EXPECT_EQ(log->log, (std::vector<std::string>{"enter Unit"}));
}

TEST_F(PhysicsTest, DisablingAColliderEndsItsPairsWithAnExit) {
  GameObject* zone = Make("Zone", {0, 0, 0});
  Box(zone, {2, 2, 2}, true);
  auto* log = zone->AddComponent<Listener>();
  GameObject* unit = Make("Unit", {0, 0, 0});
  Body(unit, false, true);
  Ball(unit, 0.5f);
  Fixed();
  // Each switch is followed by one step, since the pair's exit or new enter is looked for only
  // after physics has run.
  unit->SetActive(false);
  Fixed();
  unit->SetActive(true);
  Fixed();
  EXPECT_EQ(log->log, (std::vector<std::string>{"enter Unit", "exit Unit", "enter Unit"}));
  Destroy(unit);
  // Lets the deferred destruction take effect. The log then has to stay at three entries:
  // destroying ends the pair silently, whereas deactivating ends it with an exit.
  Frames(1);
  Fixed(2);
  EXPECT_EQ(log->log.size(), 3u) << "a destroyed collider leaves without callbacks";
}

// ---- layers and queries -------------------------------------------------------------------------------

TEST_F(PhysicsTest, IgnoredLayerPairsPassThroughEachOther) {
  for (const char* layer : {"PlayerUnit", "Ghost"}) {
    SCOPED_TRACE(layer);
    // The slab is 1 thick and centred at -0.5, so its top is at 0 and a crate of size 1 comes to
    // rest with its centre at 0.5.
    GameObject* ground = Make("Ground", {0, -0.5f, 0}, Layer("Ground"));
    Box(ground, {20, 1, 20});
    GameObject* crate = Make("Crate", {0, 2, 0}, Layer(layer));
    Body(crate, true);
    Box(crate, {1, 1, 1});
    // Two seconds. A crate that meets nothing falls about 0.5 x 9.81 x 4 = 19.6, which puts it far
    // below the -5 limit.
    Fixed(100);
    const float y = crate->transform()->Position().y;
    if (std::string(layer) == "Ghost")
      EXPECT_LT(y, -5.f);
    else
      EXPECT_NEAR(y, 0.5f, 0.05f);
    // Both go at once, because the next round builds its ground and crate in the same places and
    // would otherwise collide with these.
    world().DestroyImmediate(ground);
    world().DestroyImmediate(crate);
  }
}

TEST_F(PhysicsTest, LayerMasksAndTheTriggerSwitchFilterQueries) {
  GameObject* near = Make("Near", {2, 0, 0}, Layer("EnemyUnit"));
  Box(near, {1, 1, 1});
  GameObject* far = Make("Far", {4, 0, 0}, Layer("PlayerUnit"));
  Box(far, {1, 1, 1});
  GameObject* zone = Make("Zone", {1, 0, 0}, Layer("Trigger"));
  Box(zone, {0.5f, 0.5f, 0.5f}, true);

  RaycastHit hit;
  // Near stands in front of Far on the ray, so hitting Far shows that the mask skips a closer
  // collider instead of merely rejecting the first hit.
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of({"PlayerUnit"})));
  EXPECT_EQ(hit.collider->gameObject(), far);
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of({"PlayerUnit", "EnemyUnit"})));
  EXPECT_EQ(hit.collider->gameObject(), near);

  // Zone's front face is at 0.75 and Near's at 1.5, so the first hit tells whether triggers
  // counted. Ignore and Collide must win over the global switch, so each is paired with the global
  // value that would give the opposite answer.
  struct Case {
    QueryTriggers q;
    bool global;
    const char* first;
  } cases[] = {{QueryTriggers::UseGlobal, true, "Zone"},
               {QueryTriggers::UseGlobal, false, "Near"},
               {QueryTriggers::Ignore, true, "Near"},
               {QueryTriggers::Collide, false, "Zone"}};
  for (const auto& c : cases) {
    Physics::SetQueriesHitTriggers(c.global);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, Physics::kAllLayers, c.q));
    EXPECT_EQ(hit.collider->gameObject()->name(), c.first) << static_cast<int>(c.q) << " global " << c.global;
  }
  // The switch is static state shared by all queries. It goes back on here, and the last overlap
  // relies on it to count the trigger among its three colliders.
  Physics::SetQueriesHitTriggers(true);
  EXPECT_EQ(Physics::OverlapSphere({3, 0, 0}, 3, LayerMask::Of({"EnemyUnit"})).size(), 1u);
  EXPECT_EQ(Physics::OverlapSphere({3, 0, 0}, 3).size(), 3u);
}

TEST_F(PhysicsTest, QueriesFollowAnObjectThatChangesLayers) {
  GameObject* go = Make("Unit", {0, 0, 0}, Layer("EnemyUnit"));
  Box(go, {1, 1, 1});
  const uint32_t enemy = LayerMask::Of({"EnemyUnit"}), player = LayerMask::Of({"PlayerUnit"});
  // The array form takes its capacity from the array and returns the number of colliders written.
  Collider* buf[4] = {};
  RaycastHit hit;
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf, enemy), 1);
  go->SetLayer(Layer("PlayerUnit"));
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf, enemy), 0) << "no frame passed: seen on its new layer at once";
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf, player), 1);
  EXPECT_TRUE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit, 100, player));
  EXPECT_FALSE(Physics::Raycast({-5, 0, 0}, {1, 0, 0}, hit, 100, enemy));
  go->SetLayer(-1);  // on no layer: no query sees it, and nothing else minds
  EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1).empty());
  // Steps physics while the collider is on no layer; giving it a layer again afterwards must bring
  // it back for queries at once.
  Fixed(2);
  go->SetLayer(Layer("EnemyUnit"));
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf, enemy), 1);
}

// Queries see a collider where its object is now, however it got there, and never one that is
// going away, even one they found a moment before.
TEST_F(PhysicsTest, QueriesSeeEachMoveAndNoDyingCollider) {
  // Holder has no collider of its own, so the moves below reach physics only if a transform change
  // is carried down to the child's collider.
  GameObject* holder = Make("Holder", {0, 0, 0});
  GameObject* child = GameObject::Create("Child", holder->transform());
  child->transform()->SetLocalPosition({5, 0, 0});
  Ball(child, 0.5f);
  GameObject* pair = Make("Pair", {0, 0, 20});
  Collider* first = Ball(pair, 0.5f);
  Box(pair, {1, 1, 1});
  auto near = [](const Vec3& at) { return Physics::OverlapSphere(at, 0.2f).size(); };
  ASSERT_EQ(near({5, 0, 0}), 1u);
  ASSERT_EQ(near({0, 0, 20}), 2u);

  // Only the last place may count: the ball has to be at z = -10 and no trace of it left at z =
  // 10.
  holder->transform()->SetPosition({0, 0, 10});  // moved twice before the next query
  holder->transform()->SetPosition({0, 0, -10});
  EXPECT_EQ(near({5, 0, 10}), 0u);
  EXPECT_EQ(near({5, 0, -10}), 1u) << "a child moves with its parent";
  // Half a turn about Y takes the child's local (5, 0, 0) to (-5, 0, 0), which with the holder at
  // z = -10 gives (-5, 0, -10).
  holder->transform()->SetRotation(math::Euler({0, 180, 0}));
  EXPECT_EQ(near({-5, 0, -10}), 1u) << "and turns with it";

  // The survivor is looked up both before and after a step, because the object moves once while
  // its destroyed collider has just been marked and once more after physics has stepped.
  Destroy(first);  // one of two colliders on an object goes; the other still follows the object
  pair->transform()->SetPosition({0, 0, 30});
  EXPECT_EQ(near({0, 0, 30}), 1u);
  Fixed();
  pair->transform()->SetPosition({0, 0, 40});
  EXPECT_EQ(near({0, 0, 40}), 1u);

  GameObject* gone = Make("Gone", {0, 0, 50});
  Ball(gone, 0.5f);
  ASSERT_EQ(near({0, 0, 50}), 1u);
  gone->transform()->SetPosition({0, 0, 51});  // moved, then destroyed before any query ran
  Destroy(gone);
  EXPECT_EQ(near({0, 0, 51}), 0u) << "destroyed this frame: gone for queries at once";
  // Shows the child is still found just before it changes parent, so the zero after SetParent
  // comes from the dying parent and not from an earlier move.
  ASSERT_EQ(near({-5, 0, -10}), 1u);
  child->transform()->SetParent(gone->transform());
  EXPECT_EQ(near({-5, 0, -10}), 0u) << "moved under a dying parent: dying too";
  Fixed();
  EXPECT_EQ(near({0, 0, 40}), 1u);
  EXPECT_EQ(near({-5, 0, -10}) + near({0, 0, 51}), 0u);
}

// Colliders riding their bodies' own objects walk many steps with nothing asking where they are;
// every kind of look afterwards finds them where they stand, and a trigger among them still fires.
TEST_F(PhysicsTest, WalkersUnaskedForManyStepsAreFoundWhereTheyStand) {
  std::vector<GameObject*> walkers;
  for (int i = 0; i < 6; ++i) {
    // Walkers stand 3 apart with radius 0.5, so they never touch each other, and only the one at x
    // = 0 is in line with the gate.
    GameObject* go = Make("W" + std::to_string(i), {static_cast<float>(i) * 3, 0, 0});
    Body(go, false, true);
    Ball(go, 0.5f);
    walkers.push_back(go);
  }
  GameObject* gate = Make("Gate", {0, 0, 15});
  Box(gate, {1, 1, 1}, true);
  int entered = 0;
  // The callback holds a reference to the local counter, so the subscription is kept and disposed
  // before the test body ends.
  Subscription sub = rx::OnTriggerEnter(gate, [&](Collider*) { ++entered; });
  for (int step = 1; step <= 30; ++step) {
    // One unit a step for 30 steps ends at z = 30. The first walker's centre is exactly at the
    // gate's centre on step 15.
    for (GameObject* go : walkers) go->transform()->SetPosition(go->transform()->Position() + Vec3(0, 0, 1));
    Fixed();
  }
  EXPECT_EQ(entered, 1) << "the first walker passed through the gate";
  Collider* buf[8] = {};
  for (size_t i = 0; i < walkers.size(); ++i) {
    const Vec3 at{static_cast<float>(i) * 3, 0, 30};
    // The tiny probe catches even one step of lag: a ball left at z = 29 reaches only to 29.5,
    // while the probe begins at 29.9.
    EXPECT_EQ(Physics::OverlapSphere(at, 0.1f, buf), 1) << i;
    EXPECT_EQ(Physics::OverlapSphere(at - Vec3(0, 0, 2), 0.1f, buf), 0) << i << ": not where it was";
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(at + Vec3(0, 5, 0), {0, -1, 0}, hit)) << i;
    EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
    Vec3 lo, hi;
    // Bounds are compared by their middle, so any margin added equally on both sides does not
    // matter.
    ASSERT_TRUE(walkers[i]->GetComponent<SphereCollider>()->GetBounds(lo, hi));
    EXPECT_NEAR((lo.z + hi.z) * 0.5f, 30.f, 1e-3f) << i;
  }
  // One more step without a query, then only its bounds are asked for.
  walkers[5]->transform()->SetPosition({15, 0, 40});
  Fixed();
  Vec3 lo, hi;
  ASSERT_TRUE(walkers[5]->GetComponent<SphereCollider>()->GetBounds(lo, hi));
  EXPECT_NEAR((lo.z + hi.z) * 0.5f, 40.f, 1e-3f);
  sub.Dispose();
}

TEST_F(PhysicsTest, RayHitsNearestFirst) {
  std::vector<GameObject*> boxes;
  // Created in the order 9, 3, 6, so neither creation order nor its reverse can pass for order by
  // distance.
  for (float x : {9.f, 3.f, 6.f}) boxes.push_back(Make("Box" + std::to_string(static_cast<int>(x)), {x, 0, 0}));
  for (auto* b : boxes) Box(b, {1, 1, 1});
  const Ray ray({0, 0, 0}, {1, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider->gameObject()->name(), "Box3");
  // The box at 3 is 1 wide, so its near face is at 2.5, and the normal points back toward the
  // ray's origin.
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.point.x, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1.f, 1e-3f);

  // Two slots for three hits: the buffer has to hold the nearest two in order, not the first two
  // that the search came across.
  RaycastHit buf[2];
  ASSERT_EQ(Physics::RaycastAll(ray, buf), 2);
  EXPECT_EQ(buf[0].collider->gameObject()->name(), "Box3");
  EXPECT_EQ(buf[1].collider->gameObject()->name(), "Box6");
  const auto all = Physics::RaycastAll(ray);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].collider->gameObject()->name(), "Box9");

  EXPECT_FALSE(Physics::Raycast(ray, hit, 2.f)) << "beyond maxDistance";
  // A ray that begins inside a box does not report that box, so the first hit is the next one
  // along.
  ASSERT_TRUE(Physics::Raycast(Ray({3, 0, 0}, {1, 0, 0}), hit)) << "starting inside Box3";
  EXPECT_EQ(hit.collider->gameObject()->name(), "Box6");
}

TEST_F(PhysicsTest, OverlapIsInCreationOrderAndAllocatesNothingIntoABuffer) {
  // Created far to near, so the tree's order differs from creation order.
  std::vector<Collider*> made;
  for (int i = 0; i < 30; ++i) {
    // 7 and 30 share no factor, so (i * 7) % 30 takes each value from 0 to 29 once. The objects
    // spread from x = -3 to 2.8 in an order unlike that of their creation.
    GameObject* go = Make("S" + std::to_string(i), {static_cast<float>((i * 7) % 30) * 0.2f - 3, 0, 0});
    // The cast gives the conditional a common type; SphereCollider* and BoxCollider* do not
    // convert to each other.
    made.push_back(i % 3 == 0 ? static_cast<Collider*>(Ball(go, 0.3f)) : Box(go, {0.4f, 0.4f, 0.4f}));
  }
  Collider* buf[20] = {};
  // All 30 colliders are within reach but only 20 fit, so what is kept must be the 20 created
  // first, in that order.
  ASSERT_EQ(Physics::OverlapSphere({0, 0, 0}, 10, buf), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(buf[i], made[static_cast<size_t>(i)]) << i;
  RaycastHit hits[4];
  // Run once before the counters are read, so that storage which grows on first use is not charged
  // to the loop below.
  Physics::RaycastAll(Ray({-10, 0, 0}, {1, 0, 0}), hits);

  const long news = testing_support::HeapAllocations();
  const uint64_t bullet = PhysicsModule::BulletAllocations();
  // The centre drifts only from 0 to 1.99, so with radius 10 each call still reaches all 30
  // colliders and fills the buffer.
  for (int k = 0; k < 200; ++k) {
    ASSERT_EQ(Physics::OverlapSphere({0.01f * k, 0, 0}, 10, buf), 20);
    Physics::RaycastAll(Ray({-10, 0, 0}, {1, 0, 0}), hits);
    RaycastHit one;
    Physics::Raycast(Ray({-10, 0.1f, 0}, {1, 0, 0}), one);
  }
  EXPECT_EQ(testing_support::HeapAllocations(), news);
  EXPECT_EQ(PhysicsModule::BulletAllocations(), bullet);
  EXPECT_EQ(buf[0], made[0]);
}

TEST_F(PhysicsTest, OverlapTestsEachShapeExactly) {
  GameObject* b = Make("Box", {0, 0, 0});
  b->transform()->SetEulerAngles({0, 45, 0});
  Box(b, {2, 2, 2});
  GameObject* cap = Make("Capsule", {10, 0, 0});
  auto* c = cap->AddComponent<CapsuleCollider>();
  // With height 4 and radius 0.5 the straight part ends at y = 1.5 and the cap at 2. The probe at
  // (10.6, 1.6) is about 0.61 from the end of the axis, so 0.11 from the surface, within its
  // radius of 0.25.
  c->SetRadius(0.5f);
  c->SetHeight(4);
  GameObject* mesh = Make("Mesh", {20, 0, 0});
  auto* m = mesh->AddComponent<MeshCollider>();
  // A single flat triangle at y = 0. The extra box added next belongs to the same collider, so a
  // query can touch it through either part.
  ASSERT_TRUE(m->SetMesh({{{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}}, {0, 1, 2}}));
  m->SetBoxes({MeshBox{{0, 3, 0}, {1, 1, 1}, Quat(1, 0, 0, 0)}});

  struct Case {
    Vec3 at;
    float r;
    bool hit;
  } cases[] = {
      {{1.6f, 0, 0}, 0.1f, false},  // outside a 45-degree-turned box's flat side...
      {{1.3f, 0, 0}, 0.1f, true},   // ...inside its corner reach (sqrt 2 = 1.41)
      {{10.6f, 1.6f, 0}, 0.25f, true},
      {{10.7f, 2.6f, 0}, 0.25f, false},  // beyond the rounded end
      {{20, 0.2f, 0}, 0.25f, true},      // just above the triangle
      {{20, 0.4f, 0}, 0.25f, false},
      {{20, 3.6f, 0}, 0.2f, true},  // the mesh's box
  };
  for (const auto& k : cases)
    EXPECT_EQ(!Physics::OverlapSphere(k.at, k.r).empty(), k.hit) << k.at.x << ", " << k.at.y;
}

// ---- bodies -------------------------------------------------------------------------------------------

TEST_F(PhysicsTest, ForceModesChangeVelocityAsDocumented) {
  struct Case {
    // With mass 2 and a step of 0.02 s, Force gives 4 / 2 x 0.02 = 0.04 and Acceleration 4 x 0.02
    // = 0.08. Impulse gives 4 / 2 = 2 with no time factor, and VelocityChange gives the vector
    // itself.
    ForceMode mode;
    float expected;  // dv.x after one 0.02 s step, mass 2, vector (4, 0, 0)
  } cases[] = {{ForceMode::Force, 0.04f}, {ForceMode::Acceleration, 0.08f}, {ForceMode::Impulse, 2.f},
               {ForceMode::VelocityChange, 4.f}};
  for (const auto& c : cases) {
    GameObject* go = Make("B", {0, 0, 0});
    Rigidbody* rb = Body(go);
    rb->SetMass(2);
    rb->SetAngularDrag(0);
    Ball(go, 0.5f);
    rb->AddForce({4, 0, 0}, c.mode);
    Fixed();
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
    // Removed at once so that the next body, made at the same point, does not start inside this
    // one.
    world().DestroyImmediate(go);
  }
}

TEST_F(PhysicsTest, ExplosionPushesAwayWithLinearFalloff) {
  struct Case {
    Vec3 at;
    float up;
    Vec3 expected;  // velocity after an impulse of 10, radius 5, mass 1
  } cases[] = {
      {{2, 0, 0}, 0, {6, 0, 0}},                                      // 10 x (1 - 2/5)
      {{0, 0, -4}, 0, {0, 0, -2}},                                    // 10 x (1 - 4/5)
      {{6, 0, 0}, 0, {0, 0, 0}},                                      // outside the radius
      {{2, 0, 0}, 1, Vec3(2, 1, 0) / std::sqrt(5.f) * 6.f},           // lifted by the modifier
      {{0, 0, 0}, 0, {0, 10, 0}},                                     // at the centre: straight up
  };
  for (const auto& c : cases) {
    GameObject* go = Make("B", c.at);
    Rigidbody* rb = Body(go);
    Ball(go, 0.5f);
    rb->AddExplosionForce(10, {0, 0, 0}, 5, c.up, ForceMode::Impulse);
    // Read without stepping: an impulse has to show in the velocity as soon as it is applied.
    const Vec3 v = rb->velocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-4f);
    world().DestroyImmediate(go);
  }
}

TEST_F(PhysicsTest, GravityAndKinematicSwitches) {
  GameObject* go = Make("B", {0, 10, 0});
  Rigidbody* rb = Body(go, false);
  Ball(go, 0.5f);
  Fixed(25);
  EXPECT_FLOAT_EQ(go->transform()->Position().y, 10.f) << "no gravity";
  rb->SetUseGravity(true);
  Fixed(25);
  EXPECT_LT(rb->velocity().y, -4.f);
  // Half a second of fall is 1.226 by the formula. Adding gravity step by step gives about 1.275
  // instead, and the tolerance of 0.1 covers that difference.
  EXPECT_NEAR(go->transform()->Position().y, 10.f - 0.5f * 9.81f * 0.25f, 0.1f);

  rb->SetKinematic(true);
  const Vec3 held = go->transform()->Position();
  // If the body obeyed this, it would rise by 5 x 0.2 = 1 over the ten steps; the exact comparison
  // below allows no drift at all.
  rb->SetVelocity({0, 5, 0});
  Fixed(10);
  EXPECT_EQ(go->transform()->Position(), held) << "kinematic bodies ignore velocity and gravity";
  go->transform()->SetPosition({3, 3, 3});
  Fixed(2);
  EXPECT_EQ(go->transform()->Position(), Vec3(3, 3, 3));
  Collider* buf[2];
  EXPECT_EQ(Physics::OverlapSphere({3, 3, 3}, 0.1f, buf), 1) << "its collider follows";

  rb->SetKinematic(false);
  Fixed(10);
  // Also shows that the upward 5 set while kinematic is not kept: with it the body would be near
  // 3.8 after ten steps, not below 3.
  EXPECT_LT(go->transform()->Position().y, 3.f);
}

TEST_F(PhysicsTest, AKinematicBodyThatStoodStillPushesWhenItMovesAgain) {
  // A ball and a paddle beside it stand long enough for both to fall asleep.
  GameObject* ball = Make("Ball", {2, 0, 0});
  Body(ball);
  Ball(ball, 0.5f);
  GameObject* paddle = Make("Paddle", {0, 0, 0});
  Body(paddle, false, true);
  Box(paddle, {1, 2, 2});
  // Four seconds without contact: the paddle's face is at 0.5 and the ball's near side at 1.5. The
  // ball must not have moved at all before the sweep begins.
  Fixed(200);
  EXPECT_EQ(ball->transform()->Position(), Vec3(2, 0, 0));
  // The paddle sweeps through the ball's place.
  for (int i = 1; i <= 50; ++i) {
    // The paddle moves 0.05 a step to x = 2.5, so its face meets the ball near step 20 and
    // finishes at 3. A ball that was not woken would still be at 2.
    paddle->transform()->SetPosition({0.05f * static_cast<float>(i), 0, 0});
    Fixed();
  }
  EXPECT_GT(ball->transform()->Position().x, 3.f) << "pushed ahead of the paddle's face at 3";
}

TEST_F(PhysicsTest, DestroyingBodiesAndCollidersAllocatesNothingOnceWarm) {
  auto unit = [&](int i) {
    GameObject* go = Make("Unit", {2.f * static_cast<float>(i), 0, 0}, Layer("EnemyUnit"));
    Body(go, false, true);
    Box(go, {1, 2, 1});
    GameObject* eyes = Make("Eyes", {2.f * static_cast<float>(i), 1, 0}, Layer("EnemyUnit"));
    // Eyes is built as an object of its own and parented afterwards, so its trigger has to join
    // the unit's body before the two are destroyed together.
    eyes->transform()->SetParent(go->transform());
    Ball(eyes, 0.2f, true);
    return go;
  };
  std::vector<GameObject*> units;
  // The first round lets pools and lists grow to the size they need; only the second is held to
  // zero allocations.
  for (int round = 0; round < 2; ++round) {
    units.clear();
    for (int i = 0; i < 20; ++i) units.push_back(unit(i));
    Fixed(2);
    // Taken after the units are built and stepped, so only destruction and the steps that finish
    // it are counted.
    const long news = testing_support::HeapAllocations();
    for (GameObject* go : units) Destroy(go);
    Fixed(2);
    if (round == 1) {
      EXPECT_EQ(testing_support::HeapAllocations(), news) << "the second time round";
    }
  }
}

TEST_F(PhysicsTest, CodeMovingADynamicBodyTeleportsIt) {
  GameObject* go = Make("B", {0, 0, 0});
  Rigidbody* rb = Body(go);
  Ball(go, 0.5f);
  rb->SetVelocity({1, 0, 0});
  Fixed(5);
  go->transform()->SetPosition({10, 0, 0});
  Fixed();
  // One step at the kept speed of 1 adds 0.02 to the new place. A result near 0.12 would mean that
  // the body had overwritten the move with its old position.
  EXPECT_NEAR(go->transform()->Position().x, 10.02f, 1e-4f);
  EXPECT_NEAR(rb->velocity().x, 1.f, 1e-5f);
}

// The truck's rule: its velocity is written along its forward every step, and only its steered front
// wheels turn it.
TEST_F(PhysicsTest, WheeledBodyTurnsWithItsSteerAngle) {
  GameObject* ground = Make("Ground", {0, -0.5f, 0}, Layer("Ground"));
  Box(ground, {400, 1, 400});
  struct Case {
    float steer;
    int sign;
  } cases[] = {{20, 1}, {-20, -1}, {0, 0}};
  for (const auto& c : cases) {
    std::vector<WheelCollider*> wheels, front;
    Rigidbody* rb = Car("Truck", 800, wheels);
    GameObject* truck = rb->gameObject();
    // Car lists the back wheel before the front one on each side, so the front pair is at 1 and 3.
    front = {wheels[1], wheels[3]};
    Fixed(50);  // settle on the springs
    // Steering acts through ground contact, so a truck still in the air would make the turning
    // checks below meaningless.
    ASSERT_TRUE(front[0]->isGrounded()) << truck->transform()->Position().y;
    auto drive = rx::EveryFixedUpdate([&] {
      const Vec3 f = truck->transform()->Forward();
      // Only the horizontal part is replaced. The vertical speed is passed through, so gravity and
      // the wheel springs go on working.
      rb->SetVelocity({f.x * 6, rb->velocity().y, f.z * 6});
      for (auto* w : front) w->SetSteerAngle(c.steer);
    });
    Fixed(100);
    // The callback uses this round's truck and wheels, so it has to stop before the truck is
    // destroyed at the end of the round.
    drive.Dispose();
    const Vec3 f = truck->transform()->Forward();
    SCOPED_TRACE(c.steer);
    if (c.sign == 0) {
      EXPECT_NEAR(f.x, 0, 0.02f);
    } else {
      // For a level truck forward.x is the sine of its heading, so 0.5 means it has turned more
      // than 30 degrees away from +Z.
      EXPECT_GT(f.x * c.sign, 0.5f) << "turned toward " << (c.sign > 0 ? "+X (right)" : "-X (left)");
    }
    EXPECT_GT(truck->transform()->Up().y, 0.9f) << "still on its wheels";
    world().DestroyImmediate(truck);
  }
}

TEST_F(PhysicsTest, MotorTorqueDrivesAndBrakesHold) {
  GameObject* ground = Make("Ground", {0, -0.5f, 0}, Layer("Ground"));
  Box(ground, {400, 1, 400});
  std::vector<WheelCollider*> wheels;
  Rigidbody* rb = Car("Car", 500, wheels);
  Fixed(50);
  for (auto* w : wheels) w->SetMotorTorque(400);
  Fixed(100);
  EXPECT_GT(rb->velocity().z, 2.f) << "drives along +Z";
  EXPECT_GT(wheels[0]->rpm(), 10.f);
  for (auto* w : wheels) {
    // The motor is cut before the brakes are judged, so the car has to lose its speed to the
    // brakes and not settle where two torques balance.
    w->SetMotorTorque(0);
    w->SetBrakeTorque(4000);
  }
  Fixed(150);
  EXPECT_LT(std::abs(rb->velocity().z), 0.2f);
}

// ---- lookups, taps, templates, data -------------------------------------------------------------------

TEST_F(PhysicsTest, ColliderLeadsToItsObjectAndDiesWithIt) {
  GameObject* unit = Make("Unit", {0, 0, 0});
  auto* mark = unit->AddComponent<Listener>();
  Rigidbody* rb = Body(unit, false, true);
  GameObject* part = GameObject::Create("Part", unit->transform());
  Ball(part, 0.5f);
  Collider* buf[4];
  ASSERT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf), 1);
  // The raw pointer in buf cannot tell when its collider is gone, while the Ref turns false; the
  // checks after Destroy depend on that.
  Ref<Collider> ref(buf[0]);
  EXPECT_EQ(buf[0]->gameObject(), part);
  EXPECT_EQ(buf[0]->GetComponentInParent<Listener>(), mark);
  EXPECT_EQ(buf[0]->attachedRigidbody(), rb);
  Destroy(unit);
  // Destroy takes effect in two stages: queries stop seeing the collider immediately, but the
  // component exists until the frame is over.
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 1, buf), 0) << "a dying collider is not reported";
  EXPECT_TRUE(ref);
  Frames(1);
  EXPECT_FALSE(ref);
}

TEST_F(PhysicsTest, ColliderMovedUnderAnotherBodyMovesWithIt) {
  GameObject* cart = Make("Cart", {0, 0, 0});
  Rigidbody* rb = Body(cart);
  GameObject* crate = Make("Crate", {0, 0, 0});
  Collider* box = Box(crate, {1, 1, 1});
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  crate->transform()->SetParent(cart->transform());
  // attachedRigidbody is looked at only after a step, both on joining the body and on leaving it.
  Fixed();
  EXPECT_EQ(box->attachedRigidbody(), rb);
  rb->SetVelocity({0, 0, 5});
  // Ten steps at speed 5 move the cart by 1. A box left behind at 0 would reach only to z = 0.5
  // and miss the probe, which begins at 0.9.
  Fixed(10);
  Collider* buf[2];
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 1}, 0.1f, buf), 1);
  EXPECT_EQ(buf[0], box);
  crate->transform()->SetParent(nullptr);
  Fixed();
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
}

// How far below the object moved under a body its collider sits: 0 on the object itself.
class AncestorMovedUnderABody : public PhysicsTest, public testing::WithParamInterface<int> {};

TEST_P(AncestorMovedUnderABody, EveryColliderBelowJoinsAndLeavesTheBody) {
  GameObject* cart = Make("Cart", {0, 0, 0});
  Rigidbody* rb = Body(cart);
  GameObject* arm = Make("Arm", {0, 0, 0});
  GameObject* holder = arm;
  // Zero turns leave the collider on Arm itself; two put it on Arm/Link/Link, where the parent
  // change happens two levels above the collider.
  for (int i = 0; i < GetParam(); ++i) holder = GameObject::Create("Link", holder->transform());
  Collider* box = Box(holder, {1, 1, 1});
  Fixed();
  // Fetches the list anew on each call, so the same check can be used before the collider joins
  // the body and after it leaves.
  auto is_static = [&] {
    const std::vector<Collider*> all = Physics::StaticColliders();
    return std::find(all.begin(), all.end(), box) != all.end();
  };
  ASSERT_TRUE(is_static());
  arm->transform()->SetParent(cart->transform());
  Fixed();
  EXPECT_EQ(box->attachedRigidbody(), rb);
  EXPECT_FALSE(is_static()) << "a body's collider is no static solid";
  rb->SetVelocity({0, 0, 5});
  Fixed(10);
  Collider* buf[2];
  EXPECT_EQ(Physics::OverlapSphere({0, 0, 1}, 0.1f, buf), 1) << "the collider moves with its body";
  arm->transform()->SetParent(nullptr);
  Fixed();
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  EXPECT_TRUE(is_static());
}

INSTANTIATE_TEST_SUITE_P(Physics, AncestorMovedUnderABody, testing::Values(0, 1, 2));

// ---- changes made inside a fixed step -------------------------------------------------------------------

enum class StepChange { ScaledOnABody, MovedOntoABody, MovedOffABody, MovedBetweenBodies };
struct StepChangeCase {
  const char* name;
  StepChange change;
  // Compared with the names of the cart and the wagon, so it must match one of them exactly for
  // that body to be expected to move.
  const char* pushed;  // the body the crate's new shape or place pushes off the wall, if any
};

void PrintTo(const StepChangeCase& c, std::ostream* os) { *os << c.name; }

class ChangeInsideAStep : public PhysicsTest, public testing::WithParamInterface<StepChangeCase> {};

// A crate on a cart (or standing alone) changes in a fixed step, as a wall appears where only its new
// shape or place reaches: the step already pushes whichever body holds the crate then, and no other.
TEST_P(ChangeInsideAStep, TheStepSeesTheNewShape) {
  const StepChangeCase& c = GetParam();
  Apart([&]() -> std::string {
    GameObject* cart = Make("Cart", {0, 0, 0});
    Body(cart);
    Ball(cart, 0.25f);
    GameObject* wagon = Make("Wagon", {0, 0, 10});
    Body(wagon);
    Ball(wagon, 0.25f);
    GameObject* crate = GameObject::Create("Crate", c.change == StepChange::MovedOntoABody ? nullptr : cart->transform());
    // Set as a world position after parenting, so the crate stands at x = 3 whether or not it
    // starts on the cart. It spans 2.5 to 3.5, clear of both balls.
    crate->transform()->SetPosition({3, 0, 0});
    Box(crate, {1, 1, 1});
    // Lets the crate settle with its first holder, so the change below alters something physics
    // has already stepped.
    Fixed(2);
    auto* step = Make("Step", {0, 0, -10})->AddComponent<FixedStepChange>();
    step->change = [&] {
      if (c.change == StepChange::ScaledOnABody) {
        // This wall begins at 4, out of reach of the crate's old edge at 3.5. At three times the
        // size the crate reaches 4.5 and overlaps the wall by 0.5, so a push proves that the new
        // scale was used.
        Box(Make("Wall", {4.5f, 0, 0}), {1, 1, 1});
        crate->transform()->SetLocalScale(Vec3(3));
      } else {
        // This wall begins at 3.4 and overlaps the crate by 0.1 as soon as it appears. Reparenting
        // leaves the crate where it is in the world, so only its holder changes: the wagon is
        // pushed from ten units away, and a crate on no body pushes nobody.
        Box(Make("Wall", {3.9f, 0, 0}), {1, 1, 1});
        crate->transform()->SetParent(c.change == StepChange::MovedOffABody ? nullptr : wagon->transform());
      }
    };
    const Vec3 cart_at = cart->transform()->Position(), wagon_at = wagon->transform()->Position();
    // Exactly one step: the change runs in FixedUpdate and physics follows within the same step. A
    // second step would hide a change that was picked up late.
    Fixed();
    std::string wrong;
    for (auto [body, at] : {std::pair{cart, cart_at}, std::pair{wagon, wagon_at}}) {
      const bool moved = glm::length(body->transform()->Position() - at) > 1e-4f;
      // Reports both kinds of mistake: the expected body staying still, and another body moving,
      // for instance the cart still being pushed after it gave up the crate.
      if (moved != (body->name() == c.pushed)) wrong += body->name() + (moved ? " was pushed; " : " was not pushed; ");
    }
    return wrong;
  });
}

INSTANTIATE_TEST_SUITE_P(Physics, ChangeInsideAStep,
                         testing::Values(StepChangeCase{"ScaledOnABody", StepChange::ScaledOnABody, "Cart"},
                                         StepChangeCase{"MovedOntoABody", StepChange::MovedOntoABody, "Wagon"},
                                         StepChangeCase{"MovedOffABody", StepChange::MovedOffABody, ""},
                                         StepChangeCase{"MovedBetweenBodies", StepChange::MovedBetweenBodies, "Wagon"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TapReachesTheCollidersComponentsThroughTheScreenRay) {
  GameObject* a = Make("A", {0, 0, 0});
  Box(a, {1, 1, 1});
  auto* log_a = a->AddComponent<Listener>();
  GameObject* b = Make("B", {5, 0, 0});
  Box(b, {1, 1, 1});
  auto* log_b = b->AddComponent<Listener>();
  auto& in = engine().scripted();
  // Press and release fall in separate frames, so each is processed on its own and the two points
  // may differ.
  auto tap = [&](Vec2 down, Vec2 up) {
    in.PointerDown(down);
    Frames(1);
    in.PointerUp(up);
    Frames(1);
  };
  tap({0, 0}, {0, 0});
  EXPECT_TRUE(log_a->log.empty()) << "no camera yet: nothing is tapped";

  // The main camera above A, looking down: the middle of the screen is A.
  GameObject* eye = Make("Camera", {0, 10, 0});
  // A pitch of 90 degrees turns the camera to look along -Y, straight at A from ten units above.
  eye->transform()->SetEulerAngles({90, 0, 0});
  eye->AddComponent<Camera>();
  const Vec2 middle(static_cast<float>(Screen::width()) / 2, static_cast<float>(Screen::height()) / 2);
  tap(middle, middle);
  EXPECT_EQ(log_a->log, (std::vector<std::string>{"tap"}));
  world().DestroyImmediate(eye);
  log_a->log.clear();

  // Or any ray the game installs: straight down, one pixel is 0.01 m.
  auto* physics = engine().Module<PhysicsModule>();
  // Screen x becomes world x and screen y becomes world z. Pixel 500 is therefore x = 5, on B, and
  // (10, 10) is (0.1, 0.1), still on A.
  physics->SetScreenRay([](const Vec2& s, Ray& r) {
    r = Ray({s.x / 100.f, 10, s.y / 100.f}, {0, -1, 0});
    return true;
  });
  tap({0, 0}, {10, 10});
  tap({500, 0}, {500, 10});
  tap({0, 0}, {500, 0});  // pressed on A, released on B
  // One entry each: the press and release on different objects must count as a tap for neither of
  // them.
  EXPECT_EQ(log_a->log, (std::vector<std::string>{"tap"}));
  EXPECT_EQ(log_b->log, (std::vector<std::string>{"tap"}));
}

TEST_F(PhysicsTest, BodiesAndCollidersAreLiveBeforeAwake) {
  // Awake has already run when Instantiate returns, so the values BodyReader recorded can be read
  // without stepping.
  GameObject* crate = Instantiate(*Resources::RequireTemplate("Physics/Crate"), Vec3(0, 0, 0));
  auto* reader = crate->GetComponent<BodyReader>();
  EXPECT_TRUE(reader->body_live);
  EXPECT_EQ(reader->colliders_seen, 2) << "its box and its sensor";
  // The velocity was set inside Awake, so this also shows that it was not reset by the rest of the
  // instantiation.
  EXPECT_FLOAT_EQ(crate->GetComponent<Rigidbody>()->velocity().x, 1.f);
  auto* sensor = crate->transform()->Find("Sensor")->gameObject()->GetComponent<Collider>();
  EXPECT_EQ(sensor->attachedRigidbody(), crate->GetComponent<Rigidbody>());
  EXPECT_TRUE(sensor->isTrigger());
}

TEST_F(PhysicsTest, AListOfWheelReferencesBindsEveryWheel) {
  GameObject* cart = Instantiate(*Resources::RequireTemplate("Physics/Steered"), Vec3(0, 1, 0));
  const auto& front = cart->GetComponent<Steering>()->front;
  ASSERT_EQ(front.size(), 2u);
  EXPECT_EQ(front[0].Get(), cart->transform()->Find("WheelL")->gameObject()->GetComponent<WheelCollider>());
  EXPECT_EQ(front[1].Get(), cart->transform()->Find("WheelR")->gameObject()->GetComponent<WheelCollider>());
  EXPECT_EQ(front[0]->attachedRigidbody(), cart->GetComponent<Rigidbody>());
}

// The templates of the "how to use" notes, together: a truck chasing a spline leader with steered wheels,
// a soldier following it on the navigation mesh, a crate resting on the ground.
TEST_F(PhysicsTest, ExampleTemplatesWorkTogether) {
  // The templates are checked before they are used, so bad data is reported by path and not as a
  // failure somewhere in the drive.
  for (const char* path : {"Examples/Crate", "Examples/Truck", "Examples/Level", "Examples/Soldier", "Examples/Track"})
    EXPECT_TRUE(Resources::Check(path).empty()) << path << ": " << testing::PrintToString(Resources::Check(path));
  Instantiate(*Resources::RequireTemplate("Examples/Level"));
  GameObject* track = Instantiate(*Resources::RequireTemplate("Examples/Track"));
  auto* leader = track->transform()->Find("Leader")->gameObject()->GetComponent<SplineFollower>();
  Transform* lt = leader->transform();
  // The truck takes the leader's place and heading, one unit higher, and drops onto its wheels.
  GameObject* truck = Instantiate(*Resources::RequireTemplate("Examples/Truck"), lt->Position() + Vec3(0, 1, 0), lt->Rotation());
  GameObject* soldier = Instantiate(*Resources::RequireTemplate("Examples/Soldier"), Vec3(3, 0, -24));
  GameObject* crate = Instantiate(*Resources::RequireTemplate("Examples/Crate"), Vec3(-8, 2, -10));

  auto* rb = truck->GetComponent<Rigidbody>();
  auto* agent = soldier->GetComponent<NavMeshAgent>();
  std::vector<WheelCollider*> front;
  for (const char* n : {"WheelFL", "WheelFR"}) front.push_back(truck->transform()->Find(n)->gameObject()->GetComponent<WheelCollider>());
  const float max_distance = 8, max_speed = 6;
  auto drive = rx::EveryFixedUpdate([&] {
    Transform* t = truck->transform();
    const float d = glm::length(lt->Position() - t->Position());
    // The leader slows as it gets ahead: at a distance of 4 it moves at 6 x (1 - 0.5) = 3, and
    // from 8 on it waits. The truck can thus always catch up.
    leader->SetFollowSpeed(max_speed * (1 - math::Clamp01(d / max_distance)));
    const Vec3 f = t->Forward();
    rb->SetVelocity({f.x * 5, rb->velocity().y, f.z * 5});
    Vec3 to = lt->Position() - t->Position();
    // The height difference is dropped so that the signed angle about Y measures heading alone.
    to.y = 0;
    // The sign of the angle picks the side to steer to, and the limit of 28 degrees holds even
    // when the leader is behind the truck.
    const float steer = std::clamp(math::SignedAngle(f, to, Vec3(0, 1, 0)), -28.f, 28.f);
    for (auto* w : front) w->SetSteerAngle(steer);
    // The goal is renewed each step to a point 4 units behind the truck; the soldier's final
    // distance is measured from that same point.
    agent->SetDestination(t->Position() - f * 4.f);
  });
  engine().RunFor(12);
  // The callback refers to locals of this test, so it is stopped once the run is over.
  drive.Dispose();
  const Vec3 p = truck->transform()->Position();
  EXPECT_GT(p.z, 25.f);
  EXPECT_NEAR(p.x, 8.f, 1.5f) << "kept to the track";
  EXPECT_GT(truck->transform()->Up().y, 0.95f);
  EXPECT_TRUE(front[0]->isGrounded());
  EXPECT_LT(glm::length(soldier->transform()->Position() - (p - truck->transform()->Forward() * 4.f)), 3.f);
  EXPECT_NEAR(crate->transform()->Position().y, 0.5f, 0.05f);
  Vec3 wp;
  Quat wr;
  front[0]->GetWorldPose(wp, wr);
  EXPECT_LT(glm::length(truck->transform()->Find("WheelFL/Model")->Position() - wp), 1e-4f) << "the visual follows the wheel";
}

TEST_F(PhysicsTest, BadPhysicsDataIsReportedWithTheFile) {
  // Both fragments must occur in the same message, so the file or entry and the reason cannot be
  // matched from two separate errors.
  auto has = [](const std::vector<std::string>& errors, const std::string& a, const std::string& b) {
    for (const auto& e : errors)
      if (e.find(a) != std::string::npos && e.find(b) != std::string::npos) return true;
    return false;
  };
  auto mesh = Resources::Check("Bad/MeshBadIndex");
  EXPECT_TRUE(has(mesh, "MeshBadIndex.json", "triangle index 3")) << testing::PrintToString(mesh);
  auto mask = Resources::Check("Bad/UnknownLayerMask");
  EXPECT_TRUE(has(mask, "UnknownLayerMask.json", "unknown layer \"Lava\"")) << testing::PrintToString(mask);
  const auto* s = Resources::Load<LayerSettings>("Bad/Layers");
  // Fatal on failure, since the pointer is dereferenced just below. The settings have to load even
  // with bad pairs in them, so that Problems can name each one.
  ASSERT_NE(s, nullptr);
  // The variable may share the namespace's name: lookup before :: ignores variables, so
  // layers::Problems still finds the namespace.
  auto layers = layers::Problems(*s, "Bad/Layers.json");
  // The number in each path is the entry's position in ignoreCollisions, so two faulty entries
  // must give two separate messages.
  EXPECT_TRUE(has(layers, "/ignoreCollisions/0", "unknown layer \"Lava\"")) << testing::PrintToString(layers);
  EXPECT_TRUE(has(layers, "/ignoreCollisions/1", "expected a pair")) << testing::PrintToString(layers);
}

}  // namespace
