// Cameras headless: projection against hand-computed points, virtual camera priority switching,
// follow and look-at, impulse shake, and visibility computed without drawing.
#include <cmath>

#include "platform/test_support.h"

using namespace platform;

namespace {

// Compares per component, so eps bounds each axis and not the distance. A failure is reported at
// the lines below, not at the caller's.
void ExpectVec(const Vec3& a, const Vec3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class CameraTest : public testing_support::EngineTest {
 protected:
  // Unrotated, the camera looks along +Z, so from the default place the origin lies 10 m in front
  // of it.
  Camera* MakeCamera(const Vec3& at = {0, 0, -10}) {
    GameObject* go = GameObject::Create("Main Camera");
    go->transform()->SetPosition(at);
    return go->AddComponent<Camera>();
  }
  VirtualCamera* MakeVirtual(const char* name, int priority, const Vec3& at, bool enabled = true) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* v = go->AddComponent<VirtualCamera>();
    v->priority = priority;
    v->SetEnabled(enabled);
    return v;
  }
};

}  // namespace

TEST_F(CameraTest, WorldToScreenMatchesAHandComputedPoint) {
  Camera* cam = MakeCamera();
  // 10 m in front, fov 60: the view is 2 * 10 * tan 30° = 11.547 m tall, 0.5625 of that wide.
  // (1, 2, 0): x = (1 / 3.2476 + 1) / 2 * 540 = 353.14, y = (2 / 5.7735 + 1) / 2 * 960 = 646.28.
  ExpectVec(cam->WorldToScreenPoint({1, 2, 0}), {353.138f, 646.277f, 10.f}, 2e-3f);
  // z is the depth in front of the camera: 5 - (-10) = 15. A point on the axis lands at the middle
  // of the 540 x 960 screen at any depth.
  ExpectVec(cam->WorldToScreenPoint({0, 0, 5}), {270, 480, 15});
  // Back again, at the same depth.
  ExpectVec(cam->ScreenToWorldPoint({353.138f, 646.277f, 10.f}), {1, 2, 0}, 1e-3f);

  // Turned 90° to the right (+Z toward +X) the camera looks along +X.
  cam->transform()->SetPositionAndRotation({0, 0, 0}, math::Euler(0, 90, 0));
  ExpectVec(cam->WorldToScreenPoint({10, 0, 0}), {270, 480, 10});
  EXPECT_LT(cam->WorldToScreenPoint({10, 0, 1}).x, 270.f) << "+Z is now on the camera's left";

  const Ray centre = cam->ScreenPointToRay({270, 480});
  ExpectVec(centre.direction, {1, 0, 0});
  // The ray starts on the near plane and not at the eye.
  ExpectVec(centre.origin, {cam->nearClipPlane, 0, 0});
  // (540, 960) is the top right corner. The camera sits at the origin looking along +X, so the
  // point's x is its depth, which is less than the 20 m travelled along the slanted ray.
  const Ray corner = cam->ScreenPointToRay({540, 960});
  ExpectVec(cam->WorldToScreenPoint(corner.GetPoint(20)), {540, 960, corner.GetPoint(20).x}, 1e-2f);
}

TEST_F(CameraTest, ProjectionFollowsTheWindowSizeAndFieldOfView) {
  Camera* cam = MakeCamera();
  // Twice the width and height keep the aspect, so the pixel coordinates double: 353.138 becomes
  // 706.276. The camera was made first, so the size has to be read at projection time.
  Screen::SetSize(1080, 1920);
  ExpectVec(cam->WorldToScreenPoint({1, 2, 0}), {706.276f, 1292.554f, 10.f}, 4e-3f);
  cam->fieldOfView = 90;  // tan 45° = 1: 10 m up is the top edge
  EXPECT_NEAR(cam->WorldToScreenPoint({0, 10, 0}).y, 1920.f, 1e-2f);
}

TEST_F(CameraTest, HighestPriorityEnabledVirtualCameraTakesOver) {
  Camera* cam = MakeCamera({0, 50, 0});
  Frames(1);
  ExpectVec(cam->transform()->Position(), {0, 50, 0});  // no virtual camera: the camera stays put

  VirtualCamera* truck = MakeVirtual("TruckCam", 10, {0, 5, -10});
  VirtualCamera* point = MakeVirtual("PointCam", 20, {30, 8, 0}, false);
  point->fieldOfView = 40;
  Frames(1);
  EXPECT_TRUE(truck->IsLive());
  ExpectVec(cam->transform()->Position(), {0, 5, -10});

  point->SetEnabled(true);
  Frames(1);
  EXPECT_TRUE(point->IsLive());
  EXPECT_FALSE(truck->IsLive());
  ExpectVec(cam->transform()->Position(), {30, 8, 0});
  // Going live carries the virtual camera's field of view to the real one along with the position.
  EXPECT_FLOAT_EQ(cam->fieldOfView, 40.f);

  point->SetEnabled(false);
  Frames(1);
  EXPECT_TRUE(truck->IsLive());
  ExpectVec(cam->transform()->Position(), {0, 5, -10});

  // Equal priorities: the one enabled last wins; deactivating its object counts as disabling.
  VirtualCamera* scope = MakeVirtual("ScopeCam", 10, {1, 1, 1});
  Frames(1);
  EXPECT_TRUE(scope->IsLive());
  scope->gameObject()->SetActive(false);
  Frames(1);
  EXPECT_TRUE(truck->IsLive());
  EXPECT_EQ(CameraModule::Get()->Live(), truck);
}

