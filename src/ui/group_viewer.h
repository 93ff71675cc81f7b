// A row of item buttons: the action bar's four items (soldier, support, skill, tank at indices 0 to
// 3) and the shop's groups of cards. Items are parented under `_content`, which lays them out.
#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/rect_transform.h"
#include "ui/item_skill.h"

namespace game {

class GroupViewer final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);

  // Appends the item and moves it under the content, keeping where it is, at scale 1.
  void Add(ItemBase* item);
  // Destroys every item's object (at the end of the frame) and empties the list.
  void Clear();

  std::vector<platform::Ref<ItemBase>>& Items() { return _items; }
  const std::vector<platform::Ref<ItemBase>>& Items() const { return _items; }
  void SetItems(std::vector<platform::Ref<ItemBase>> items) { _items = std::move(items); }

  // The item at `index` while it lives, else nullptr.
  ItemBase* Item(size_t index) const { return index < _items.size() ? _items[index].Get() : nullptr; }

 private:
  platform::Ref<platform::RectTransform> _content;
  std::vector<platform::Ref<ItemBase>> _items;
};

// Lays its active children out in one row centred in its rect, in hierarchy order, each at its own
// size with `spacing` between them, every frame before drawing.
class HorizontalLayoutGroup final : public platform::Component {
 public:
  static void Fields(platform::FieldTable& t);
  void LateUpdate() override { Arrange(); }
  // Places the children now.
  void Arrange();

  float spacing = 0;
};

}  // namespace game
