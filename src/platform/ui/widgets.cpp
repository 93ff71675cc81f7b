/*
 * Works out what a widget shows and whether it reacts, from its own fields and the groups above
 * it, afresh on each call. Colour and alpha are multiplied together here, and fills cut down the
 * laid-out screen rect. A button shares each listener with the subscription it hands out; a click
 * runs the listeners not yet disposed and then drops the others.
 */
#include "platform/ui/widgets.h"

#include <algorithm>

#include "platform/core/game_object.h"
#include "platform/core/types.h"
#include "platform/render/registry.h"
#include "platform/ui/canvas.h"

namespace platform {

CONVOY_ASSET(Sprite);
CONVOY_COMPONENT(Image);
CONVOY_COMPONENT(Text);
CONVOY_COMPONENT(Button);

void Sprite::Fields(FieldTable& t) {
  t.Add("color", &Sprite::color)
      .Add("size", &Sprite::size)
      .Add("plate", &Sprite::plate)
      .Add("glyph", &Sprite::glyph)
      .Add("shape", &Sprite::shape)
      .Add("glyphColor", &Sprite::glyphColor)
      .Add("glyphScale", &Sprite::glyphScale)
      .Add("glyphOffset", &Sprite::glyphOffset)
      .Add("glyphAngle", &Sprite::glyphAngle)
      .Add("glyphOutline", &Sprite::glyphOutline);
}

// ---- Graphic ------------------------------------------------------------------------------------

void Graphic::Fields(FieldTable& t) { t.Add("color", &Graphic::color).Add("raycastTarget", &Graphic::raycastTarget); }

RectTransform* Graphic::rectTransform() const {
  return gameObject() ? FindExact<RectTransform>(gameObject()) : nullptr;
}

Rect Graphic::ScreenRect() const {
  return UiLayout::ToScreen(gameObject(), UiLayout::LocalRect(gameObject()));
}

// Climbs from this object to the root, its own group included, and so gets the product that the
// draw list builds on its way down. Disabled groups count as 1.
float Graphic::EffectiveAlpha() const {
  float a = color.a;
  for (const Transform* t = transform(); t; t = t->Parent())
    if (const auto* g = FindExact<CanvasGroup>(t->gameObject()); g && g->enabled()) a *= g->alpha;
  return a;
}

// ---- Image --------------------------------------------------------------------------------------

void Image::Fields(FieldTable& t) {
  Graphic::Fields(t);
  t.Add("sprite", &Image::sprite)
      .Add("imageType", &Image::imageType)
      .Add("fillMethod", &Image::fillMethod)
      .Add("fillOrigin", &Image::fillOrigin)
      .Add("fillClockwise", &Image::fillClockwise)
      .Add("fillAmount", &Image::fill_amount_);
}

void Image::SetFillAmount(float amount) { fill_amount_ = math::Clamp01(amount); }

// Does nothing without a sprite or without a RectTransform.
void Image::SetNativeSize() {
  if (!sprite) return;
  if (RectTransform* rt = rectTransform()) rt->SetSize(sprite->size);
}

Color Image::DrawColor() const {
  Color c = color;
  if (sprite) c = {c.r * sprite->color.r, c.g * sprite->color.g, c.b * sprite->color.b};
  // The image's own alpha comes in through EffectiveAlpha, so it must not be multiplied in again.
  // Image 0.5, group 0.5 and sprite 0.8 give 0.2.
  c.a = EffectiveAlpha() * (sprite ? sprite->color.a : 1.f);
  return c;
}

Rect Image::FilledScreenRect() const {
  Rect r = ScreenRect();
  if (imageType != ImageType::Filled) return r;
  // Clamped again because the field table exposes fill_amount_ directly, past SetFillAmount.
  const float f = math::Clamp01(fill_amount_);
  if (fillMethod == FillMethod::Horizontal) {
    const float w = r.w * f;
    // Keeps the right edge fixed: a 200 wide rect filled to 0.25 becomes 50 wide and moves 150 to
    // the right.
    if (fillOrigin == 1) r.x += r.w - w;
    r.w = w;
  } else if (fillMethod == FillMethod::Vertical) {
    const float h = r.h * f;
    // With y growing upwards, this keeps the top edge fixed.
    if (fillOrigin == 1) r.y += r.h - h;
    r.h = h;
  }
  return r;
}

// ---- Text ---------------------------------------------------------------------------------------

void Text::Fields(FieldTable& t) {
  Graphic::Fields(t);
  t.Add("text", &Text::text)
      .Add("fontSize", &Text::fontSize)
      .Add("bold", &Text::bold)
      .Add("alignment", &Text::alignment);
}

// ---- Button -------------------------------------------------------------------------------------

void Button::Fields(FieldTable& t) {
  t.Add("interactable", &Button::interactable)
      .Add("targetGraphic", &Button::targetGraphic)
      .Add("disabledColor", &Button::disabledColor);
}

Subscription Button::OnClick(std::function<void()> fn) {
  auto l = std::make_shared<Listener>();
  l->fn = std::move(fn);
  listeners_.push_back(l);
  return Subscription(l);
}

size_t Button::ClickSubscriberCount() const {
  // Disposed listeners stay in the list until the next click clears them out, so they are left out
  // of the count.
  return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(), [](auto& l) { return !l->disposed; }));
}

void Button::RaiseClick() {
  // Over a snapshot: a subscriber may add or dispose others; added ones hear the next click.
  const auto snapshot = listeners_;
  // A subscriber may destroy this button. The Ref then turns null, and neither the loop nor the
  // clean-up touches members again; the snapshot keeps the running listener alive meanwhile.
  const Ref<Button> self(this);
  for (const auto& l : snapshot) {
    if (!self) return;
    // Tested just before each call, so a listener disposed by an earlier one in the same click
    // does not run.
    if (!l->disposed) l->fn();
  }
  if (self) std::erase_if(listeners_, [](auto& l) { return l->disposed; });
}

bool Button::IsInteractable() const {
  if (!interactable || !isActiveAndEnabled()) return false;
  // One enabled group that forbids interaction, at any height, is enough; a nearer group that
  // allows it does not override it.
  for (const Transform* t = transform(); t; t = t->Parent())
    if (const auto* g = FindExact<CanvasGroup>(t->gameObject()); g && g->enabled() && !g->interactable)
      return false;
  return true;
}

Graphic* Button::graphic() const {
  // An unset or destroyed target falls through to the graphic on the button's own object, which
  // may be null too.
  if (Graphic* g = targetGraphic.Get()) return g;
  return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr;
}

Rect Button::ScreenRect() const {
  return UiLayout::ToScreen(gameObject(), UiLayout::LocalRect(gameObject()));
}

}  // namespace platform
