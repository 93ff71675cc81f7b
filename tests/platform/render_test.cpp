// Drawing headless: what a frame would draw (batches per mesh kind, culling, lines, particles), the
// primitive meshes, the window's input conversion, and the window loop's pause on minimise, all
// without a window or GL.
#include <cmath>
#include <map>

#include "platform/input/window_input.h"
#include "platform/render/meshes.h"
#include "platform/render/scene_draw.h"
#include "platform/render/window.h"
#include "platform/test_support.h"

using namespace platform;

namespace {

class RenderTest : public testing_support::EngineTest {
 protected:
  Camera* MakeCamera(const Vec3& at = {0, 0, -10}) {
    GameObject* go = GameObject::Create("Main Camera");
    go->transform()->SetPosition(at);
    return go->AddComponent<Camera>();
  }
  MeshRenderer* MakeMesh(MeshKind kind, const Vec3& at, const Color& color) {
    GameObject* go = GameObject::Create("Mesh");
    go->transform()->SetPosition(at);
    auto* m = go->AddComponent<MeshRenderer>();
    m->mesh = kind;
    m->color = color;
    return m;
  }
};

using K = WindowEvent::Kind;
WindowEvent Pointer(K kind, float x, float y) { return {kind, {x, y}, 0, 0, Key::None}; }

}  // namespace

TEST_F(RenderTest, HundredsOfUnitsInAFewColoursAreOneDrawPerMeshKind) {
  Camera* cam = MakeCamera({0, 5, -30});
  const Color colours[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}};
  for (int i = 0; i < 300; ++i)
    MakeMesh(i % 2 ? MeshKind::Capsule : MeshKind::Box, {static_cast<float>(i % 20) - 10.f, 0, static_cast<float>(i / 20)},
             colours[i % 5]);
  // Out of view: behind the camera, and far off to the side.
  MakeMesh(MeshKind::Box, {0, 0, -60}, colours[0]);
  MakeMesh(MeshKind::Sphere, {500, 0, 0}, colours[0]);
  // Inactive and disabled renderers are not drawn or counted.
  MakeMesh(MeshKind::Sphere, {0, 0, 0}, colours[0])->gameObject()->SetActive(false);
  MakeMesh(MeshKind::Sphere, {0, 0, 0}, colours[0])->SetEnabled(false);
  // See-through and mirrored ones get batches of their own.
  MakeMesh(MeshKind::Box, {0, 0, 5}, {1, 1, 1, 0.5f});
  MakeMesh(MeshKind::Box, {0, 0, 6}, {1, 1, 1, 1})->transform()->SetLocalScale({-1, 1, 1});

  SceneDraw draw;
  draw.Collect(*cam);
  EXPECT_EQ(draw.culled, 2u);
  EXPECT_EQ(draw.InstanceCount(), 302u);
  std::map<std::tuple<MeshKind, bool, bool>, size_t> batches;
  for (const MeshBatch* b : draw.Batches()) batches[{b->mesh, b->transparent, b->mirrored}] = b->instances.size();
  const std::map<std::tuple<MeshKind, bool, bool>, size_t> want = {{{MeshKind::Box, false, false}, 150},
                                                                  {{MeshKind::Capsule, false, false}, 150},
                                                                  {{MeshKind::Box, true, false}, 1},
                                                                  {{MeshKind::Box, false, true}, 1}};
  EXPECT_EQ(batches, want);
  // Opaque batches come before the see-through one, which is drawn last.
  EXPECT_TRUE(draw.Batches().back()->transparent);

  // Each instance carries its own colour; the material's colours reach every renderer sharing it.
  auto* mat = new Material();  // data assets are normally loaded; this one lives for the test run
  mat->color = {0.2f, 0.4f, 0.6f, 1.f};
  mat->emission = {1, 0.5f, 0, 1};
  MeshRenderer* shared = MakeMesh(MeshKind::Cylinder, {0, 0, 0}, colours[0]);
  shared->sharedMaterial = mat;
  draw.Collect(*cam);
  const MeshBatch* cyl = nullptr;
  for (const MeshBatch* b : draw.Batches())
    if (b->mesh == MeshKind::Cylinder) cyl = b;
  ASSERT_NE(cyl, nullptr);
  ASSERT_EQ(cyl->instances.size(), 1u);
  EXPECT_EQ(cyl->instances[0].color, Vec4(0.2f, 0.4f, 0.6f, 1.f));
  EXPECT_EQ(Vec3(cyl->instances[0].emission), Vec3(1, 0.5f, 0));
  EXPECT_EQ(Vec3(cyl->instances[0].model[3]), Vec3(0, 0, 0));
}

