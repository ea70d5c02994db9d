// RenderQueue: stores the frame's items (fills with their device-space contours, image
// draws), then rasterises them band by band on a persistent worker pool. Every band walks all
// items in order, so draw order holds without locks; buffers are reused across frames.
// The longest run of leading fill items that equals the previous frame's (a static
// background) is rasterised once into a snapshot; later frames start from a copy of it.
#include "engine/render/render_queue.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/render/raster.h"

namespace korv {

namespace {

constexpr int kDefaultBandHeight = 32;

struct Item {
  bool isImage = false;
  bool isCircle = false;               // an analytic disc or ring (see circle)
  bool opaqueRect = false;             // an axis-aligned, pixel-exact, opaque rectangle
  uint8_t slack = 0;                   // pixels right of the box inside the clip (max 3)
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // clipped device box, exclusive ends
  uint32_t color = 0;                  // premultiplied
  uint32_t pointBegin = 0, contourBegin = 0, contourEnd = 0;
  uint32_t image = 0;  // index into images when isImage
  raster::Circle circle;
};

struct ImageDraw {
  const Image* image;
  Affine m;
  float alpha;
  uint64_t stamp;  // the image's content when recorded (the previous frame's may be gone)
};

// Worker threads that run one job at a time together with the calling thread.
class Pool {
 public:
  explicit Pool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { loop(i); });
  }
  ~Pool() {
    {
      std::lock_guard lock(m_);
      quit_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
  }
  int size() const { return int(workers_.size()) + 1; }

  /// Runs fn(ctx, worker) on every thread and returns when all are done.
  void run(void (*fn)(void*, int), void* ctx) {
    if (workers_.empty()) return fn(ctx, 0);
    {
      std::lock_guard lock(m_);
      fn_ = fn;
      ctx_ = ctx;
      pending_ = int(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    fn(ctx, 0);
    std::unique_lock lock(m_);
    done_.wait(lock, [&] { return pending_ == 0; });
  }

 private:
  void loop(int index) {
    uint64_t seen = 0;
    for (;;) {
      std::unique_lock lock(m_);
      wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
      if (quit_) return;
      seen = generation_;
      auto fn = fn_;
      void* ctx = ctx_;
      lock.unlock();
      fn(ctx, index);
      lock.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  void (*fn_)(void*, int) = nullptr;
  void* ctx_ = nullptr;
  uint64_t generation_ = 0;
  int pending_ = 0;
  bool quit_ = false;
};

// One per hardware thread, or KORV_RENDER_THREADS when set (benchmarks, profiling).
int defaultThreads() {
  if (const char* env = std::getenv("KORV_RENDER_THREADS"); env && std::atoi(env) > 0) {
    return std::clamp(std::atoi(env), 1, 16);
  }
  unsigned n = std::thread::hardware_concurrency();
  return std::clamp(int(n), 1, 16);
}

}  // namespace

struct RenderQueue::Impl {
  int width = 0, height = 0;
  uint32_t clear = 0xFF000000u;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
  bool clipped = false;
  int bandHeight = kDefaultBandHeight;

  std::vector<Item> items;
  std::vector<Vec2> points;
  std::vector<uint32_t> contourEnds;  // absolute indices into points
  std::vector<ImageDraw> images;
  // Clip changes for consume(): from item `at` on, `on` with the rectangle (device px).
  struct ClipChange {
    size_t at;
    bool on;
    int x0, y0, x1, y1;
  };
  std::vector<ClipChange> clipChanges;

  // Static-prefix cache: the last flushed frame's items, and the pixels after its first
  // snapItems items (valid while every flushed frame starts with those same items).
  std::vector<Item> prevItems;
  std::vector<Vec2> prevPoints;
  std::vector<uint32_t> prevEnds;
  std::vector<ImageDraw> prevImages;
  bool flushed = false;  // the current frame was flushed (so it becomes the previous one)
  Image snapshot;
  size_t snapItems = 0;  // 0 = no snapshot
  uint32_t snapClear = 0;
  size_t useSnap = 0;   // this flush: items [0, useSnap) come from the snapshot
  size_t takeSnap = 0;  // this flush: snapshot the pixels after this many items (0 = none)

  std::vector<std::vector<uint32_t>> bandItems;  // per band: the items touching it, in order

  std::unique_ptr<Pool> pool;
  std::vector<raster::Coverage> scratch;  // one per thread
  std::atomic<int> nextBand{0};
  Image* target = nullptr;
  const std::function<void(int, int)>* bandDone = nullptr;  // this flush's, or null

  void setThreads(int n) {
    pool.reset();
    pool = std::make_unique<Pool>(std::max(1, n));
    scratch.resize(size_t(pool->size()));
  }

  // Device box of the current clip, or the whole frame.
  void clipBox(int& x0, int& y0, int& x1, int& y1) const {
    x0 = 0;
    y0 = 0;
    x1 = width;
    y1 = height;
    if (clipped) {
      x0 = std::max(x0, clipX0);
      y0 = std::max(y0, clipY0);
      x1 = std::min(x1, clipX1);
      y1 = std::min(y1, clipY1);
    }
  }

  template <class Transform>
  void addFill(std::span<const Vec2> pts, std::span<const uint32_t> ends, Transform xf,
               uint32_t color);
  void addCircle(Vec2 centre, float outer, float inner, uint32_t color);
  bool isOpaqueRect(const Item& it) const;
  bool sameAsPrevious(size_t i) const;
  size_t staticPrefix() const;
  void planSnapshot();
  void binItems();
  size_t firstItem(const std::vector<uint32_t>& list, int by0, int by1, size_t limit,
                   bool& covered) const;
  void copyRows(Image& to, const Image& from, int y0, int y1);
  void renderBand(int band, raster::Coverage& cov);
  bool blendFromSnapshot(const std::vector<uint32_t>& list, size_t k, int by0, int by1);
  void renderFill(const Item& it, int y0, int y1, raster::Coverage& cov);
  static void work(void* self, int worker);
};

template <class Transform>
void RenderQueue::Impl::addFill(std::span<const Vec2> pts, std::span<const uint32_t> ends,
                                Transform xf, uint32_t color) {
  if (color == 0 || pts.size() < 3 || ends.empty()) return;
  Item& it = items.emplace_back();  // built in place: copying an Item costs more than filling it
  it.color = color;
  it.pointBegin = uint32_t(points.size());
  it.contourBegin = uint32_t(contourEnds.size());
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (Vec2 p : pts) {
    p = xf(p);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    points.push_back(p);
  }
  for (uint32_t e : ends) contourEnds.push_back(it.pointBegin + std::min<uint32_t>(e, pts.size()));
  it.contourEnd = uint32_t(contourEnds.size());
  int cx0, cy0, cx1, cy1;
  clipBox(cx0, cy0, cx1, cy1);
  bool finite =
      std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY);
  if (finite) {
    it.x0 = std::max(cx0, int(std::max(std::floor(minX), -1e6f)));
    it.y0 = std::max(cy0, int(std::max(std::floor(minY), -1e6f)));
    it.x1 = std::min(cx1, int(std::min(std::ceil(maxX), 1e6f)));
    it.y1 = std::min(cy1, int(std::min(std::ceil(maxY), 1e6f)));
    // Room before the clip's right side means the box ends where the shape does (uncut).
    it.slack = uint8_t(std::clamp(cx1 - it.x1, 0, 3));
  }
  if (!finite || !(it.x0 < it.x1 && it.y0 < it.y1)) {
    points.resize(it.pointBegin);
    contourEnds.resize(it.contourBegin);
    items.pop_back();
    return;
  }
  it.opaqueRect = isOpaqueRect(it);
}

// Discs below a pixel in radius keep the polygon path: the distance ramp assumes a rim that
// is locally straight over a pixel.
void RenderQueue::Impl::addCircle(Vec2 centre, float outer, float inner, uint32_t color) {
  if (color == 0 || !(outer > 0) || !(inner < outer)) return;
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(outer)) return;
  if (outer < 1 && inner <= 0) {
    Vec2 pts[8];
    for (int k = 0; k < 8; ++k) {
      float a = float(k) * (kPi / 4);
      pts[k] = centre + Vec2{std::cos(a), std::sin(a)} * outer;
    }
    uint32_t end = 8;
    return addFill(
        std::span<const Vec2>(pts), std::span(&end, 1), [](Vec2 p) { return p; }, color);
  }
  Item& it = items.emplace_back();
  it.isCircle = true;
  it.color = color;
  it.circle = {centre.x, centre.y, outer, inner > 0 ? inner : -1.0f};
  int cx0, cy0, cx1, cy1;
  clipBox(cx0, cy0, cx1, cy1);
  float reach = outer + 0.5f;
  it.x0 = std::max(cx0, int(std::max(std::floor(centre.x - reach), -1e6f)));
  it.y0 = std::max(cy0, int(std::max(std::floor(centre.y - reach), -1e6f)));
  it.x1 = std::min(cx1, int(std::min(std::ceil(centre.x + reach), 1e6f)));
  it.y1 = std::min(cy1, int(std::min(std::ceil(centre.y + reach), 1e6f)));
  it.slack = uint8_t(std::clamp(cx1 - it.x1, 0, 3));
  if (!(it.x0 < it.x1 && it.y0 < it.y1)) items.pop_back();
}

// True for a single 4-point contour that is an axis-aligned rectangle on whole pixels and
// fully opaque: such an item is a plain span fill and hides everything under it.
bool RenderQueue::Impl::isOpaqueRect(const Item& it) const {
  if (it.color >> 24 != 255 || it.contourEnd - it.contourBegin != 1) return false;
  if (contourEnds[it.contourBegin] - it.pointBegin != 4) return false;
  const Vec2* p = points.data() + it.pointBegin;
  for (int i = 0; i < 4; ++i) {
    Vec2 a = p[i], b = p[(i + 1) & 3];
    if (a.x != std::floor(a.x) || a.y != std::floor(a.y)) return false;
    if (a.x != b.x && a.y != b.y) return false;
  }
  // Consecutive edges alternate axes, so the four corners span a non-degenerate rectangle.
  bool firstVertical = p[0].x == p[1].x;
  return firstVertical ? (p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y)
                       : (p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
}

void RenderQueue::Impl::renderFill(const Item& it, int y0, int y1, raster::Coverage& cov) {
  Image& img = *target;
  if (it.opaqueRect) {
    for (int y = y0; y < y1; ++y) std::fill(img.row(y) + it.x0, img.row(y) + it.x1, it.color);
    return;
  }
  cov.begin(it.x0, y0, it.x1, y1, it.slack);
  uint32_t start = it.pointBegin;
  for (uint32_t c = it.contourBegin; c < it.contourEnd; ++c) {
    uint32_t end = contourEnds[c];
    if (end - start >= 2) {
      Vec2 prev = points[end - 1];
      for (uint32_t i = start; i < end; ++i) {
        cov.addEdge(prev, points[i]);
        prev = points[i];
      }
    }
    start = end;
  }
  cov.fill(img, it.color);
}

// Sorts the items into the bands they touch, so a band walks only its own.
void RenderQueue::Impl::binItems() {
  int bands = (height + bandHeight - 1) / bandHeight;
  if (bandItems.size() < size_t(bands)) bandItems.resize(size_t(bands));
  for (auto& list : bandItems) list.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    int b0 = std::max(it.y0, 0) / bandHeight, b1 = std::min(it.y1 - 1, height - 1) / bandHeight;
    for (int b = b0; b <= b1; ++b) bandItems[size_t(b)].push_back(uint32_t(i));
  }
}

// Position in `list` of the last opaque rectangle before item `limit` covering the whole
// band (nothing before it shows), or 0 with covered = false.
size_t RenderQueue::Impl::firstItem(const std::vector<uint32_t>& list, int by0, int by1,
                                    size_t limit, bool& covered) const {
  size_t n = size_t(std::lower_bound(list.begin(), list.end(), uint32_t(limit)) - list.begin());
  for (size_t k = n; k-- > 0;) {
    const Item& it = items[list[k]];
    if (it.opaqueRect && it.x0 <= 0 && it.x1 >= width && it.y0 <= by0 && it.y1 >= by1) {
      covered = true;
      return k;
    }
  }
  covered = false;
  return 0;
}

void RenderQueue::Impl::copyRows(Image& to, const Image& from, int y0, int y1) {
  std::copy(from.row(y0), from.row(y0) + size_t(y1 - y0) * width, to.row(y0));
}

void RenderQueue::Impl::renderBand(int band, raster::Coverage& cov) {
  int by0 = band * bandHeight, by1 = std::min(height, by0 + bandHeight);
  const std::vector<uint32_t>& list = bandItems[size_t(band)];
  bool covered = false;
  // While taking a snapshot, the state after takeSnap items must really be built.
  size_t first = firstItem(list, by0, by1, takeSnap ? takeSnap : items.size(), covered);
  if (useSnap && (!covered || list[first] < useSnap)) {
    first = size_t(std::lower_bound(list.begin(), list.end(), uint32_t(useSnap)) - list.begin());
    if (blendFromSnapshot(list, first, by0, by1)) {
      ++first;
    } else {
      copyRows(*target, snapshot, by0, by1);
    }
  } else if (!covered) {
    for (int y = by0; y < by1; ++y) std::fill(target->row(y), target->row(y) + width, clear);
  }
  bool snapDone = takeSnap == 0;
  for (size_t k = first; k < list.size(); ++k) {
    size_t i = list[k];
    if (!snapDone && i >= takeSnap) {
      copyRows(snapshot, *target, by0, by1);
      snapDone = true;
    }
    const Item& it = items[i];
    int y0 = std::max(it.y0, by0), y1 = std::min(it.y1, by1);
    if (it.isImage) {
      const ImageDraw& d = images[it.image];
      raster::drawImage(*target, *d.image, d.m, d.alpha, it.x0, y0, it.x1, y1);
    } else if (it.isCircle) {
      raster::fillCircle(*target, it.circle, it.color, it.x0, y0, it.x1, y1, it.slack);
    } else {
      renderFill(it, y0, y1, cov);
    }
  }
  if (!snapDone) copyRows(snapshot, *target, by0, by1);
}

// A layer that only moves (the title's drifting field) is drawn right after the static
// background: when it sits at whole pixels it is blended straight from the snapshot into the
// band, saving a pass over every pixel. False when the band's next item is not such an image.
bool RenderQueue::Impl::blendFromSnapshot(const std::vector<uint32_t>& list, size_t k, int by0,
                                          int by1) {
  if (k >= list.size()) return false;
  const size_t i = list[k];
  const Item& it = items[i];
  int ox, oy;
  // A snapshot taken at or before this item must not see it.
  if (!it.isImage || (takeSnap && i >= takeSnap) ||
      !raster::wholePixelOffset(images[it.image].m, ox, oy))
    return false;
  const ImageDraw& d = images[it.image];
  raster::drawTranslatedFrom(*target, snapshot, *d.image, ox, oy, d.alpha, it.x0,
                             std::max(it.y0, by0), it.x1, std::min(it.y1, by1));
  // Rows of the band the image's box does not reach are copies.
  if (it.y0 > by0) copyRows(*target, snapshot, by0, std::min(it.y0, by1));
  if (it.y1 < by1) copyRows(*target, snapshot, std::max(it.y1, by0), by1);
  return true;
}

// Item i (a fill) is the same as the previous frame's item i, assuming all before it are.
bool RenderQueue::Impl::sameAsPrevious(size_t i) const {
  const Item &a = items[i], &b = prevItems[i];
  if (a.isCircle || b.isCircle) {
    const raster::Circle &ca = a.circle, &cb = b.circle;
    return a.isCircle && b.isCircle && a.color == b.color && a.x0 == b.x0 && a.y0 == b.y0 &&
           a.x1 == b.x1 && a.y1 == b.y1 && ca.cx == cb.cx && ca.cy == cb.cy &&
           ca.outer == cb.outer && ca.inner == cb.inner;
  }
  if (a.isImage || b.isImage) {
    if (!a.isImage || !b.isImage || a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1)
      return false;
    const ImageDraw &da = images[a.image], &db = prevImages[b.image];
    return da.image == db.image && da.stamp == db.stamp && da.alpha == db.alpha &&
           std::memcmp(&da.m, &db.m, sizeof(Affine)) == 0;
  }
  if (a.opaqueRect != b.opaqueRect || a.color != b.color ||
      a.x0 != b.x0 || a.y0 != b.y0 || a.x1 != b.x1 || a.y1 != b.y1 ||
      a.pointBegin != b.pointBegin || a.contourBegin != b.contourBegin ||
      a.contourEnd != b.contourEnd) {
    return false;
  }
  if (!std::equal(contourEnds.begin() + a.contourBegin, contourEnds.begin() + a.contourEnd,
                  prevEnds.begin() + b.contourBegin)) {
    return false;
  }
  size_t end = contourEnds[a.contourEnd - 1];
  return std::memcmp(points.data() + a.pointBegin, prevPoints.data() + a.pointBegin,
                     (end - a.pointBegin) * sizeof(Vec2)) == 0;
}

size_t RenderQueue::Impl::staticPrefix() const {
  size_t n = std::min(items.size(), prevItems.size()), i = 0;
  while (i < n && sameAsPrevious(i)) ++i;
  return i;
}

// Decides whether this flush starts from the snapshot and whether it takes a new one.
void RenderQueue::Impl::planSnapshot() {
  size_t prefix = staticPrefix();
  bool fits = snapshot.width == width && snapshot.height == height && snapClear == clear;
  useSnap = snapItems && fits && snapItems <= prefix ? snapItems : 0;
  takeSnap = prefix > useSnap ? prefix : 0;
  if (takeSnap) {
    if (!fits) snapshot = Image(width, height);
    snapItems = takeSnap;
    snapClear = clear;
  } else if (!useSnap) {
    snapItems = 0;
  }
}

void RenderQueue::Impl::work(void* self, int worker) {
  auto* q = static_cast<Impl*>(self);
  int bands = (q->height + q->bandHeight - 1) / q->bandHeight;
  for (;;) {
    int b = q->nextBand.fetch_add(1, std::memory_order_relaxed);
    if (b >= bands) return;
    q->renderBand(b, q->scratch[size_t(worker)]);
    if (q->bandDone) {
      int y0 = b * q->bandHeight;
      (*q->bandDone)(y0, std::min(q->height, y0 + q->bandHeight));
    }
  }
}

RenderQueue::RenderQueue() : impl_(std::make_unique<Impl>()) {
  impl_->setThreads(defaultThreads());
}

RenderQueue::~RenderQueue() = default;

void RenderQueue::begin(int width, int height, Rgb clearColor) {
  Impl& q = *impl_;
  q.width = std::max(0, width);
  q.height = std::max(0, height);
  q.clear = premultiply(clearColor, 1.0f);
  q.clipped = false;
  if (q.flushed) {
    q.prevItems.swap(q.items);
    q.prevPoints.swap(q.points);
    q.prevEnds.swap(q.contourEnds);
    q.prevImages.swap(q.images);
    q.flushed = false;
  }
  q.items.clear();
  q.points.clear();
  q.contourEnds.clear();
  q.images.clear();
  q.clipChanges.clear();
}

void RenderQueue::beginLayer(int width, int height) {
  begin(width, height, 0);
  impl_->clear = 0;
}

void RenderQueue::fillPolygons(std::span<const Vec2> points, std::span<const uint32_t> contourEnds,
                               Rgb color, float alpha) {
  impl_->addFill(
      points, contourEnds, [](Vec2 p) { return p; }, premultiply(color, alpha));
}

void RenderQueue::fillPolygons(std::span<const Vec2> points, std::span<const uint32_t> contourEnds,
                               const Affine& m, Rgb color, float alpha) {
  uint32_t c = premultiply(color, alpha);
  if (m.isTranslationOnly()) {
    Vec2 t{m.tx, m.ty};
    impl_->addFill(
        points, contourEnds, [t](Vec2 p) { return p + t; }, c);
  } else {
    impl_->addFill(
        points, contourEnds, [&m](Vec2 p) { return m.apply(p); }, c);
  }
}

void RenderQueue::fillCircle(Vec2 centre, float radius, Rgb color, float alpha) {
  impl_->addCircle(centre, std::fabs(radius), -1, premultiply(color, alpha));
}

void RenderQueue::fillRing(Vec2 centre, float outerRadius, float innerRadius, Rgb color,
                           float alpha) {
  impl_->addCircle(centre, outerRadius, innerRadius, premultiply(color, alpha));
}

void RenderQueue::drawImage(const Image& image, const Affine& m, float alpha) {
  Impl& q = *impl_;
  if (alpha <= 0 || image.width <= 0 || image.height <= 0) return;
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  float w = float(image.width), h = float(image.height);
  for (Vec2 c : {Vec2{0, 0}, Vec2{w, 0}, Vec2{0, h}, Vec2{w, h}}) {
    Vec2 p = m.apply(c);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) {
    return;
  }
  Item it;
  it.isImage = true;
  q.clipBox(it.x0, it.y0, it.x1, it.y1);
  // One extra pixel around the box for the filtered edge.
  it.x0 = std::max(it.x0, int(std::max(std::floor(minX) - 1, -1e6f)));
  it.y0 = std::max(it.y0, int(std::max(std::floor(minY) - 1, -1e6f)));
  it.x1 = std::min(it.x1, int(std::min(std::ceil(maxX) + 1, 1e6f)));
  it.y1 = std::min(it.y1, int(std::min(std::ceil(maxY) + 1, 1e6f)));
  if (!(it.x0 < it.x1 && it.y0 < it.y1)) return;
  it.image = uint32_t(q.images.size());
  q.images.push_back({&image, m, alpha, image.stamp});
  q.items.push_back(it);
}

void RenderQueue::setClip(int x, int y, int w, int h) {
  Impl& q = *impl_;
  q.clipped = true;
  q.clipX0 = x;
  q.clipY0 = y;
  q.clipX1 = x + std::max(0, w);
  q.clipY1 = y + std::max(0, h);
  q.clipChanges.push_back({q.items.size(), true, q.clipX0, q.clipY0, q.clipX1, q.clipY1});
}

void RenderQueue::clearClip() {
  impl_->clipped = false;
  impl_->clipChanges.push_back({impl_->items.size(), false, 0, 0, 0, 0});
}

void RenderQueue::flush(Image& target, const std::function<void(int y0, int y1)>& bandDone) {
  Impl& q = *impl_;
  if (target.width != q.width || target.height != q.height) {
    target.width = q.width;
    target.height = q.height;
    target.pixels.resize(size_t(q.width) * q.height);
  }
  target.touch();
  if (q.width == 0 || q.height == 0) return;
  q.planSnapshot();
  q.binItems();
  q.target = &target;
  q.bandDone = bandDone ? &bandDone : nullptr;
  q.nextBand.store(0, std::memory_order_relaxed);
  q.pool->run(&Impl::work, &q);
  q.target = nullptr;
  q.bandDone = nullptr;
  q.flushed = true;
}

size_t RenderQueue::unchangedPrefix() const {
  return impl_->staticPrefix();
}

void RenderQueue::consume(const std::function<void(const DrawCommand&)>& draw, size_t unchanged,
                          size_t from) {
  Impl& q = *impl_;
  if (unchanged < q.snapItems) q.snapItems = 0;  // flush's snapshot no longer matches
  DrawCommand cmd;
  cmd.points = q.points;
  cmd.ends = q.contourEnds;
  size_t clip = 0;
  for (size_t i = from; i < q.items.size(); ++i) {
    for (; clip < q.clipChanges.size() && q.clipChanges[clip].at <= i; ++clip) {
      const Impl::ClipChange& c = q.clipChanges[clip];
      cmd.clipped = c.on;
      cmd.clipX0 = c.x0, cmd.clipY0 = c.y0, cmd.clipX1 = c.x1, cmd.clipY1 = c.y1;
    }
    const Item& it = q.items[i];
    cmd.x0 = it.x0, cmd.y0 = it.y0, cmd.x1 = it.x1, cmd.y1 = it.y1;
    cmd.color = it.color;
    if (it.isImage) {
      const ImageDraw& d = q.images[it.image];
      cmd.kind = DrawCommand::Kind::Image;
      cmd.image = d.image;
      cmd.m = d.m;
      cmd.alpha = d.alpha;
    } else if (it.isCircle) {
      cmd.kind = DrawCommand::Kind::Circle;
      cmd.centre = {it.circle.cx, it.circle.cy};
      cmd.outer = it.circle.outer;
      cmd.inner = it.circle.inner;
    } else {
      cmd.kind = DrawCommand::Kind::Fill;
      cmd.first = it.pointBegin;
      cmd.ends = std::span<const uint32_t>(q.contourEnds)
                     .subspan(it.contourBegin, it.contourEnd - it.contourBegin);
    }
    draw(cmd);
  }
  q.flushed = true;
}

int RenderQueue::width() const {
  return impl_->width;
}

int RenderQueue::height() const {
  return impl_->height;
}

uint32_t RenderQueue::clearColor() const {
  return impl_->clear;
}

int RenderQueue::threadCount() const {
  return impl_->pool->size();
}

void RenderQueue::setThreadCount(int threads) {
  impl_->setThreads(threads <= 0 ? defaultThreads() : threads);
}

void RenderQueue::setBandHeight(int rows) {
  impl_->bandHeight = rows <= 0 ? kDefaultBandHeight : rows;
}

size_t RenderQueue::itemCount() const {
  return impl_->items.size();
}

}  // namespace korv
