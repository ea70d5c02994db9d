// Arcade physics: bodies that move their game objects by a velocity each step and can be
// kept inside the world's bounds. No body-to-body collision: the game needs none.
#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace korv {

class GameObject;

/// A body tied to one game object, whose x, y is taken as the centre of an image of the
/// body's source size (origin 0.5). Shape and offsets are in the image's unscaled px and
/// scale with the object's scaleX / scaleY, as the image does.
class ArcadeBody {
 public:
  GameObject* gameObject() const { return object_; }

  /// Unscaled size of the image the body sits on, px (0 × 0 until set).
  void setSourceSize(float w, float h);
  /// Circle centred on the object.
  void setCircle(float radius);
  /// Circle whose bounding square's top-left is (offsetX, offsetY) from the image's
  /// top-left; its centre is at offset + radius - sourceSize / 2 from the object's x, y.
  void setCircle(float radius, float offsetX, float offsetY);
  bool isCircle() const { return radius_ > 0; }

  void setVelocity(float vx, float vy) { velocity = {vx, vy}; }
  void setCollideWorldBounds(bool on) { collideWorldBounds = on; }

  /// Body centre in world px.
  Vec2 center() const;
  /// Half extents in world px (radius × scale for a circle, half the scaled source size
  /// otherwise).
  Vec2 halfExtents() const;

  Vec2 velocity;  ///< px/s
  bool collideWorldBounds = false;
  bool enable = true;  ///< disabled bodies are not moved
  /// Set by the last step when the world bounds stopped the body on that side.
  bool blockedLeft = false, blockedRight = false, blockedUp = false, blockedDown = false;

 private:
  friend class ArcadeWorld;
  explicit ArcadeBody(GameObject* object) : object_(object) {}
  /// Body centre relative to the object's x, y, in unscaled px.
  Vec2 localCenter() const;

  GameObject* object_;
  float sourceW_ = 0, sourceH_ = 0;
  float radius_ = 0;
  float offsetX_ = 0, offsetY_ = 0;
  bool centred_ = true;  // circle follows the source size's centre
};

class ArcadeWorld {
 public:
  ArcadeWorld();
  ~ArcadeWorld();

  void setBounds(float x, float y, float w, float h);
  float boundsX() const { return boundsX_; }
  float boundsY() const { return boundsY_; }
  float boundsWidth() const { return boundsW_; }
  float boundsHeight() const { return boundsH_; }

  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool isPaused() const { return paused_; }

  /// Moves every enabled body by velocity × dt, then keeps the bounded ones inside the
  /// bounds (velocity into a wall is dropped: no bounce). Does nothing while paused.
  void step(double deltaMs);

  /// Makes a body for the object (owned by the world, valid until destroyed).
  ArcadeBody* createBody(GameObject* object, float sourceW = 0, float sourceH = 0);
  void destroyBody(ArcadeBody* body);
  /// Destroys the bodies of an object; call it before the object is freed.
  void destroyBodiesOf(const GameObject* object);
  void clear() { bodies_.clear(); }
  size_t bodyCount() const { return bodies_.size(); }

 private:
  void keepInBounds(ArcadeBody& body);

  std::vector<std::unique_ptr<ArcadeBody>> bodies_;
  float boundsX_ = 0, boundsY_ = 0, boundsW_ = 0, boundsH_ = 0;
  bool paused_ = false;
};

}  // namespace korv
