// The game's art in one picture: every routine of the arena, ship, shot, enemy and effect art
// drawn into a gallery PNG (the reference picture of the look), with cheap pixel checks that
// each cell shows what it should.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "engine/render/image.h"
#include "engine/render/png.h"
#include "engine/platform/gpu_canvas.h"
#include "engine/render/render_queue.h"
#include "game/balance/palette.h"
#include "host/product.h"
#include "game/render/arena.h"
#include "game/render/effects.h"
#include "game/render/enemies.h"
#include "game/render/hud.h"
#include "game/render/pickups.h"
#include "game/render/ship.h"
#include "game/render/shots.h"
#include "game/render/walls_zippers.h"
#include "support/frame_compare.h"

namespace korv {
namespace {

// Small art is drawn at 2x so its detail shows (large art smaller); cells are kCell device
// px square, clipped, with local point (kMid, kMid) at their centre.
constexpr int kCell = 128;
constexpr float kZoom = 2;
constexpr float kMid = 40;

// Arenas at 1x on the top row.
constexpr int kArenaW = 420, kArenaH = 260, kArenaGap = 8;
constexpr int kCols = 10;
constexpr int kWidth = kCols * kCell;

struct Rect {
  int x, y, w, h;
};

struct Cell {
  std::string name;
  Rect area;  // device px
  std::function<void(Graphics&)> draw;
  float zoom = kZoom;
  std::function<void(Graphics&)> under;  // a layer beneath, for art that clears its own
};

Rgb rgbOf(uint32_t argb) {
  return argb & 0xFFFFFF;  // flushed frames are opaque, so premultiplied == straight
}

int channelDiff(Rgb a, Rgb b) {
  int d = 0;
  for (int s : {0, 8, 16}) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// `over` at `alpha` on `under`.
Rgb mix(Rgb under, Rgb over, float alpha) {
  Rgb out = 0;
  for (int s : {0, 8, 16}) {
    const float a = (under >> s) & 0xFF, b = (over >> s) & 0xFF;
    out |= Rgb(std::lround(a + (b - a) * alpha)) << s;
  }
  return out;
}

int countNear(const Image& img, Rect r, Rgb want, int tol) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (channelDiff(rgbOf(img.at(x, y)), want) <= tol) ++n;
  return n;
}

int countDrawn(const Image& img, Rect r) {
  return r.w * r.h - countNear(img, r, COLORS.bg, 2);
}

Rgb dominant(const Image& img, Rect r) {
  std::map<Rgb, int> hist;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) ++hist[rgbOf(img.at(x, y))];
  return std::max_element(hist.begin(), hist.end(),
                          [](auto& a, auto& b) { return a.second < b.second; })
      ->first;
}

int maxGreen(const Image& img, Rect r) {
  int m = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) m = std::max(m, int((img.at(x, y) >> 8) & 0xFF));
  return m;
}

// Farthest drawn pixel from the cell's centre, in local px.
float drawnReach(const Image& img, Rect r, float zoom) {
  float cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f, reach = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (channelDiff(rgbOf(img.at(x, y)), COLORS.bg) > 6)
        reach = std::max(reach, std::hypot(x + 0.5f - cx, y + 0.5f - cy));
  return reach / zoom;
}

// Run time at which the one-hit-point throb is at full strength (|sin(t / 90)| = 1).
constexpr double kThrobPeak = 90 * kPi / 2;

ShipLook ship(int hp, ShotStyle style = ShotStyle::Normal) {
  ShipLook s;
  s.x = kMid;
  s.y = kMid;
  s.aimAngle = -0.6f;
  s.hp = hp;
  s.style = style;
  s.timeMs = kThrobPeak;
  return s;
}

