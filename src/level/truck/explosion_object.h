// A physics blast on a body: an explosion force from a point near the object, moved at random in the
// horizontal plane so repeated blasts don't all push the same way.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/rigidbody.h"

namespace game {

class ExplosionObject : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Awake() override;
  // One blast of strength `explosion`.
  void Explosion(float explosion);

 protected:
  virtual void Initialize() = 0;
  platform::Rigidbody* Rb() const { return _rb.Get(); }

 private:
  platform::Ref<platform::Rigidbody> _rb;
  float _radius = 5.f;
  float _up = 0.f;
  float _maxRandomDistance = 0.f;
  platform::ForceMode _forceMode = platform::ForceMode::Force;
  platform::Ref<platform::Transform> _transform;
};

}  // namespace game
