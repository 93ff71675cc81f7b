/*
 * Collects item buttons under one parent and places a parent's active children in a centred row.
 * The two components share no data: GroupViewer keeps a list of items, while the layout reads the
 * hierarchy afresh at each pass.
 */
#include "ui/group_viewer.h"

#include "platform/core/game_object.h"
#include "platform/core/types.h"

namespace game {

using platform::Vec2;

void GroupViewer::Fields(platform::FieldTable& t) { t.Add("_content", &GroupViewer::_content); }

void GroupViewer::Add(ItemBase* item) {
  if (!item) return;
  _items.emplace_back(item);
  platform::Transform* parent = _content ? _content->transform() : transform();
  item->transform()->SetParent(parent, true);
  item->transform()->SetLocalScale({1.f, 1.f, 1.f});
}

void GroupViewer::Clear() {
  for (const auto& item : _items)
    if (item) platform::Destroy(item->gameObject());
  _items.clear();
}

void HorizontalLayoutGroup::Fields(platform::FieldTable& t) { t.Add("spacing", &HorizontalLayoutGroup::spacing); }

void HorizontalLayoutGroup::Arrange() {
  std::vector<platform::RectTransform*> row;
  for (platform::Transform* child : transform()->Children()) {
    platform::GameObject* go = child->gameObject();
    // Objects that GroupViewer::Clear has marked stay children until the frame ends; skipping them
    // keeps them from taking up room beside their replacements.
    if (!go->activeSelf() || go->IsDestroying()) continue;
    if (auto* rt = go->GetComponent<platform::RectTransform>()) row.push_back(rt);
  }
  // Also keeps the unsigned size() - 1 below from wrapping around.
  if (row.empty()) return;
  // Two children 100 wide with spacing 20 make 220, so left starts at -110 and centred pivots land
  // at -60 and 60.
  float width = spacing * static_cast<float>(row.size() - 1);
  for (const auto* rt : row) width += rt->size().x;
  float left = -width * 0.5f;
  for (auto* rt : row) {
    // Centred on the row's middle, whatever the child's own anchors; the pivot shifts it back.
    const Vec2 size = rt->size();
    if (rt->anchorMin() != Vec2(0.5f) || rt->anchorMax() != Vec2(0.5f)) rt->SetAnchors(Vec2(0.5f), Vec2(0.5f));
    rt->SetAnchoredPosition({left + rt->pivot().x * size.x, (rt->pivot().y - 0.5f) * size.y});
    left += size.x + spacing;
  }
}

CONVOY_COMPONENT(GroupViewer);
CONVOY_COMPONENT(HorizontalLayoutGroup);

}  // namespace game