class ArtGallery : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    cells_ = buildCells();
    int height = 0;
    for (const Cell& c : cells_) height = std::max(height, c.area.y + c.area.h);
    RenderQueue q;
    q.begin(kWidth, height, COLORS.bg);
    std::vector<std::unique_ptr<Graphics>> layers;
    for (const Cell& c : cells_) {
      Affine place = Affine::translate(c.area.x, c.area.y);
      if (c.zoom != 1) {  // zoomed cells centre kMid
        place = Affine::translate(c.area.x + c.area.w / 2.0f, c.area.y + c.area.h / 2.0f) *
                Affine::scale(c.zoom, c.zoom) * Affine::translate(-kMid, -kMid);
      }
      q.setClip(c.area.x, c.area.y, c.area.w, c.area.h);
      for (auto* draw : {&c.under, &c.draw}) {
        if (!*draw) continue;
        layers.push_back(std::make_unique<Graphics>());
        (*draw)(*layers.back());
        layers.back()->render(q, place, 1.0f);
      }
      q.clearClip();
    }
    image_ = new Image();
    q.flush(*image_);
    ASSERT_TRUE(writePng(*image_, std::string(KORV_BINARY_DIR) + "/gallery.png"));
    // The same recorded frame through the GPU path, in a hidden window.
    std::string error;
    if (auto canvas = GpuCanvas::createHidden(error)) {
      canvas->draw(q);
      gpuImage_ = new Image();
      if (!canvas->read(*gpuImage_)) gpuError_ = "cannot read the GPU frame back";
    } else {
      gpuError_ = error;
    }
  }
  static void TearDownTestSuite() {
    delete image_;
    delete gpuImage_;
  }

  static const Cell& cell(const std::string& name) {
    for (const Cell& c : cells_)
      if (c.name == name) return c;
    ADD_FAILURE() << "no cell " << name;
    return cells_.front();
  }

  static std::vector<Cell> buildCells();
  // Sum of one channel (shift 16 red, 8 green, 0 blue) above the background's.
  static long channelSum(Rect r, int shift) {
    long sum = 0;
    const int base = (COLORS.bg >> shift) & 0xFF;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) sum += int((image_->at(x, y) >> shift) & 0xFF) - base;
    return sum;
  }
  static inline std::vector<Cell> cells_;
  static inline Image* image_ = nullptr;
  static inline Image* gpuImage_ = nullptr;  // the gallery drawn by the GPU path
  static inline std::string gpuError_;
};

using Items = std::vector<std::pair<std::string, std::function<void(Graphics&)>>>;

std::function<void(Graphics&)> drawShip(ShipLook s) {
  return [s](Graphics& g) { drawPlayerShip(g, s); };
}

// Ship states, then the gun accent under every buff look.
Items shipItems() {
  ShipLook dim3 = ship(3), dim1 = ship(1), gunOff = ship(3), gunOff1 = ship(1), car = ship(3);
  dim3.dim = dim1.dim = true;
  gunOff.gunDisabled = gunOff1.gunDisabled = true;
  car.car = true;
  return {{"ship3", drawShip(ship(3))},
          {"ship2", drawShip(ship(2))},
          {"ship1", drawShip(ship(1))},
          {"shipUltimate", drawShip(ship(3, ShotStyle::Ultimate))},
          {"shipDim", drawShip(dim3)},
          {"shipDim1", drawShip(dim1)},
          {"shipGunOff", drawShip(gunOff)},
          {"shipGunOff1", drawShip(gunOff1)},
          {"car", drawShip(car)},
          {"carDim", [](Graphics& g) { drawCar(g, kMid, kMid, 0.5f, true, 0); }}};
}

Items accentItems() {
  Items out;
  for (ShotStyle s :
       {ShotStyle::Normal, ShotStyle::Rate, ShotStyle::Tri, ShotStyle::Bounce, ShotStyle::Combo,
        ShotStyle::BounceRate, ShotStyle::BounceTri, ShotStyle::Ultimate}) {
    out.push_back({"gun_" + std::string(shotStyleKey(s)), drawShip(ship(3, s))});
  }
  return out;
}

Items shotItems() {
  Items out;
  for (int i = 0; i <= static_cast<int>(ShotStyle::Ultimate); ++i) {
    ShotLook s{.x = kMid, .y = kMid, .vx = 400, .vy = -300, .style = ShotStyle(i)};
    out.push_back(
        {"shot_" + std::string(shotStyleKey(s.style)), [s](Graphics& g) { drawProjectile(g, s); }});
  }
  return out;
}

// Tank and brute turned; a dashing dasher.
Items enemyItems() {
  auto drawFoe = [](EnemyLook e) { return [e](Graphics& g) { drawEnemy(g, e); }; };
  EnemyLook dashing = enemyLookOf(EnemyKind::Dasher, kMid, kMid);
  dashing.dashMs = 100;
  return {{"chaser", drawFoe(enemyLookOf(EnemyKind::Chaser, kMid, kMid))},
          {"zigzag", drawFoe(enemyLookOf(EnemyKind::Zigzag, kMid, kMid))},
          {"tank", drawFoe(enemyLookOf(EnemyKind::Tank, kMid, kMid, 0.4f))},
          {"dasher", drawFoe(enemyLookOf(EnemyKind::Dasher, kMid, kMid))},
          {"dasherDash", drawFoe(dashing)},
          {"brute", drawFoe(enemyLookOf(EnemyKind::Brute, kMid, kMid, 0.3f))},
          {"tankFlat", drawFoe(enemyLookOf(EnemyKind::Tank, kMid, kMid, 0))}};
}

