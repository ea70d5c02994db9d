// GameObject: the base of everything on a scene's display list. Owns the common transform
// and visibility fields; subclasses draw themselves into the frame's RenderQueue.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace korv {

class RenderQueue;
class Container;
class DisplayList;
class Scene;

struct PointerEvent;

class GameObject {
 public:
  virtual ~GameObject();

  float x = 0, y = 0;          ///< position in the parent's space, px
  float scaleX = 1, scaleY = 1;
  float rotation = 0;          ///< radians, clockwise on screen
  float alpha = 1;             ///< 0..1, multiplied down containers
  bool visible = true;
  float scrollFactorX = 1, scrollFactorY = 1;  ///< 0 = fixed to the view, 1 = moves with camera
  bool active = true;          ///< false once destroyed

  GameObject& setPosition(float px, float py) { x = px; y = py; return *this; }
  GameObject& setAlpha(float a) { alpha = a; return *this; }
  GameObject& setVisible(bool v) { visible = v; return *this; }
  GameObject& setScale(float s) { scaleX = scaleY = s; return *this; }
  GameObject& setScale(float sx, float sy) { scaleX = sx; scaleY = sy; return *this; }
  GameObject& setRotation(float r) { rotation = r; return *this; }
  GameObject& setScrollFactor(float f) { scrollFactorX = scrollFactorY = f; return *this; }
  GameObject& setDepth(float d);
  float depth() const { return depth_; }

  /// Local transform: translate(x,y) * rotate * scale.
  Affine localTransform() const;

  /// Draws the object; `world` maps its local space to device pixels, `alpha` is the
  /// product of the parents' alphas (the object's own alpha not yet applied).
  virtual void render(RenderQueue& queue, const Affine& world, float alpha) = 0;

  // Pointer hit area in local space (a rectangle), with optional hand cursor.
  void setInteractive(float hx, float hy, float hw, float hh, bool handCursor = true);
  void disableInteractive() { interactive_ = false; }
  bool interactive() const { return interactive_; }
  bool handCursor() const { return handCursor_; }
  bool hitTestLocal(Vec2 p) const;
  /// Listeners for "pointerdown", "pointerup", "pointerover", "pointerout".
  void on(const std::string& event, std::function<void(const PointerEvent&)> fn);
  void emit(const std::string& event, const PointerEvent& e);

  Container* parent() const { return parent_; }

  /// Marks the object inactive; its scene or container drops it before the next draw.
  void destroy();

 protected:
  friend class DisplayList;
  friend class Container;
  float depth_ = 0;
  Container* parent_ = nullptr;
  DisplayList* displayList_ = nullptr;
  bool interactive_ = false, handCursor_ = false;
  float hitX_ = 0, hitY_ = 0, hitW_ = 0, hitH_ = 0;
  std::vector<std::pair<std::string, std::function<void(const PointerEvent&)>>> listeners_;
};

}  // namespace korv
