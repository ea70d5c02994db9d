// DisplayList owns display objects and keeps them in depth order (stable for equal depths);
// Container is a display object with a DisplayList of its own, drawn in its space.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/display/game_object.h"

namespace korv {

class DisplayList {
 public:
  explicit DisplayList(Container* owner = nullptr) : owner_(owner) {}
  ~DisplayList();

  template <class T, class... Args>
  T* create(Args&&... args) {
    auto obj = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = obj.get();
    adopt(std::move(obj));
    return raw;
  }
  GameObject* adopt(std::unique_ptr<GameObject> obj);
  /// Hands the object over to the caller (it leaves this list).
  std::unique_ptr<GameObject> release(GameObject* obj);

  /// Live objects, lowest depth first; destroyed ones are dropped here.
  const std::vector<GameObject*>& sorted();
  /// Frees the destroyed objects, in containers too. Runs every frame, so a game that is not
  /// drawn (headless, simulations) does not keep what it destroyed.
  void sweep();
  size_t size() const { return items_.size(); }
  void clear();
  void markUnsorted() { unsorted_ = true; }
  /// A destroyed object waits here; the lists above learn that one of theirs has work.
  void markDirty();
  /// Called for every object (containers' children included) just before it is freed, so
  /// tweens and bodies that point at it can let go.
  void setFreeHook(std::function<void(GameObject*)> hook) { freeHook_ = std::move(hook); }

  /// Draws every visible object in depth order under `world`.
  void render(RenderQueue& queue, const Affine& world, float alpha);

 private:
  void notifyFree(GameObject* obj);
  void markChildDirty();
  const std::function<void(GameObject*)>& hook() const;

  Container* owner_;
  std::function<void(GameObject*)> freeHook_;
  std::vector<std::unique_ptr<GameObject>> items_;
  std::vector<GameObject*> order_;
  bool unsorted_ = true, dirty_ = false;
  bool childDirty_ = false;  // a container below holds destroyed objects
};

class Container : public GameObject {
 public:
  Container() : children_(this) {}
  /// Moves an existing object (from a scene or another container) into this container.
  GameObject* add(GameObject* obj);
  template <class T, class... Args>
  T* create(Args&&... args) {
    return children_.create<T>(std::forward<Args>(args)...);
  }
  DisplayList& children() { return children_; }
  void markUnsorted() { children_.markUnsorted(); }
  void markDirty() { children_.markDirty(); }
  /// Draws the children only inside this rectangle of the container's space (a text field,
  /// say), taken as the device-pixel box around it. Clipped containers do not nest.
  void setClip(float x, float y, float w, float h) { clip_ = {x, y, w, h}; }
  void clearClip() { clip_.reset(); }
  void render(RenderQueue& queue, const Affine& world, float alpha) override;

 private:
  struct ClipRect {
    float x, y, w, h;
  };
  DisplayList children_;
  std::optional<ClipRect> clip_;
};

}  // namespace korv