// Bursts as their life runs down.
Items burstItems() {
  Items out;
  for (float life : {1.0f, 0.75f, 0.5f, 0.25f, 0.05f}) {
    out.push_back({"burst" + std::to_string(int(life * 100)),
                   [life](Graphics& g) { drawBurst(g, kMid, kMid, COLORS.player, life); }});
  }
  out.push_back(
      {"burstRepair", [](Graphics& g) { drawBurst(g, kMid, kMid, COLORS.repair, 0.6f); }});
  return out;
}

// The big ones: heavy shots at their pulse peak (|sin(life / 45)| = 1) and low, focus hex.
Items bigItems() {
  Items out;
  const std::pair<const char*, double> bfgs[] = {{"bfgPeak", 45 * 1.5 * kPi},
                                                 {"bfgLow", 45 * 2.0 * kPi}};
  for (auto [name, life] : bfgs) {
    ShotLook s{.x = kMid, .y = kMid, .vx = 340, .style = ShotStyle::Bfg, .life = life};
    out.push_back({name, [s](Graphics& g) { drawProjectile(g, s); }});
  }
  out.push_back({"focusHex", [](Graphics& g) { drawFocusHex(g, kMid, kMid, 40); }});
  return out;
}

// Walls as their life runs down, then zippers as they pop in and age; each drawn at cell
// (0, 0) moved to the cell's centre.
Items floorItems() {
  Items out;
  for (float life : {1.0f, 0.5f, 0.1f, 0.0f}) {
    out.push_back({"wall" + std::to_string(int(life * 100)), [life](Graphics& g) {
                     g.translateCanvas(kMid, kMid);
                     drawWallHex(g, 0, 0, HEX.size, life);
                   }});
  }
  for (double age : {0.0, 160.0, 320.0, 8000.0, 16000.0}) {
    out.push_back({"zipper" + std::to_string(int(age)), [age](Graphics& g) {
                     g.translateCanvas(kMid, kMid);
                     drawZipper(g, {0, 0}, age, HEX.size, 0);
                   }});
  }
  return out;
}

// Cores of every kind fresh, one late in its life and one run out; the icons alone.
Items coreItems() {
  Items out;
  for (const char* kind : {"ricochet", "firerate", "multishot"}) {
    out.push_back({std::string("core_") + kind, [kind](Graphics& g) {
                     drawCore(g, {kMid, kMid, kind, 1000.0}, 1000);
                   }});
  }
  out.push_back({"coreLate", [](Graphics& g) { drawCore(g, {kMid, kMid, "firerate", 0.0}, 6000); }});
  out.push_back({"coreGone", [](Graphics& g) { drawCore(g, {kMid, kMid, "multishot", 0.0}, 8000); }});
  for (const char* kind : {"ricochet", "firerate", "multishot", "other"}) {
    out.push_back({std::string("icon_") + kind, [kind](Graphics& g) {
                     drawBuffIcon(g, kind, kMid, kMid, coreColor(kind), 2);
                   }});
  }
  return out;
}

// Draws `art` around (mid, mid) at `scale` more than its row's zoom.
std::function<void(Graphics&)> scaled(float scale, std::function<void(Graphics&)> art,
                                      float mid = kMid) {
  return [scale, art, mid](Graphics& g) {
    g.save();
    g.translateCanvas(mid, mid);
    g.scaleCanvas(scale, scale);
    art(g);
    g.restore();
  };
}

