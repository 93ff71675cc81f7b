// Views riding on a unit: the hit-point bar above it (a world-space canvas whose fill follows the
// unit's observable hit points, hidden while the unit is dead), and the miner's mine, shown only while
// its carrier stands still.
#pragma once

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/canvas.h"
#include "platform/ui/widgets.h"

namespace platform {
class Camera;
}

namespace game {

class UnitBase;
class UnitMover;

class HPViewer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Start() override;
  void ChangeHPValue(int hp);
  // The argument is the death flag: the bar shows while it is false.
  void SetVisible(bool flag);

 private:
  platform::Ref<UnitBase> _unit;
  platform::Ref<platform::Canvas> _canvas;
  platform::Ref<platform::Image> _foreground;
  platform::Ref<platform::Camera> _camera;
  int _maxHP = 0;
};

class MineWeaponViewer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  void Start() override;
  void SetActive(float speed);

 private:
  platform::Ref<UnitMover> _mover;
  platform::Ref<platform::GameObject> _weapon;
  bool _isVisible = false;
};

}  // namespace game
