// Level stand-ins for the physics and navigation benchmarks: a flat ground and scattered crates.
#pragma once

#include "platform/platform.h"

namespace bench {

inline platform::GameObject* Block(const platform::Vec3& at, const platform::Vec3& size, const char* layer) {
  platform::GameObject* go = platform::GameObject::Create("Block");
  go->SetLayer(platform::layers::FromName(layer));
  go->transform()->SetPosition(at);
  go->AddComponent<platform::BoxCollider>()->SetSize(size);
  return go;
}

// A square ground of `size` metres with its top at y = 0 and `crates` obstacles 1..4 m wide on it.
inline void Level(float size, int crates) {
  Block({0, -0.5f, 0}, {size, 1, size}, "Ground");
  platform::Random& r = platform::Rng();
  const float reach = size * 0.5f - 5;
  for (int i = 0; i < crates; ++i)
    Block({r.Range(-reach, reach), 1, r.Range(-reach, reach)}, {r.Range(1.f, 4.f), 2, r.Range(1.f, 4.f)}, "Obstacle");
}

}  // namespace bench