// HUD pieces at 1x (pips at 2x): pips (lit, spent, mid-flash), buff rows and timer bars.
// Cells at 1x are not centred: (64, 64) is their middle.
Items hudItems() {
  constexpr float m = kCell / 2.0f, left = 2;
  Items out;
  const std::pair<const char*, std::pair<bool, float>> pips[] = {
      {"pipLit", {true, 0}}, {"pipSpent", {false, 0}}, {"pipFlash", {true, 0.6f}}};
  for (auto [name, look] : pips)
    out.push_back({name, scaled(2, [look](Graphics& g) { drawHpPip(g, 0, 0, look.first, look.second); }, m)});
  out.push_back({"buffRows", [](Graphics& g) {
                   drawBuffBar(g, left, m - 18, "ricochet", 1);
                   drawBuffBar(g, left, m, "firerate", 0.5f);
                   drawBuffBar(g, left, m + 18, "multishot", 0.15f);
                 }});
  out.push_back({"hudBars", [](Graphics& g) {
                   drawHudBar(g, left, m - 28, 0.7, COLORS.combo, 0.95f);
                   drawHudBar(g, left, m - 12, 0.4, COLORS.siphon, 0.95f);
                   drawHudBar(g, left, m + 4, 0.9, COLORS.siphonHot, 0.55f);
                   for (int r = 0; r < 3; ++r) drawWallStockHex(g, left + 8 + 18.0f * r, m + 26);
                 }});
  return out;
}

// The charge ring as it grows, and the deployed shield.
Items shieldItems() {
  Items out;
  for (double charge : {0.2, 0.45, 0.7, 1.0}) {
    const float radius = static_cast<float>(48 + (150 - 48) * charge);
    out.push_back({"charge" + std::to_string(int(charge * 100)), [charge, radius](Graphics& g) {
                     drawSurgeCharge(g, kMid, kMid, radius, charge, 800);
                   }});
  }
  // The shield around the ship at 1.2x.
  out.push_back({"shield", scaled(1.2f / 0.38f, [](Graphics& g) {
                   drawShield(g, 0, 0, SURGE.shieldRadius, 0);
                   drawPlayerShip(g, {.x = 0, .y = 0, .aimAngle = -0.6f, .style = ShotStyle::Ultimate});
                 })});
  return out;
}

// A hex trail at 1x over a floor, drawn as in play with the ship on top.
Cell trailCell(int y) {
  const float tw = 5.0f * kCell, th = 2.0f * kCell;
  auto trailAndShip = [](Graphics& g) {
    std::vector<TrailCell> trail;
    // A path left to right: older cells have faded more.
    const HexCoord path[] = {{1, 1},  {2, 0},  {3, 0},  {4, -1}, {5, -1},
                             {6, -2}, {7, -2}, {8, -3}, {9, -3}, {10, -4}};
    for (HexCoord c : path) trail = updateHexTrail(trail, c, 140);
    drawHexTrail(g, trail, 34, 0);
    Vec2 p = hexToPixel(10, -4, 34);
    drawPlayerShip(g, {.x = p.x, .y = p.y, .aimAngle = 0});
  };
  auto floor = [tw, th](Graphics& g) {
    g.fillStyle(COLORS.arena, 1);
    g.fillRect(0, 0, tw, th);
    drawHexGrid(g, {0, 0, tw, th}, 34, COLORS.arenaGrid, HEX.gridAlpha);
  };
  return {"trail", {0, y, int(tw), int(th)}, trailAndShip, 1, floor};
}

std::vector<Cell> ArtGallery::buildCells() {
  std::vector<Cell> cells;
  // Top row: the arena at 3, 2 and 1 hit points.
  for (int hp = 3; hp >= 1; --hp) {
    int i = 3 - hp;
    cells.push_back({"arena" + std::to_string(hp),
                     {kArenaGap + i * (kArenaW + kArenaGap), kArenaGap, kArenaW, kArenaH},
                     [hp](Graphics& g) { drawArenaBackground(g, kArenaW, kArenaH, 24, 34, hp); },
                     1});
  }
  int y = kArenaH + 2 * kArenaGap;
  auto row = [&](Items items, float zoom) {
    for (size_t i = 0; i < items.size(); ++i)
      cells.push_back({items[i].first, {int(i) * kCell, y, kCell, kCell}, items[i].second, zoom});
    y += kCell;
  };
  row(shipItems(), kZoom);
  row(accentItems(), kZoom);
  row(shotItems(), kZoom);
  row(enemyItems(), kZoom);
  row(burstItems(), 1.5f);
  row(bigItems(), 1.25f);
  row(floorItems(), 1.5f);
  row(coreItems(), kZoom);
  row(hudItems(), 1);
  row(shieldItems(), 0.38f);
  cells.push_back(trailCell(y));
  return cells;
}

Rect inner(const Cell& c) {
  return c.area;
}