TEST_F(CameraTest, BlendTimeEasesTheViewToANewLiveCamera) {
  Camera* cam = MakeCamera();
  cam->blendTime = 0.5f;
  MakeVirtual("A", 10, {0, 0, 0});
  Frames(1);
  ExpectVec(cam->transform()->Position(), {0, 0, 0});  // the first live camera is a cut
  MakeVirtual("B", 20, {10, 0, 0});
  // The step that switches to B already counts toward the blend: 0.25 of 0.5 s gives s = 0.5, and
  // the next step brings s to 1.
  engine().Step(0.25);
  ExpectVec(cam->transform()->Position(), {5, 0, 0});  // half way, eased: 3s² - 2s³ at 0.5 is 0.5
  engine().Step(0.25);
  ExpectVec(cam->transform()->Position(), {10, 0, 0});
}

TEST_F(CameraTest, FollowAndLookAtWriteTheVirtualCamerasOwnTransform) {
  GameObject* truck = GameObject::Create("Truck");
  GameObject* cam_go = GameObject::Create("TruckCam");
  auto* v = cam_go->AddComponent<VirtualCamera>();
  v->follow = truck->transform();
  v->lookAt = truck->transform();
  v->followOffset = {0, 5, -10};
  v->lookAtOffset = {0, 1, 0};
  Frames(1);
  ExpectVec(cam_go->transform()->Position(), {0, 5, -10});
  ExpectVec(cam_go->transform()->Forward(), math::Normalized({0, -4, 10}));

  // The default offset turns with the target's heading: facing +X, "behind" is -X.
  truck->transform()->SetPositionAndRotation({20, 0, 0}, math::Euler(0, 90, 0));
  // Turned by 90°, the offset (0, 5, -10) becomes (-10, 5, 0), and 20 - 10 = 10. In world space it
  // stays as written, which puts the camera at (20, 5, -10).
  Frames(1);
  ExpectVec(cam_go->transform()->Position(), {10, 5, 0});
  v->offsetSpace = FollowSpace::World;
  Frames(1);
  ExpectVec(cam_go->transform()->Position(), {20, 5, -10});

  // Damping lags behind and closes in.
  v->damping = 0.5f;
  truck->transform()->SetPosition({40, 0, 0});
  engine().Step(0.1);
  // The world offset has no x part, so the camera's x can be compared with the truck's directly:
  // it starts at 20 and heads for 40.
  const float x = cam_go->transform()->Position().x;
  EXPECT_GT(x, 20.f);
  EXPECT_LT(x, 40.f);
  engine().RunFor(5.0);
  EXPECT_NEAR(cam_go->transform()->Position().x, 40.f, 1e-2f);
}

TEST_F(CameraTest, ImpulsesShakeTheMainCameraAndDieOut) {
  Camera* cam = MakeCamera({0, 0, 0});
  GameObject* tower = GameObject::Create("Tower");
  auto* impulse = tower->AddComponent<ImpulseSource>();
  impulse->amplitude = 0.5f;
  impulse->duration = 0.4f;
  Frames(1);
  impulse->GenerateImpulse();
  float biggest = 0;
  for (int i = 0; i < 20; ++i) {
    Frames(1);
    biggest = std::max(biggest, glm::length(cam->transform()->Position()));
  }
  EXPECT_GT(biggest, 0.05f);
  // 0.5 on each of two axes gives at most 0.5 * √2 = 0.707. The camera rests at the origin, so its
  // distance from there is the shake itself.
  EXPECT_LE(biggest, 0.5f * std::sqrt(2.f) + 1e-4f);
  Frames(10);  // past 0.4 s
  EXPECT_EQ(CameraModule::Get()->RunningImpulses(), 0u);
  // The shake must be taken off again in full; a remainder would let the camera drift with each
  // impulse.
  ExpectVec(cam->transform()->Position(), {0, 0, 0}, 1e-5f);
}

