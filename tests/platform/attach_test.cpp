// Engine parts (canvases, cameras, renderers, clips...) join their modules in OnAttach: it must run
// once per component, with the template's references already bound.
#include "platform/test_support.h"

using namespace platform;

namespace {

class AttachProbe : public Component {
 public:
  Ref<AttachProbe> other;
  int attached = 0;
  bool bound_when_attached = false;
  static void Fields(FieldTable& t) { t.Add("other", &AttachProbe::other); }
  void OnAttach() override {
    ++attached;
    bound_when_attached = static_cast<bool>(other);
  }
};
CONVOY_COMPONENT(AttachProbe);

class AttachTest : public testing_support::EngineTest {};

}  // namespace

TEST_F(AttachTest, TemplateComponentsAttachOnceAfterReferencesAreBound) {
  GameObject* root = Instantiate(*Resources::RequireTemplate("Test/Attach"));
  auto* probe = root->GetComponent<AttachProbe>();
  auto* child = root->transform()->Find("Child")->gameObject()->GetComponent<AttachProbe>();
  EXPECT_EQ(probe->attached, 1);
  EXPECT_EQ(child->attached, 1);
  EXPECT_TRUE(probe->bound_when_attached);
  // Added by code, a component attaches at once.
  EXPECT_EQ(GameObject::Create("Loose")->AddComponent<AttachProbe>()->attached, 1);
}
