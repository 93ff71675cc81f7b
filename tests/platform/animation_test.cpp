// Animation curves (keys, tangents, wrap modes, their data form), the animator stand-in and particles.
#include <cmath>
#include <string>
#include <vector>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Runs the text through the curve's field codec. Messages go to the caller's list, or to a local
// one that is dropped, so a test that passes no list notices a bad curve only by the values it
// gives.
AnimationCurve ReadCurve(const std::string& text, std::vector<std::string>* errors = nullptr) {
  std::vector<std::string> local;
  LoadContext ctx("curve.json", errors ? errors : &local);
  AnimationCurve c;
  FieldCodec<AnimationCurve>::Read(json::parse(text), c, ctx);
  return c;
}

class AnimationTest : public testing_support::EngineTest {};

}  // namespace

TEST(CurveTest, EvaluatesKeysTangentsAndWraps) {
  struct Case {
    const char* curve;
    std::vector<std::pair<float, float>> samples;  // (time, value)
  };
  // The smooth peak's outer keys take the slope of their segment, 1 / 0.5 = 2, so half way up the
  // cubic gives 0.5 + 0.5 * 2 / 8 = 0.625, not the straight line's 0.5. Loop maps 1.25 to 0.25 and
  // -0.25 to 0.75. PingPong runs back after the end, so 1.25 reads 0.75 and 2.5 reads 0.5; it is
  // set for the end alone, so -3 still clamps to the first key.
  const Case cases[] = {
      {"2.5", {{-1, 2.5f}, {0, 2.5f}, {7, 2.5f}}},
      {R"({"keys": [[0, 0], [1, 10]], "tangents": "Linear"})", {{-1, 0}, {0.25f, 2.5f}, {1, 10}, {3, 10}}},
      // A smooth peak is flat at the top: no overshoot above 1.
      {"[[0, 0], [0.5, 1], [1, 0]]", {{0.5f, 1}, {0.25f, 0.625f}, {0.75f, 0.625f}}},
      {R"({"keys": [[0, 0], [0.5, 1], [1, 0]], "tangents": "Step"})", {{0.25f, 0}, {0.5f, 1}, {0.99f, 1}, {1, 0}}},
      // Explicit tangents: a key leaving with slope 2 and arriving flat.
      {"[[0, 0, 0, 2], [1, 1, 0, 0]]", {{0.5f, 0.5f * 0.5f * 2 * 0.5f + 0.5f}}},
      {R"({"keys": [[0, 0], [1, 10]], "tangents": "Linear", "wrapMode": "Loop"})", {{1.25f, 2.5f}, {-0.25f, 7.5f}}},
      {R"({"keys": [[0, 0], [1, 10]], "tangents": "Linear", "postWrapMode": "PingPong"})",
       {{1.25f, 7.5f}, {2.5f, 5}, {-3, 0}}},
      {R"([{"time": 0, "value": 1}, {"time": 2, "value": 3, "inTangent": "step"}])", {{1.9f, 1}, {2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve);
    std::vector<std::string> errors;
    const AnimationCurve curve = ReadCurve(c.curve, &errors);
    // The message operand is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (auto [t, v] : c.samples) EXPECT_NEAR(curve.Evaluate(t), v, 1e-4f) << "at " << t;
  }
}

TEST(CurveTest, SmoothKeysStayWithinTheirNeighboursAndLinearRampsStayStraight) {
  const AnimationCurve ramp = ReadCurve("[[0, 0], [1, 1], [2, 2]]");
  for (float t = 0; t <= 2.f; t += 0.1f) EXPECT_NEAR(ramp.Evaluate(t), t, 1e-4f);
  // The segments rise by 0.1 and 0.9. A middle slope of 0.5, their average, would let the first
  // segment climb to about 0.007 at t = 0.2 and sink back to 0 at t = 0.5, so the tangent has to
  // be held lower.
  const AnimationCurve rise = ReadCurve("[[0, 0], [1, 0.1], [2, 1]]");
  float last = -1;
  for (float t = 0; t <= 2.f; t += 0.05f) {
    const float v = rise.Evaluate(t);
    EXPECT_GE(v, last - 1e-5f) << "a rising set of keys never dips, at " << t;
    last = v;
  }
}

TEST(CurveTest, BadCurvesNameThePlace) {
  struct Case {
    const char* curve;
    const char* message;
  };
  // Each message is matched as a part of the first error. The paths point into the JSON: two keys
  // at the same time are reported at the second one, /1.
  const Case cases[] = {
      {"[[0, 0], [0, 1]]", "curve.json: /1: keys must be in increasing time order"},
      {"[[0]]", "curve.json: /0: expected a key [time, value]"},
      {R"({"points": []})", "unknown curve field \"points\""},
      {R"({"keys": [{"time": 0}]})", "curve.json: /keys/0: a key needs \"time\" and \"value\""},
      {R"({"keys": [[0, 1, "up", 0]]})", "expected a tangent (a number or \"step\")"},
      {R"({"keys": [], "wrapMode": "Bounce"})", "unknown value \"Bounce\""},
      {"\"flat\"", "expected a curve"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    ReadCurve(c.curve, &errors);
    ASSERT_FALSE(errors.empty()) << c.curve;
    EXPECT_NE(errors.front().find(c.message), std::string::npos) << errors.front();
  }
}

TEST(CurveTest, BuiltInCode) {
  AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 4);
  EXPECT_NEAR(c.Evaluate(0.5f), 1.f, 1e-5f);
  c.AddKey(1, 0);  // a dip in the middle; tangents are made smooth again
  EXPECT_NEAR(c.Evaluate(1), 0.f, 1e-5f);
  EXPECT_EQ(c.length(), 3);
  EXPECT_NEAR(AnimationCurve::EaseInOut(0, 0, 1, 1).Evaluate(0.5f), 0.5f, 1e-5f);
  // Flat ends make the start slow: 3 * 0.01 - 2 * 0.001 = 0.028 at 0.1, well below the straight
  // line.
  EXPECT_LT(AnimationCurve::EaseInOut(0, 0, 1, 1).Evaluate(0.1f), 0.1f);
  EXPECT_EQ(AnimationCurve().Evaluate(3), 0.f);
}

TEST_F(AnimationTest, AnimatorRecordsParametersByNameAndHash) {
  GameObject* unit = GameObject::Create("Unit");
  auto* a = unit->AddComponent<Animator>();
  const int speed = Animator::StringToHash("Speed");
  EXPECT_EQ(speed, Animator::StringToHash("Speed"));
  EXPECT_NE(speed, Animator::StringToHash("speed"));
  a->SetFloat(speed, 3.5f);
  EXPECT_FLOAT_EQ(a->GetFloat("Speed"), 3.5f);
  a->SetBool("Aiming", true);
  EXPECT_TRUE(a->GetBool(Animator::StringToHash("Aiming")));
  a->SetTrigger("Hit");
  // Setting a trigger that is already set still counts: the flag tells that it is pending, the
  // count how often it was set.
  a->SetTrigger("Hit");
  EXPECT_TRUE(a->IsTriggerSet("Hit"));
  EXPECT_EQ(a->TriggerCount("Hit"), 2);
  a->ResetTrigger("Hit");
  EXPECT_FALSE(a->IsTriggerSet("Hit"));
  EXPECT_EQ(a->ParameterName(Animator::StringToHash("Aiming")), "Aiming");
  // Enabling again (a pooled unit handed out anew) starts from a clean slate.
  a->SetEnabled(false);
  a->SetEnabled(true);
  EXPECT_EQ(a->TriggerCount("Hit"), 0);
  EXPECT_EQ(a->GetFloat(speed), 0.f);
}

TEST_F(AnimationTest, AnimatorBobsWhileMovingAndFallsWhenDead) {
  GameObject* unit = GameObject::Create("Unit");
  GameObject* model = GameObject::Create("Model", unit->transform());
  model->transform()->SetLocalPosition({0, 0.5f, 0});
  auto* a = unit->AddComponent<Animator>();
  a->model = model->transform();
  Frames(3);
  EXPECT_EQ(model->transform()->LocalPosition(), Vec3(0, 0.5f, 0)) << "standing still: no bob";

  a->SetFloat("Speed", 2.f);
  float highest = 0;
  // The bob is measured from the model's rest height of 0.5, so it must be added to the authored
  // position and not replace it. The peak over 60 frames has to come within 10% of bobHeight
  // without passing it.
  for (int i = 0; i < 60; ++i) {
    Frames(1);
    highest = std::max(highest, model->transform()->LocalPosition().y - 0.5f);
  }
  EXPECT_GT(highest, a->bobHeight * 0.9f);
  EXPECT_LE(highest, a->bobHeight + 1e-5f);

  a->SetFloat("Speed", 0.f);
  Frames(30);
  EXPECT_NEAR(model->transform()->LocalPosition().y, 0.5f, 1e-5f) << "settles back when it stops";

  a->SetTrigger("Die");
  engine().RunFor(1.0);
  EXPECT_TRUE(a->IsFallen());
  EXPECT_FALSE(a->IsTriggerSet("Die")) << "the fall consumed the trigger";
  EXPECT_NEAR(model->transform()->LocalEulerAngles().x, 90.f, 1e-2f);
  EXPECT_EQ(unit->transform()->LocalPosition(), Vec3(0)) << "only the model moves";

  // Reactivating the object must undo both the fallen state and the pose, or a reused unit would
  // come back lying down.
  unit->SetActive(false);
  unit->SetActive(true);
  EXPECT_FALSE(a->IsFallen());
  EXPECT_NEAR(model->transform()->LocalEulerAngles().x, 0.f, 1e-3f);
}

TEST_F(AnimationTest, ParticlesPlayStopAndBurst) {
  GameObject* fx = GameObject::Create("Fx");
  fx->transform()->SetPosition({0, 1, 0});
  auto* ps = fx->AddComponent<ParticleSystem>();  // plays on awake: 10 a second, 1 s each
  EXPECT_TRUE(ps->isPlaying());
  engine().RunFor(0.5);
  // 10 a second for 0.5 s is 5, give or take one for where the frames fall.
  EXPECT_NEAR(ps->particleCount(), 5, 1);
  for (const Particle& p : ps->Particles()) EXPECT_GT(p.position.z, 0.f) << "emitted along the forward cone";

  ps->Stop();
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->IsAlive());
  engine().RunFor(1.1);
  EXPECT_EQ(ps->particleCount(), 0) << "stopped systems let their particles die out";
  EXPECT_FALSE(ps->IsAlive());

  ps->Emit(7);
  EXPECT_EQ(ps->particleCount(), 7);
  ps->Clear();

  // A one-shot burst with a child system: Play reaches both, and the parent stops after its duration.
  ps->looping = false;
  ps->duration = 0.2f;
  ps->emissionRate = 0;
  ps->burst = 12;
  GameObject* sparks = GameObject::Create("Sparks", fx->transform());
  auto* child = sparks->AddComponent<ParticleSystem>();
  // The child began to play when it was added. Stop(true) also drops the particles it has, so the
  // 3 counted later come from its burst alone.
  child->Stop(true);
  child->emissionRate = 0;
  child->burst = 3;
  ps->Play();
  EXPECT_EQ(ps->particleCount(), 12);
  EXPECT_EQ(child->particleCount(), 3);
  // 0.3 s is past the 0.2 s duration but short of the particles' 1 s life, so Stop(true) still has
  // particles to remove, in the child as well.
  engine().RunFor(0.3);
  EXPECT_FALSE(ps->isPlaying());
  ps->Stop(true);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_EQ(child->particleCount(), 0);

  ps->maxParticles = 4;
  ps->Emit(10);
  EXPECT_EQ(ps->particleCount(), 4);
}

TEST_F(AnimationTest, ParticlesDoNotShiftTheGamesRandomSequence) {
  const float first = Rng().Value();
  // The old engine is destroyed before the new one is built; a plain assignment would build the
  // new one while the old still lives. The comparison rests on each fresh engine starting the same
  // random sequence.
  engine_.reset();
  engine_ = std::make_unique<Engine>();
  GameObject* fx = GameObject::Create("Fx");
  fx->AddComponent<ParticleSystem>()->Emit(50);
  Frames(5);
  EXPECT_EQ(Rng().Value(), first);
}

// A NaN or infinite time (a broken clock, a bad frame time) gives a key's value, never a read past the keys.
TEST(CurveTest, NonFiniteTimesGiveAValueOfTheCurve) {
  for (const char* wrap : {"Clamp", "Loop", "PingPong"}) {
    SCOPED_TRACE(wrap);
    const AnimationCurve curve =
        ReadCurve(std::string(R"({"keys": [[0, 1], [0.5, 4], [1, 2]], "wrapMode": ")") + wrap + "\"}");
    for (float t : {NAN, INFINITY, -INFINITY}) {
      const float v = curve.Evaluate(t);
      // Only the values of the end keys pass. The middle key's 4 fails, and so does NaN, which
      // compares unequal to everything.
      EXPECT_TRUE(v == 1 || v == 2) << "at " << t << ": " << v;
    }
  }
}