TEST_F(RenderTest, TheViewUsesTheMainCameraAndTheSceneLight) {
  Camera* cam = MakeCamera({0, 2, -10});
  cam->backgroundColor = {0.1f, 0.2f, 0.3f, 1};
  SceneDraw draw;
  draw.Collect(*cam);
  EXPECT_EQ(draw.light.direction, SceneLight{}.direction) << "a default light without a Light";
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetRotation(math::Euler(90, 0, 0));  // straight down
  auto* light = sun->AddComponent<Light>();
  light->intensity = 0.5f;
  draw.Collect(*cam);
  EXPECT_NEAR(draw.light.direction.y, -1.f, 1e-5f);
  EXPECT_EQ(draw.light.color, Vec3(0.5f));
  EXPECT_EQ(draw.background, cam->backgroundColor);
  EXPECT_EQ(draw.eye, Vec3(0, 2, -10));
  // A point the camera sees lands where WorldToScreenPoint says, through the matrices drawn with.
  const Vec3 p(1.5f, 0.5f, 4.f);
  const Vec4 clip = draw.projection * draw.view * Vec4(p, 1.f);
  const Vec3 screen = cam->WorldToScreenPoint(p);
  EXPECT_NEAR((clip.x / clip.w + 1.f) * 0.5f * 540.f, screen.x, 1e-2f);
  EXPECT_NEAR((clip.y / clip.w + 1.f) * 0.5f * 960.f, screen.y, 1e-2f);
}

TEST_F(RenderTest, LinesBecomeRibbonsAndParticlesQuads) {
  Camera* cam = MakeCamera({0, 10, -10});
  GameObject* track = GameObject::Create("Track");
  auto* line = track->AddComponent<LineRenderer>();
  line->alignment = LineAlignment::Ground;
  line->width = 2.f;
  line->SetPositions({{0, 0, 0}, {0, 0, 10}, {10, 0, 10}});
  SceneDraw draw;
  draw.Collect(*cam);
  ASSERT_EQ(draw.lines.size(), 2u * 6u) << "two segments, two triangles each";
  // Flat on the ground (just above it), one metre each side of the first segment.
  float min_x = INFINITY, max_x = -INFINITY;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(draw.lines[i].position.y, 0.02f, 1e-4f);
    min_x = std::min(min_x, draw.lines[i].position.x);
    max_x = std::max(max_x, draw.lines[i].position.x);
  }
  EXPECT_NEAR(min_x, -1.f, 1e-4f);
  EXPECT_GT(max_x, 1.f - 1e-4f) << "the bend widens the joint so the edges keep the width";
  line->loop = true;
  draw.Collect(*cam);
  EXPECT_EQ(draw.lines.size(), 3u * 6u) << "a loop closes back to the first point";
  line->SetPositions({{0, 0, 0}});
  draw.Collect(*cam);
  EXPECT_TRUE(draw.lines.empty());

  GameObject* fx = GameObject::Create("Sparks");
  auto* ps = fx->AddComponent<ParticleSystem>();
  ps->Stop(true);
  ps->startLifetime = 1.f;
  ps->Emit(5);
  draw.Collect(*cam);
  EXPECT_EQ(draw.particles.size(), 5u * 6u);
  for (const auto& v : draw.particles) EXPECT_FLOAT_EQ(v.color.w, 1.f);
  // Each quad's corners run from -1 to 1 across it (the round blob's rim at 1), and the quad is as
  // wide as the particle at birth, wider as it ages.
  auto width = [&](size_t quad) {
    const auto& q = draw.particles;
    EXPECT_EQ(q[quad * 6].corner, Vec2(-1, -1));
    EXPECT_EQ(q[quad * 6 + 2].corner, Vec2(1, 1));
    return glm::distance(q[quad * 6].position, q[quad * 6 + 2].position) / std::sqrt(2.f);
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(width(i), ps->startSize, 1e-3f);
  Frames(48);  // 0.8 s: into the last 40% of their life, they fade
  draw.Collect(*cam);
  ASSERT_EQ(draw.particles.size(), 5u * 6u);
  EXPECT_NEAR(draw.particles[0].color.w, 0.5f, 0.05f);
  for (size_t i = 0; i < 5; ++i) EXPECT_GT(width(i), ps->startSize * 1.3f) << "smoke spreads as it rises";
  fx->SetActive(false);
  draw.Collect(*cam);
  EXPECT_TRUE(draw.particles.empty());
}