// Every cell through the GPU path (clipped, as the cells are) matches the software renderer.
TEST_F(ArtGallery, GpuPathDrawsTheSameGallery) {
  ASSERT_TRUE(gpuImage_) << gpuError_;
  ASSERT_TRUE(writePng(*gpuImage_, std::string(KORV_BINARY_DIR) + "/gallery-gpu.png"));
  test::FrameDiff d = test::compareFrames(*image_, *gpuImage_);
  ASSERT_TRUE(d.sameSize);
  for (double m : d.mean) EXPECT_LE(m, test::kMeanTolerance) << test::describe(d);
  EXPECT_EQ(d.offEdge, 0) << test::describe(d);
  std::printf("%s\n", test::describe(d).c_str());
}

TEST_F(ArtGallery, ArenaFloorGridAndBracketsFollowHitPoints) {
  for (int hp = 3; hp >= 1; --hp) {
    const Cell& c = cell("arena" + std::to_string(hp));
    const ArenaColors col = arenaColorsForHp(hp);
    // The floor's own colour dominates its middle (grid lines are thin and faint).
    Rect mid{c.area.x + 60, c.area.y + 60, c.area.w - 120, c.area.h - 120};
    EXPECT_LE(channelDiff(dominant(*image_, mid), col.fill), 2) << hp;
    EXPECT_GT(countNear(*image_, mid, col.fill, 2), mid.w * mid.h / 2) << hp;
    // Grid lines show as a colour between floor and grid colour.
    EXPECT_GT(countDrawn(*image_, mid) - countNear(*image_, mid, col.fill, 3), 200) << hp;
    // The surround stays background; the brackets are near-white at the floor's corners.
    EXPECT_EQ(rgbOf(image_->at(c.area.x + 2, c.area.y + c.area.h / 2)), COLORS.bg);
    Rect corner{c.area.x + 24, c.area.y + 24, 18, 3};
    EXPECT_GT(countNear(*image_, corner, COLORS.brand, 60), 10) << hp;
  }
  EXPECT_EQ(arenaColorsForHp(0).fill, COLORS.arenaHp1);
  EXPECT_EQ(arenaColorsForHp(7).fill, COLORS.arena);
}

TEST_F(ArtGallery, ShipHullColourByState) {
  struct Case {
    const char* cell;
    Rgb hull;
  };
  const Case cases[] = {
      {"ship3", COLORS.player},      {"ship2", COLORS.shipHp2},
      {"ship1", COLORS.shipHp1},     {"shipUltimate", COLORS.shipUltimate},
      {"shipGunOff", COLORS.repair}, {"shipGunOff1", COLORS.repair},
      {"gun_normal", COLORS.player}, {"gun_bounceTri", COLORS.player},
  };
  for (const Case& k : cases) {
    EXPECT_GT(countNear(*image_, inner(cell(k.cell)), k.hull, 3), 700) << k.cell;
  }
  // Dimmed ships never show the full hull colour; at one hit point not above 0.4.
  EXPECT_EQ(countNear(*image_, inner(cell("shipDim")), COLORS.player, 8), 0);
  EXPECT_EQ(countNear(*image_, inner(cell("shipDim1")), COLORS.shipHp1, 40), 0);
  EXPECT_GT(countNear(*image_, inner(cell("ship1")), COLORS.shipHp1, 3), 700);
  EXPECT_EQ(countNear(*image_, inner(cell("car")), CAR_COLORS.body, 3) > 300, true);
}

TEST_F(ArtGallery, GunAccentFollowsTheStyle) {
  for (ShotStyle s : {ShotStyle::Normal, ShotStyle::Rate, ShotStyle::Tri, ShotStyle::Bounce,
                      ShotStyle::Combo, ShotStyle::BounceRate, ShotStyle::BounceTri}) {
    const Cell& c = cell("gun_" + std::string(shotStyleKey(s)));
    EXPECT_GT(countNear(*image_, inner(c), gunAccentColor(s), 12), 40) << c.name;
  }
  EXPECT_EQ(gunAccentColor(ShotStyle::Bfg), COLORS.gunEdge);
  EXPECT_EQ(gunAccentColor(shotStyleFromKey("laser")), COLORS.gunEdge);
  EXPECT_EQ(projectileColors(shotStyleFromKey("laser")).beam, COLORS.projectile);
  EXPECT_EQ(shotStyleFromKey("bounceRate"), ShotStyle::BounceRate);
  // The gun-off look has no accent dot.
  EXPECT_EQ(countNear(*image_, inner(cell("shipGunOff")), COLORS.gunEdge, 12), 0);
}

