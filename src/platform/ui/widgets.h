// UI widgets: pictures, text labels and buttons. They keep their geometry and colours so that a
// renderer can draw them; headless they keep the same state for tests and the UI dump.
//
// Every widget object under a canvas should carry a RectTransform (its rect is what is drawn and
// hit). Taps are tested topmost canvas first, and within a canvas later objects first: the first
// image with raycastTarget under the pointer takes the tap, whether or not there is a button on it;
// the tap then goes to the nearest enabled Button on that object or above it. A press and a release
// over the same button make one click (on the release), if the button is interactable then.
// Taps on UI are not hidden from the game: platform::Input still reports the pointer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/subscription.h"
#include "platform/ui/rect_transform.h"

namespace platform {

// How a sprite's plate (its `color`) is drawn: the whole rect, with rounded corners, the circle in
// it, or not at all (only the picture).
enum class SpritePlate { Rect, Round, Circle, None };
// Pictures drawn from shapes, for things the icon font has no icon of.
enum class SpriteShape { None, Tank, Grenade };

// A picture as data: its plate colour, its native size in reference pixels, and what is drawn on the
// plate: an icon of the icon font (see platform/ui/icon_font.h) by name, or a shape, in `glyphColor`,
// `glyphScale` of the rect's smaller side, moved by `glyphOffset` (shares of the rect's size) and
// turned `glyphAngle` degrees counter-clockwise.
//   {"$type": "Sprite", "color": "#E04040", "size": [200, 80], "glyph": "account-star",
//    "glyphColor": "#FFFFFF", "glyphScale": 0.8}
class Sprite : public DataAsset {
 public:
  static void Fields(FieldTable& t);
  Color color = Color::White();
  Vec2 size{100.f, 100.f};
  SpritePlate plate = SpritePlate::Rect;
  std::string glyph;
  SpriteShape shape = SpriteShape::None;
  Color glyphColor = Color::White();
  float glyphScale = 0.8f;
  Vec2 glyphOffset{0.f, 0.f};
  float glyphAngle = 0.f;
  // A rim around the picture, to stand out on any plate (transparent: none).
  Color glyphOutline{0.f, 0.f, 0.f, 0.f};

  bool HasPicture() const { return !glyph.empty() || shape != SpriteShape::None; }
};

// Base of images and texts.
class Graphic : public Component {
 public:
  static void Fields(FieldTable& t);

  Color color = Color::White();
  // Whether it takes taps (and so blocks what lies under it).
  bool raycastTarget = true;

  void SetAlpha(float a) { color.a = a; }
  RectTransform* rectTransform() const;
  Rect ScreenRect() const;
  // The alpha of every CanvasGroup above multiplied into the colour's.
  float EffectiveAlpha() const;
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image final : public Graphic {
 public:
  static void Fields(FieldTable& t);

  Sprite* sprite = nullptr;
  // Filled images draw only `fillAmount` of their rect.
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 fills from the left, 1 from the right; vertical: 0 from the bottom, 1 from the top;
  // radial: the quarter it starts at, 0 bottom, 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  bool fillClockwise = true;

  float fillAmount() const { return fill_amount_; }
  // Clamped to 0..1.
  void SetFillAmount(float amount);
  // Sizes the rect to the sprite's native size.
  void SetNativeSize();
  // What is drawn: the sprite's colour times the image's, with the groups' alpha.
  Color DrawColor() const;
  // The drawn part of the screen rect for a horizontal or vertical fill (the whole rect otherwise).
  Rect FilledScreenRect() const;

 private:
  float fill_amount_ = 1.f;
};

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

// A text label. It takes no taps unless raycastTarget is set.
class Text final : public Graphic {
 public:
  Text() { raycastTarget = false; }
  static void Fields(FieldTable& t);

  std::string text;
  int fontSize = 36;  // reference pixels
  bool bold = false;
  TextAnchor alignment = TextAnchor::MiddleCenter;
};

class Button final : public Component {
 public:
  static void Fields(FieldTable& t);

  // A non-interactable button still takes the tap (nothing under it gets it) but does not click; a
  // disabled button component takes no taps at all, and they go on to a button above it.
  bool interactable = true;
  // The graphic tinted with disabledColor while not interactable (default: the image on its object).
  Ref<Graphic> targetGraphic;
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  // The click stream: `fn` runs on every click, after the subscribers before it. Dispose the
  // subscription (or tie it to a component with AddTo / UntilDisable) to stop.
  Subscription OnClick(std::function<void()> fn);
  size_t ClickSubscriberCount() const;

  // Interactable, enabled, active, and no CanvasGroup above it forbids it.
  bool IsInteractable() const;
  Graphic* graphic() const;
  // Its object's rect in window pixels (its RectTransform's, or what the object covers without one).
  Rect ScreenRect() const;

 private:
  friend class UiModule;
  struct Listener : SubscriptionState {
    std::function<void()> fn;
  };
  void RaiseClick();
  std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace platform

CONVOY_ENUM_NAMES(platform::SpritePlate, "Rect", "Round", "Circle", "None");
CONVOY_ENUM_NAMES(platform::SpriteShape, "None", "Tank", "Grenade");
CONVOY_ENUM_NAMES(platform::ImageType, "Simple", "Filled");
CONVOY_ENUM_NAMES(platform::FillMethod, "Horizontal", "Vertical", "Radial360");
CONVOY_ENUM_NAMES(platform::TextAnchor, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");