TEST(Meshes, ClosedMeshesFaceOutwardAndFitTheirBounds) {
  for (MeshKind kind : {MeshKind::Box, MeshKind::Sphere, MeshKind::Cylinder, MeshKind::Capsule, MeshKind::Plane,
                        MeshKind::Quad}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const MeshData m = BuildMesh(kind);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    MeshRenderer probe;
    probe.mesh = kind;
    const Bounds want = probe.LocalBounds();
    Vec3 lo(INFINITY), hi(-INFINITY);
    for (const auto& v : m.vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.f, 1e-4f);
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(lo[a], want.min()[a], 1e-3f);
      EXPECT_NEAR(hi[a], want.max()[a], 1e-3f);
    }
    // Counter-clockwise from outside: each triangle's right-hand normal agrees with its vertices'.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const auto& a = m.vertices[m.indices[i]];
      const auto& b = m.vertices[m.indices[i + 1]];
      const auto& c = m.vertices[m.indices[i + 2]];
      const Vec3 face = glm::cross(b.position - a.position, c.position - a.position);
      if (glm::length(face) < 1e-7f) continue;  // the poles' slivers
      EXPECT_GT(glm::dot(face, a.normal + b.normal + c.normal), 0.f) << "triangle " << i / 3;
    }
  }
}

TEST(WindowInput, ConvertsOnceToScreenPixelsAndKeepsAQuickClickInItsFrame) {
  // A 270x480 window on a display of double density: 540x960 pixels, y flipped.
  EXPECT_EQ(WindowToScreen({0, 0}, {270, 480}, {540, 960}), Vec2(0, 960));
  EXPECT_EQ(WindowToScreen({135, 120}, {270, 480}, {540, 960}), Vec2(270, 720));
  EXPECT_EQ(TouchToScreen({0.25f, 1.f}, {540, 960}), Vec2(135, 0));

  ScriptedInput script;
  WindowInput in(&script);
  InputFrame f;
  // Down and up within one frame: both in it; a second press after the release waits for the next.
  in.Push(Pointer(K::PointerDown, 10, 20));
  in.Push(Pointer(K::PointerUp, 10, 20));
  in.Push(Pointer(K::PointerDown, 30, 40));
  in.Push({K::KeyDown, {}, 0, 0, Key::W});
  in.Poll(f);
  EXPECT_TRUE(f.pointer_pressed);
  EXPECT_TRUE(f.pointer_released);
  EXPECT_EQ(f.pointer_position, Vec2(10, 20));
  EXPECT_TRUE(f.keys_down.empty()) << "what follows the held-back press waits with it";
  in.Poll(f);
  EXPECT_TRUE(f.pointer_pressed);
  EXPECT_FALSE(f.pointer_released);
  EXPECT_EQ(f.pointer_position, Vec2(30, 40));
  EXPECT_EQ(f.keys_down, std::vector<Key>{Key::W});
  in.Push(Pointer(K::PointerUp, 30, 40));
  in.Poll(f);
  EXPECT_TRUE(f.pointer_released);
  // A drag: moves while held report the position only.
  in.Push(Pointer(K::PointerDown, 0, 0));
  in.Poll(f);
  in.Push(Pointer(K::PointerMove, 5, 5));
  in.Push(Pointer(K::PointerMove, 8, 9));
  in.Poll(f);
  EXPECT_FALSE(f.pointer_pressed || f.pointer_released);
  EXPECT_EQ(f.pointer_position, Vec2(8, 9));
  // Losing the window while held: the game still hears the release.
  in.Reset();
  in.Poll(f);
  EXPECT_TRUE(f.pointer_released);
  EXPECT_FALSE(in.PointerHeld());
  // The script's own taps come through, at their own position.
  script.PointerDown({100, 100});
  in.Push(Pointer(K::PointerMove, 1, 1));
  in.Poll(f);
  EXPECT_TRUE(f.pointer_pressed);
  EXPECT_EQ(f.pointer_position, Vec2(100, 100));
}