TEST_F(ArtGallery, ShotsShowTheirBeamColour) {
  for (int i = 0; i <= static_cast<int>(ShotStyle::Ultimate); ++i) {
    ShotStyle s = ShotStyle(i);
    const Cell& c = cell("shot_" + std::string(shotStyleKey(s)));
    EXPECT_GT(countNear(*image_, inner(c), projectileColors(s).beam, 4), 150) << c.name;
    EXPECT_GT(countNear(*image_, inner(c), projectileColors(s).core, 4), 20) << c.name;
  }
  for (const char* name : {"bfgPeak", "bfgLow"}) {
    const Cell& c = cell(name);
    EXPECT_GT(countNear(*image_, inner(c), COLORS.projectileBfgCore, 4), 100) << name;
    EXPECT_NEAR(drawnReach(*image_, inner(c), c.zoom), 2.8f * BFG.projectileRadius, 1.5f) << name;
  }
}

TEST_F(ArtGallery, EnemiesInTheirTypeColour) {
  const std::pair<const char*, EnemyKind> cases[] = {
      {"chaser", EnemyKind::Chaser}, {"zigzag", EnemyKind::Zigzag}, {"tank", EnemyKind::Tank},
      {"dasher", EnemyKind::Dasher}, {"brute", EnemyKind::Brute},
  };
  for (auto [name, kind] : cases) {
    const EnemyType& t = enemyTypeDef(kind);
    EXPECT_GT(countNear(*image_, inner(cell(name)), t.color, 3), 150) << name;
    const Cell& c = cell(name);
    EXPECT_NEAR(drawnReach(*image_, inner(c), c.zoom), t.radius + 6, 1.5f) << name;
  }
  // A dashing dasher lights up: brighter outline and an eye.
  const Rect calm = inner(cell("dasher")), dash = inner(cell("dasherDash"));
  EXPECT_GT(countNear(*image_, dash, 0xFFFFFF, 90), countNear(*image_, calm, 0xFFFFFF, 90));
}

TEST_F(ArtGallery, BurstGrowsAndFades) {
  float lastReach = 0;
  int lastBright = 256;
  for (int life : {100, 75, 50, 25, 5}) {
    const Cell& c = cell("burst" + std::to_string(life));
    float reach = drawnReach(*image_, inner(c), c.zoom);
    EXPECT_NEAR(reach, 8 + 28 * (1 - life / 100.0f), 2.5f) << life;
    EXPECT_GT(reach, lastReach);
    lastReach = reach;
    int bright = maxGreen(*image_, inner(c));
    EXPECT_LT(bright, lastBright) << life;
    lastBright = bright;
  }
}

TEST_F(ArtGallery, FocusHexAndTrail) {
  const Cell& f = cell("focusHex");
  EXPECT_GT(countNear(*image_, inner(f), FOCUS_HEX.stroke, 20), 200);
  EXPECT_NEAR(drawnReach(*image_, inner(f), f.zoom), 40, 2);
  // The current cell is brighter than the oldest one.
  const Cell& t = cell("trail");
  auto glowAt = [&](int q, int r) {
    Vec2 p = hexToPixel(q, r, 34);
    Rect around{t.area.x + int(p.x) - 8, t.area.y + int(p.y) + 14, 16, 6};
    return countDrawn(*image_, around) ? dominant(*image_, around) : 0u;
  };
  EXPECT_NE(glowAt(10, -4), glowAt(1, 1));

  Graphics g;
  drawHexTrail(g, {{0, 0, 0, 1}}, 34, 0);
  EXPECT_GT(g.commandCount(), 0u);
  drawHexTrail(g, {}, 34, 0);
  EXPECT_EQ(g.commandCount(), 0u) << "an empty trail leaves the layer empty";
  drawFocusHex(g, 0, 0, 10);
  size_t once = g.commandCount();
  drawFocusHex(g, 0, 0, 10);
  EXPECT_EQ(g.commandCount(), once) << "the focus hex clears first";
}

// Drawn pixels beyond `radius` local px of the cell's centre.
int drawnBeyond(const Image& img, const Cell& c, float radius) {
  const Rect r = inner(c);
  const float cx = r.x + r.w / 2.0f, cy = r.y + r.h / 2.0f;
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x)
      if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) > radius * c.zoom &&
          channelDiff(rgbOf(img.at(x, y)), COLORS.bg) > 6)
        ++n;
  return n;
}