TEST_F(CameraTest, VisibilityIsComputedWithoutDrawing) {
  Camera* cam = MakeCamera({0, 0, 0});
  auto make = [](const char* name, Vec3 at, MeshKind mesh = MeshKind::Box) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    return r;
  };
  struct Case {
    Renderer* r;
    bool visible;
  };
  // No frame runs in this test: visibility follows from the transforms at the moment of the call.
  // At 10 m half the view is 3.2476 m wide, so EdgeOfView's centre at 3.65 is outside and just its
  // box's extent makes it visible.
  const Case cases[] = {
      {make("Ahead", {0, 0, 10}), true},
      {make("Behind", {0, 0, -10}), false},
      {make("FarLeft", {-50, 0, 10}), false},
      {make("EdgeOfView", {3.25f + 0.4f, 0, 10}), true},  // its box still pokes into the view
      {make("BeyondFar", {0, 0, 1200}), false},
      {make("AroundTheEye", {0, 0, 0}), true},            // its box reaches past the near plane
      {make("Ground", {0, -1, 0}, MeshKind::Plane), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.r->isVisible(), c.visible) << c.r->gameObject()->name();

  // Any camera counts; none means nothing is visible; a disabled renderer is not visible.
  GameObject* rear = GameObject::Create("Rear");
  // Facing -Z, this camera sees what lies behind the main one. Its isMain is cleared so that
  // Camera::main() keeps giving the first.
  rear->transform()->SetRotation(math::Euler(0, 180, 0));
  auto* rear_cam = rear->AddComponent<Camera>();
  rear_cam->isMain = false;
  EXPECT_TRUE(cases[1].r->isVisible());
  EXPECT_EQ(Camera::main(), cam);
  cam->SetEnabled(false);
  rear_cam->SetEnabled(false);
  EXPECT_FALSE(cases[0].r->isVisible());
  EXPECT_EQ(Camera::main(), nullptr);
  // Switched on again first, so that the next result comes from the disabled renderer and not from
  // the lack of a camera.
  cam->SetEnabled(true);
  cases[0].r->SetEnabled(false);
  EXPECT_FALSE(cases[0].r->isVisible());
}

TEST_F(CameraTest, MaterialColoursAreSharedAndRendererColoursAreNot) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  auto* ra = a->AddComponent<MeshRenderer>();
  auto* rb = b->AddComponent<MeshRenderer>();
  Material shared;
  shared.color = Color(0.5f, 0.5f, 0.5f);
  ra->sharedMaterial = &shared;
  rb->sharedMaterial = &shared;
  shared.SetColor("_Emission", Color(1, 0, 0));
  EXPECT_EQ(ra->EmissionColor(), Color(1, 0, 0));
  EXPECT_EQ(rb->GetColor("_EmissionColor"), Color(1, 0, 0)) << "both names reach the glow";
  // A colour set on a renderer overrides the material for that renderer alone; the shared material
  // stays grey, as rb shows.
  ra->SetColor("_Color", Color(0, 1, 0));
  EXPECT_EQ(ra->BaseColor(), Color(0, 1, 0));
  EXPECT_EQ(rb->BaseColor(), Color(0.5f, 0.5f, 0.5f));
  shared.SetColor("_Rim", Color(0, 0, 1));
  EXPECT_TRUE(shared.HasColor("_Rim"));
  EXPECT_EQ(rb->GetColor("_Rim"), Color(0, 0, 1));
  // The material is a local of this test, while the renderers live on until the engine is torn
  // down after the body, so their pointers to it are cleared here.
  ra->sharedMaterial = nullptr;
  rb->sharedMaterial = nullptr;
}

TEST_F(CameraTest, TemplatesBindTargetsAndMayStartAVirtualCameraDisabled) {
  Camera* cam = MakeCamera({0, 50, 0});
  VirtualCamera* truck = MakeVirtual("TruckCam", 10, {1, 2, 3});
  GameObject* point = Instantiate(*Resources::RequireTemplate("Test/Cameras/Point"));
  auto* v = point->transform()->Find("Cam")->gameObject()->GetComponent<VirtualCamera>();
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->enabled());
  EXPECT_EQ(v->follow.Get(), point->transform()->Find("Target"));
  Frames(1);
  EXPECT_TRUE(truck->IsLive());
  v->SetEnabled(true);  // the point is being fought
  Frames(1);
  EXPECT_TRUE(v->IsLive());
  // The view slopes down from (0, 6, 22) along (0, -6, 8), a length of 10, and reaches y = 0 at
  // (0, 0, 30).
  ExpectVec(cam->transform()->Position(), {0, 6, 22});
  ExpectVec(cam->transform()->Forward(), math::Normalized({0, -6, 8}));

  // An override may switch it on and change its priority.
  GameObject* live = Instantiate(*Resources::RequireTemplate("Test/Cameras/LivePoint"));
  // No frame is needed: the override is already in place when Instantiate returns, down in the
  // nested Point.
  auto* lv = live->transform()->Find("Point/Cam")->gameObject()->GetComponent<VirtualCamera>();
  EXPECT_TRUE(lv->enabled());
  EXPECT_EQ(lv->priority, 5);
}