TEST_F(RenderTest, AQuickClickInTheWindowClicksTheButtonInTheFrameItIsRead) {
  GameObject* menu = Instantiate(*Resources::RequireTemplate("Test/UI/Menu"));
  auto* ok = menu->transform()->Find("Panel/Ok")->gameObject()->GetComponent<Button>();
  std::vector<long> clicked;
  ok->OnClick([&] { clicked.push_back(world().time().frame_count); }).AddTo(ok);
  WindowSession session(engine());
  session.Advance(1.0 / 60);
  // Down and up arrive in one poll, as a quick click or a touch tap does.
  const Vec2 at = ok->ScreenRect().center();
  session.Handle(Pointer(K::PointerDown, at.x, at.y));
  session.Handle(Pointer(K::PointerUp, at.x, at.y));
  session.Advance(1.0 / 60);
  EXPECT_EQ(clicked, std::vector<long>{world().time().frame_count});
  session.Advance(1.0 / 60);
  EXPECT_EQ(clicked.size(), 1u);
}

TEST_F(RenderTest, MinimisingPausesTheGameAndStopsItsFrames) {
  struct PauseProbe : Component {
    std::vector<bool> heard;
    int updates = 0;
    void OnApplicationPause(bool paused) override { heard.push_back(paused); }
    void Update() override { ++updates; }
  };
  auto* probe = GameObject::Create("Probe")->AddComponent<PauseProbe>();
  WindowSession session(engine());
  EXPECT_TRUE(session.Advance(1.0 / 60));
  const long frames = world().time().frame_count;
  const double t = world().time().time;
  session.Handle({K::Minimized});
  session.Handle({K::Minimized});  // said twice, heard once
  EXPECT_TRUE(world().Paused());
  EXPECT_FALSE(session.Advance(0.5));
  EXPECT_FALSE(session.Advance(0.5));
  EXPECT_EQ(world().time().frame_count, frames);
  EXPECT_EQ(world().time().time, t);
  // Input while minimised goes nowhere.
  session.Handle({K::KeyDown, {}, 0, 0, Key::G});
  session.Handle({K::Restored});
  EXPECT_FALSE(world().Paused());
  EXPECT_TRUE(session.Advance(1.0 / 60));
  EXPECT_FALSE(Input::KeyDown(Key::G));
  EXPECT_EQ(probe->heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(probe->updates, 2);

  // A long hitch steps a clamped frame; a resize reaches the screen and the canvas scale.
  session.Advance(5.0);
  EXPECT_NEAR(world().time().unscaled_delta_time, WindowSession::kMaxFrameTime, 1e-6);
  GameObject* hud = GameObject::Create("Hud");
  auto* canvas = hud->AddComponent<Canvas>();
  session.Handle({K::Resized, {}, 1080, 1920});
  EXPECT_EQ(Screen::size(), Vec2(1080, 1920));
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.f);
  // Window input reaches the game in the same frame; the window's close ends the loop.
  session.Handle(Pointer(K::PointerDown, 40, 50));
  session.Advance(1.0 / 60);
  EXPECT_TRUE(Input::Current().GetPointerDown());
  EXPECT_EQ(Input::Current().PointerPosition(), Vec2(40, 50));
  EXPECT_FALSE(session.closed());
  session.Handle({K::Quit});
  EXPECT_TRUE(session.closed());
}