TEST_F(ArtGallery, WallsFadeAndTheirLifeRingShortens) {
  // The body is the wall's fill; the ring reaches 1.08 sizes and goes with the life.
  const Cell& full = cell("wall100");
  EXPECT_NEAR(drawnReach(*image_, inner(full), full.zoom), 1.08f * 34 + 1, 1.5f);
  EXPECT_NEAR(drawnReach(*image_, inner(cell("wall0")), full.zoom), 0.96f * 34 + 1.25f, 1.5f);
  int last = 1 << 30;
  for (const char* name : {"wall100", "wall50", "wall10", "wall0"}) {
    const int ring = drawnBeyond(*image_, cell(name), 0.96f * 34 + 2);
    EXPECT_LT(ring, last) << name;
    last = ring;
  }
  // Body and raised top face, more opaque while the wall is young.
  for (auto [name, s] : {std::pair{"wall100", 1.0f}, std::pair{"wall0", 0.0f}}) {
    const Cell& c = cell(name);
    auto at = [&](float dx, float dy) {  // local px from the centre
      const int x = c.area.x + c.area.w / 2 + int(dx * c.zoom),
                y = c.area.y + c.area.h / 2 + int(dy * c.zoom);
      return dominant(*image_, {x - 6, y - 3, 12, 6});
    };
    const Rgb body = mix(COLORS.bg, WALL.fill, 0.72f + 0.2f * s);
    EXPECT_LE(channelDiff(at(0, 25), body), 3) << name;
    EXPECT_LE(channelDiff(at(-1, -2), mix(body, WALL.fillTop, 0.35f + 0.2f * s)), 3) << name;
  }
  EXPECT_EQ(last, 0) << "no ring at the end of its life";
}

TEST_F(ArtGallery, ZippersPopInYellowAndFadeOut) {
  auto yellow = [](const Cell& c) {  // pixels clearly more red-green than blue
    int n = 0;
    const Rect r = inner(c);
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        const Rgb p = rgbOf(image_->at(x, y));
        if (int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) - 2 * int(p & 0xFF) > 120) ++n;
      }
    return n;
  };
  const Cell& born = cell("zipper0");
  EXPECT_LE(drawnReach(*image_, inner(born), born.zoom), 5) << "5% of its size at age 0";
  const Cell& popped = cell("zipper320");
  EXPECT_NEAR(drawnReach(*image_, inner(popped), popped.zoom), 0.92f * 34 + 1.25f, 1.5f);
  EXPECT_GT(drawnReach(*image_, inner(cell("zipper160")), popped.zoom), 0.92f * 34 + 1.25f)
      << "swells past full size on the way in";
  EXPECT_GT(yellow(popped), 300);
  EXPECT_LT(yellow(cell("zipper8000")), yellow(popped)) << "fades with age";
  EXPECT_EQ(countDrawn(*image_, inner(cell("zipper16000"))), 0) << "gone at the end of its life";
  EXPECT_NEAR(zipperPopScale(0), 0, 1e-6);
  EXPECT_NEAR(zipperPopScale(-5), 0, 1e-6);
  EXPECT_FLOAT_EQ(zipperPopScale(320), 1);
}

