// A freed hostage: once its cage opens it walks toward the ground point under the main camera (as the
// camera was then) and removes itself on the first physics step its body is on no camera's screen.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/render/renderer.h"

namespace platform {
class Camera;
}

namespace game {

class IMovable;

class AIHostage final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Start() override { Bind(); }
  void StartMove();
  void CheckVisibleCamera();

 private:
  void Bind();

  platform::Ref<platform::Renderer> _renderer;
  IMovable* _mover = nullptr;
  platform::Ref<platform::Camera> _camera;
};

}  // namespace game
