// Enemy art.
#include "game/render/enemies.h"

#include "engine/display/graphics.h"
#include "game/utils/hex.h"

namespace korv {

namespace {

constexpr Rgb kWhite = 0xFFFFFF;

void tri(Graphics& g, float x0, float y0, float x1, float y1, float x2, float y2) {
  g.fillTriangle(x0, y0, x1, y1, x2, y2);
}

// The body triangle runs from y - r to a base 0.75r past the centre and 1.9r wide. It is outlined
// in faint white, with a small white dot just off the centre.
void drawChaser(Graphics& g, float x, float y, float r, Rgb c) {
  g.fillStyle(c, 1);
  tri(g, x, y - r, x - 0.95f * r, y + 0.75f * r, x + 0.95f * r, y + 0.75f * r);
  g.lineStyle(2, kWhite, 0.35f);
  g.strokeTriangle(x, y - r, x - 0.95f * r, y + 0.75f * r, x + 0.95f * r, y + 0.75f * r);
  g.fillStyle(kWhite, 0.35f);
  g.fillCircle(x, y - 0.15f * r, 0.22f * r);
}

// The two triangles share the vertical axis and form a diamond of half-width r. Each half is
// stroked on its own, so the middle line shows as well.
void drawZigzag(Graphics& g, float x, float y, float r, Rgb c) {
  g.fillStyle(c, 1);
  tri(g, x, y - r, x + r, y, x, y + r);
  tri(g, x, y - r, x - r, y, x, y + r);
  g.lineStyle(2, kWhite, 0.3f);
  g.strokeTriangle(x, y - r, x + r, y, x, y + r);
  g.strokeTriangle(x, y - r, x - r, y, x, y + r);
}

// A tall front triangle and a shorter back one. Only the front one is outlined; while dashing its
// outline alpha doubles to 0.7 and a white dot appears.
void drawDasher(Graphics& g, float x, float y, float r, Rgb c, bool dashing) {
  g.fillStyle(c, 1);
  tri(g, x, y - 1.25f * r, x + 0.75f * r, y + 0.15f * r, x - 0.75f * r, y + 0.15f * r);
  tri(g, x, y + 0.95f * r, x + 0.55f * r, y + 0.05f * r, x - 0.55f * r, y + 0.05f * r);
  g.lineStyle(2, kWhite, dashing ? 0.7f : 0.35f);
  g.strokeTriangle(x, y - 1.25f * r, x + 0.75f * r, y + 0.15f * r, x - 0.75f * r, y + 0.15f * r);
  if (dashing) {
    g.fillStyle(kWhite, 0.35f);
    g.fillCircle(x, y - 0.2f * r, 0.28f * r);
  }
}

// The body and the dark inner hex at 0.42r both turn by spin, so they stay aligned.
void drawBrute(Graphics& g, float x, float y, float r, Rgb c, float spin) {
  g.fillStyle(c, 1);
  fillHex(g, x, y, r, spin);
  g.lineStyle(2, kWhite, 0.4f);
  strokeHex(g, x, y, r, spin);
  g.fillStyle(0x1A0C08, 0.5f);
  fillHex(g, x, y, 0.42f * r, spin);
}

// The canvas is moved and turned so the rounded square can be drawn around the origin. Restore
// must follow, or every later shape drawn on g would stay shifted and rotated.
void drawTank(Graphics& g, float x, float y, float r, Rgb c, float spin) {
  g.save();
  g.translateCanvas(x, y);
  g.rotateCanvas(spin);
  g.fillStyle(c, 1);
  g.fillRoundedRect(-r, -r, 2 * r, 2 * r, 4);
  g.lineStyle(2, kWhite, 0.3f);
  g.strokeRoundedRect(-r, -r, 2 * r, 2 * r, 4);
  const float h = 0.45f * r;  // inner square of side 0.9r
  g.fillStyle(0x1A1030, 0.45f);
  g.fillRoundedRect(-h, -h, 2 * h, 2 * h, 2);
  g.restore();
}

}  // namespace

// Colour and radius come from the kind's type entry. dashMs starts at 0, so a fresh dasher is
// drawn unlit.
EnemyLook enemyLookOf(EnemyKind kind, float x, float y, float spin) {
  const EnemyType& t = enemyTypeDef(kind);
  return {x, y, kind, t.color, t.radius, spin, 0};
}

void drawEnemy(Graphics& g, const EnemyLook& e) {
  const float x = e.x, y = e.y, r = e.radius;
  // The halo goes down first at r + 6 so the body covers its centre.
  g.fillStyle(e.color, 0.18f);
  g.fillCircle(x, y, r + 6);
  switch (e.kind) {
    case EnemyKind::Chaser:
      drawChaser(g, x, y, r, e.color);
      break;
    case EnemyKind::Zigzag:
      drawZigzag(g, x, y, r, e.color);
      break;
    case EnemyKind::Dasher:
      drawDasher(g, x, y, r, e.color, e.dashMs > 0);
      break;
    case EnemyKind::Brute:
      drawBrute(g, x, y, r, e.color, e.spin);
      break;
    // Any kind not listed above, tanks included, is drawn as a turning square.
    default:  // the tank, and any type without a shape of its own
      drawTank(g, x, y, r, e.color, e.spin);
      break;
  }
}

}  // namespace korv