TEST_F(ArtGallery, CoresIconsAndShield) {
  for (const char* kind : {"ricochet", "firerate", "multishot"}) {
    const Rect r = inner(cell(std::string("core_") + kind));
    EXPECT_GT(countNear(*image_, r, coreColor(kind), 30), 300) << kind;
    EXPECT_GT(countNear(*image_, inner(cell(std::string("icon_") + kind)), 0xFFFFFF, 30), 40)
        << kind;
  }
  EXPECT_EQ(coreColor("other"), CORE.colors.ricochet);
  // The life ring empties: a late core shows less of it, a spent one none (only its track).
  const int full = countNear(*image_, inner(cell("core_firerate")), CORE.colors.firerate, 40);
  const int late = countNear(*image_, inner(cell("coreLate")), CORE.colors.firerate, 40);
  EXPECT_LT(late, full);
  const Cell& gone = cell("coreGone");
  EXPECT_NEAR(drawnReach(*image_, inner(gone), gone.zoom), CORE.radius + 14, 1.5f);
  Graphics g;
  drawCore(g, {0, 0, "ricochet", 0.0}, 8000);
  const size_t spent = g.commandCount();
  g.clear();
  drawCore(g, {0, 0, "ricochet", 0.0}, 100);
  EXPECT_GT(g.commandCount(), spent) << "no progress ring once the life has run out";

  // The ring is cyan below half charge and magenta from half; the shield is white.
  EXPECT_GT(channelSum(inner(cell("charge20")), 8), 3 * channelSum(inner(cell("charge20")), 16) / 2);
  EXPECT_GT(channelSum(inner(cell("charge70")), 16), 2 * channelSum(inner(cell("charge70")), 8));
  const Cell& full100 = cell("charge100");
  EXPECT_NEAR(drawnReach(*image_, inner(full100), full100.zoom), 154, 4);
  EXPECT_GT(countNear(*image_, inner(cell("shield")), 0xFFFFFF, 40), 60);
  // A flashing pip turns towards the repair green.
  EXPECT_GT(channelSum(inner(cell("pipFlash")), 8), channelSum(inner(cell("pipFlash")), 16));
  EXPECT_LT(channelSum(inner(cell("pipLit")), 8), channelSum(inner(cell("pipLit")), 16));
}

TEST(ShipLookRules, OpacityAndColours) {
  ShipLook s;
  s.hp = 1;
  for (double t = 0; t < 600; t += 7) {
    s.timeMs = t;
    s.dim = true;
    EXPECT_LE(shipOpacity(s), 0.4f);
    s.dim = false;
    EXPECT_GE(shipOpacity(s), 0.45f - 1e-6f);
  }
  s.gunDisabled = true;
  s.timeMs = 0;  // sin = 0 would throb to 0.45
  EXPECT_FLOAT_EQ(shipOpacity(s), 1);
  EXPECT_EQ(shipColors(s).hull, COLORS.repair);
  s.gunDisabled = false;
  s.hp = -2;
  EXPECT_EQ(shipColors(s).hull, COLORS.shipHp1);
  s.hp = 2;
  s.style = ShotStyle::Ultimate;
  EXPECT_EQ(shipColors(s).hull, COLORS.shipHp2) << "damage colours win over the buff look";
}

}  // namespace
}  // namespace korv

namespace korv {
namespace {

TEST(Palette, CssColoursAndTextStyles) {
  const std::pair<const char*, Rgb> colours[] = {
      {"#7cf5ff", 0x7CF5FF}, {"#E8F4FF", 0xE8F4FF}, {"#fff", 0xFFFFFF}, {"#2a1", 0x22AA11},
      {"03050a", 0x03050A},  {"#12345", 0},         {"#ggg", 0},        {"", 0},
  };
  for (auto [css, want] : colours) EXPECT_EQ(cssColor(css), want) << css;

  // The label look merges over the text's own alignment and wrapping (no fonts needed).
  FontLibrary fonts;
  TextStyle own;
  own.align = TextAlign::Right;
  own.wordWrapWidth = 300;
  Text t(fonts, 0, 0, "TANK", own);
  applyLabelStyle(t);
  EXPECT_EQ(t.style().align, TextAlign::Right);
  EXPECT_EQ(t.style().wordWrapWidth, 300);
  EXPECT_EQ(t.style().fontFamily, FONTS.ui);
  EXPECT_EQ(t.style().fontWeight, 600);
  EXPECT_EQ(t.style().fontSize, 26);
  EXPECT_EQ(t.style().color, cssColor("#7cf5ff"));
  EXPECT_EQ(t.style().letterSpacing, 3);
  const TextShadow& s = t.style().shadow;
  EXPECT_EQ(s.offsetY, 2);
  EXPECT_EQ(s.blur, 3);
  EXPECT_EQ(s.color, COLORS.bg);
  EXPECT_TRUE(s.fill);
  EXPECT_FALSE(s.stroke);

  applyTextGlow(t, GLOW_HEADINGS.pauseTitle);
  EXPECT_EQ(t.style().shadow.offsetY, 0);
  EXPECT_EQ(t.style().shadow.blur, 14);
  EXPECT_TRUE(t.style().shadow.stroke && t.style().shadow.fill);
  EXPECT_EQ(applyTextShadow(t, TEXT_COLORS.goldShadow).style().shadow.color, 0x2A1A00u);
  EXPECT_EQ(product::version(), "1.1.0");
}

}  // namespace
}  // namespace korv
