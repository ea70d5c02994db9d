// Arcade physics step: integrate velocities, clamp to the world bounds.
#include "engine/physics/arcade.h"

#include <algorithm>
#include <cmath>

#include "engine/display/game_object.h"

namespace korv {

// Negative sizes clamp to 0.
void ArcadeBody::setSourceSize(float w, float h) {
  sourceW_ = std::max(0.0f, w);
  sourceH_ = std::max(0.0f, h);
}

// A centred circle has no offset, so localCenter returns (0, 0).
void ArcadeBody::setCircle(float radius) {
  radius_ = std::max(0.0f, radius);
  centred_ = true;
}

void ArcadeBody::setCircle(float radius, float offsetX, float offsetY) {
  radius_ = std::max(0.0f, radius);
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  centred_ = false;
}

// For example, a 64×64 source with radius 16 and offset (0, 0) puts the centre at 0 + 16 - 32 =
// -16 on each axis from the object's x, y.
Vec2 ArcadeBody::localCenter() const {
  if (!isCircle() || centred_) return {};
  return {offsetX_ + radius_ - sourceW_ / 2, offsetY_ + radius_ - sourceH_ / 2};
}

// The offset is multiplied by the signed scale, so a negative scale mirrors it along with the
// image.
Vec2 ArcadeBody::center() const {
  Vec2 c = localCenter();
  return {object_->x + c.x * object_->scaleX, object_->y + c.y * object_->scaleY};
}

// The absolute scale keeps the extents non-negative for flipped objects. A circle under
// non-uniform scale gets unequal halves.
Vec2 ArcadeBody::halfExtents() const {
  float sx = std::fabs(object_->scaleX), sy = std::fabs(object_->scaleY);
  if (isCircle()) return {radius_ * sx, radius_ * sy};
  return {sourceW_ / 2 * sx, sourceH_ / 2 * sy};
}

ArcadeWorld::ArcadeWorld() = default;
ArcadeWorld::~ArcadeWorld() = default;

void ArcadeWorld::setBounds(float x, float y, float w, float h) {
  boundsX_ = x, boundsY_ = y, boundsW_ = std::max(0.0f, w), boundsH_ = std::max(0.0f, h);
}

// The world owns the body; the returned pointer stays valid until destroyBody, destroyBodiesOf or
// clear removes it.
ArcadeBody* ArcadeWorld::createBody(GameObject* object, float sourceW, float sourceH) {
  auto body = std::unique_ptr<ArcadeBody>(new ArcadeBody(object));
  body->setSourceSize(sourceW, sourceH);
  bodies_.push_back(std::move(body));
  return bodies_.back().get();
}

void ArcadeWorld::destroyBody(ArcadeBody* body) {
  std::erase_if(bodies_, [&](const auto& b) { return b.get() == body; });
}

void ArcadeWorld::destroyBodiesOf(const GameObject* object) {
  std::erase_if(bodies_, [&](const auto& b) { return b->object_ == object; });
}

namespace {

// Shifts centre c so [c - half, c + half] lies in [lo, lo + size]; returns -1 when pushed
// up from below, +1 when pushed down from above, 0 when untouched.
int clampAxis(float& c, float half, float lo, float size) {
  // A body 100 wide in bounds 80 wide is centred and reports no side; zero-size bounds also land
  // here.
  if (2 * half >= size) {  // the body cannot fit: centre it
    c = lo + size / 2;
    return 0;
  }
  if (c - half < lo) {
    c = lo + half;
    return -1;
  }
  // With bounds 0..800, half 16 and centre 790, the centre moves to 784 and the result is +1
  // (right).
  if (c + half > lo + size) {
    c = lo + size - half;
    return 1;
  }
  return 0;
}

}  // namespace

void ArcadeWorld::keepInBounds(ArcadeBody& body) {
  GameObject& obj = *body.object_;
  Vec2 c = body.center(), half = body.halfExtents();
  Vec2 moved = c;
  int sideX = clampAxis(moved.x, half.x, boundsX_, boundsW_);
  int sideY = clampAxis(moved.y, half.y, boundsY_, boundsH_);
  // Written from the centre so a body clamped to an edge sits exactly on it.
  if (moved.x != c.x) obj.x = moved.x - (c.x - obj.x);
  if (moved.y != c.y) obj.y = moved.y - (c.y - obj.y);
  body.blockedLeft = sideX < 0;
  body.blockedRight = sideX > 0;
  body.blockedUp = sideY < 0;
  body.blockedDown = sideY > 0;
  if ((sideX < 0 && body.velocity.x < 0) || (sideX > 0 && body.velocity.x > 0)) body.velocity.x = 0;
  if ((sideY < 0 && body.velocity.y < 0) || (sideY > 0 && body.velocity.y > 0)) body.velocity.y = 0;
}

// Blocked flags are reset for every body, including skipped ones. dt is in seconds: at 16 ms, a
// velocity of 100 px/s moves 1.6 px.
void ArcadeWorld::step(double deltaMs) {
  if (paused_) return;
  const double dt = deltaMs / 1000.0;
  for (auto& b : bodies_) {
    ArcadeBody& body = *b;
    body.blockedLeft = body.blockedRight = body.blockedUp = body.blockedDown = false;
    if (!body.enable || !body.object_ || !body.object_->active) continue;
    GameObject& obj = *body.object_;
    obj.x = static_cast<float>(obj.x + body.velocity.x * dt);
    obj.y = static_cast<float>(obj.y + body.velocity.y * dt);
    if (body.collideWorldBounds) keepInBounds(body);
  }
}

}  // namespace korv
