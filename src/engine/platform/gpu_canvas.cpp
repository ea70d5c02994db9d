// GpuCanvas: walks the recorded frame once, appending fills and circles to one mesh that is
// drawn in as few SDL_RenderGeometry calls as the textures and clips allow. Images become
// textures cached by their content stamp (text, shadows and glows are rebuilt only when
// their text object re-renders); fills the mesh cannot draw exactly are covered on the CPU
// into small masks, cached by their shape. The frame's unchanged leading commands (the
// static background) are drawn once into a texture that later frames start from.
// Everything blends premultiplied, as the software renderer does.
#include "engine/platform/gpu_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/render/gpu_atlas.h"
#include "engine/render/gpu_mesh.h"
#include "engine/render/image.h"
#include "engine/render/raster.h"
#include "engine/render/render_queue.h"

#ifdef _WIN32
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include "engine/core/utf8_path.h"
#include "engine/platform/win32_opengl.h"
#else
#include <time.h>
#endif

static_assert(sizeof(korv::GpuVertex) == sizeof(SDL_Vertex), "vertex layout");

namespace korv {
namespace {

constexpr uint64_t kKeepUnusedFrames = 90;  // cached textures not drawn for this long go

bool containsNoCase(std::string_view text, std::string_view word) {
  auto it = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

#ifdef _WIN32
// The adapter behind SDL's Direct3D 11 renderer.
std::string d3d11Adapter(SDL_Renderer* renderer) {
  ID3D11Device* device = SDL_RenderGetD3D11Device(renderer);
  if (!device) return {};
  std::string name;
  IDXGIDevice* dxgi = nullptr;
  if (SUCCEEDED(device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(&dxgi)))) {
    IDXGIAdapter* adapter = nullptr;
    IDXGIAdapter1* adapter1 = nullptr;
    DXGI_ADAPTER_DESC1 desc;
    if (SUCCEEDED(dxgi->GetAdapter(&adapter)) &&
        SUCCEEDED(adapter->QueryInterface(__uuidof(IDXGIAdapter1),
                                          reinterpret_cast<void**>(&adapter1))) &&
        SUCCEEDED(adapter1->GetDesc1(&desc))) {
      name = d3dAdapterName(narrow(desc.Description), desc.VendorId, desc.DeviceId,
                            (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0);
    }
    if (adapter1) adapter1->Release();
    if (adapter) adapter->Release();
    dxgi->Release();
  }
  device->Release();
  // Wine, for one, names a made-up card for any GL; the system's OpenGL names what draws.
  if (!name.empty() && !isSoftwareRasteriser(name)) {
    const std::string gl = win32::openGlRenderer();
    if (!gl.empty() && isSoftwareRasteriser(gl)) name += " (software: " + gl + ")";
  }
  return name;
}
#endif

// The device behind a renderer: the GL renderer string, the D3D adapter, or SDL's name.
std::string deviceOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  std::string name = info.name ? info.name : "";
  if (name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* gl = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (gl) return reinterpret_cast<const char*>(gl);
  }
#ifdef _WIN32
  if (name == "direct3d11") {
    std::string adapter = d3d11Adapter(renderer);
    if (!adapter.empty()) return adapter;
  }
#endif
  if (!(info.flags & SDL_RENDERER_ACCELERATED)) return "software";
  return name;
}

SDL_Renderer* makeRenderer(SDL_Window* window) {
#ifdef _WIN32
  // Direct3D 11 before SDL's first choice, Direct3D 9: its adapter is the one we can name.
  if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER)) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
#endif
  // The vsync hint, when set (benchmarks set 0), overrides the flag.
  return SDL_CreateRenderer(
      window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE | SDL_RENDERER_PRESENTVSYNC);
}

double threadCpuMs() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  auto ticks = [](FILETIME f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
  return double(ticks(kernel) + ticks(user)) / 1e4;  // 100 ns ticks
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000 + double(t.tv_nsec) * 1e-6;
#endif
}

// Adds the thread's CPU time until the end of the scope to `total`.
struct DriverTime {
  explicit DriverTime(double& total) : total_(total), start_(threadCpuMs()) {}
  ~DriverTime() { total_ += threadCpuMs() - start_; }
  double& total_;
  double start_;
};

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

struct Cached {
  std::vector<SDL_Texture*> textures;  // a mask's one texture, or an image's tiles by rows
  uint64_t lastUsed = 0;
  void destroy() {
    for (SDL_Texture* t : textures)
      if (t) SDL_DestroyTexture(t);
    textures.clear();
  }
};

// A run of image pixels [from, to) held by one tile.
struct Span {
  int from, to;
};

// An image side is split into tiles whose textures, with a texel of margin either side, stay
// within the largest texture: one tile when the whole side fits.
int tileStep(int maxTexture) {
  return std::max(1, maxTexture - 2);
}
int tileCount(int size, int maxTexture) {
  return std::max(1, (size + tileStep(maxTexture) - 1) / tileStep(maxTexture));
}
Span tileSpan(int k, int size, int maxTexture) {
  const int from = k * tileStep(maxTexture);
  return {from, std::min(size, from + tileStep(maxTexture))};
}

}  // namespace

std::string d3dAdapterName(std::string_view description, unsigned vendorId, unsigned deviceId,
                           bool softwareFlag) {
  constexpr unsigned kMicrosoft = 0x1414;
  // The basic render driver's ids, whatever its description's language.
  if (vendorId == kMicrosoft && deviceId == 0x8C) return "Microsoft Basic Render Driver";
  // Microsoft's vendor id is on adapters without hardware of their own (WARP, the basic display
  // adapter, a compatibility layer's adapter on a software GL).
  std::string name(description);
  if ((vendorId == kMicrosoft || softwareFlag) && !isSoftwareRasteriser(name))
    name += " (software)";
  return name;
}

bool isSoftwareRasteriser(std::string_view deviceName) {
  for (const char* word : {"llvmpipe", "softpipe", "swiftshader", "swrast", "software",
                           "microsoft basic render", "lavapipe"}) {
    if (containsNoCase(deviceName, word)) return true;
  }
  return deviceName.empty();
}

struct GpuCanvas::Impl {
  SDL_Window* ownWindow = nullptr;  // a hidden window of its own, with SDL video
  SDL_Renderer* renderer = nullptr;
  std::string device;
  SDL_BlendMode premultiplied = SDL_BLENDMODE_NONE;
  int maxTextureW = 1 << 30, maxTextureH = 1 << 30;  // the renderer's largest texture
  SDL_Texture* frame = nullptr;
  SDL_Texture* background = nullptr;
  SDL_Texture* atlas = nullptr;  // what every mesh samples (see GpuAtlas)
  GpuAtlas atlasContent;
  int width = 0, height = 0;
  size_t backgroundItems = 0;  // 0: no background texture
  uint32_t backgroundClear = 0;
  std::unordered_map<uint64_t, Cached> images;  // by Image::stamp
  std::unordered_map<uint64_t, Cached> masks;   // by shape
  uint64_t frameNo = 0;

  // Per frame.
  GpuFrameStats stats;
  GpuMesh mesh;
  size_t index = 0;
  size_t useBackground = 0, takeBackground = 0;
  bool clipped = false;
  SDL_Rect clip{};
  std::vector<uint32_t> upload;
  Image maskImage;
  raster::Coverage coverage;
  std::vector<Vec2> maskPoints;

  ~Impl() {
    dropTextures();
    if (renderer) SDL_DestroyRenderer(renderer);
    if (ownWindow) {
      SDL_DestroyWindow(ownWindow);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  void dropTextures() {
    for (auto* cache : {&images, &masks}) {
      for (auto& [key, c] : *cache) c.destroy();
      cache->clear();
    }
    for (SDL_Texture** t : {&frame, &background, &atlas}) {
      if (*t) SDL_DestroyTexture(*t);
      *t = nullptr;
    }
    atlasContent.reset();
    backgroundItems = 0;
    width = height = 0;
  }

  bool prepareTargets(int w, int h);
  void prepareAtlas();
  void uploadAtlas();
  size_t planBackground(const RenderQueue& queue);
  void clearTarget(uint32_t argb);
  void flushMesh();
  void setClip(const DrawCommand& c);
  void command(const DrawCommand& c);
  void fill(const DrawCommand& c);
  void drawTexture(SDL_Texture* t, const Vec2 corners[4], float u0, float v0, float u1, float v1,
                   uint32_t color);
  const Cached& imageTiles(const Image& image);
  void drawImage(const DrawCommand& c);
  SDL_Texture* maskTexture(const DrawCommand& c, int w, int h);
  SDL_Texture* makeTexture(int w, int h, const uint32_t* pixels, SDL_ScaleMode scale);
  void evict();
};

bool GpuCanvas::Impl::prepareTargets(int w, int h) {
  if (frame && width == w && height == h) return true;
  for (SDL_Texture** t : {&frame, &background}) {
    if (*t) SDL_DestroyTexture(*t);
    *t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!*t) return false;
    SDL_SetTextureBlendMode(*t, SDL_BLENDMODE_NONE);
  }
  width = w, height = h;
  backgroundItems = 0;
  return true;
}

// The atlas texture; without it meshes draw untextured.
void GpuCanvas::Impl::prepareAtlas() {
  if (atlas) return;
  DriverTime t(stats.driverMs);
  atlas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                            GpuAtlas::kSize, GpuAtlas::kSize);
  atlasContent.reset();
  if (!atlas) return;
  SDL_SetTextureBlendMode(atlas, premultiplied);
  SDL_SetTextureScaleMode(atlas, SDL_ScaleModeLinear);
}

// Copies what the atlas made since the last batch into its texture.
void GpuCanvas::Impl::uploadAtlas() {
  auto& pending = atlasContent.pending();
  if (pending.empty()) return;
  DriverTime t(stats.driverMs);
  for (const GpuAtlas::Upload& up : pending) {
    SDL_Rect r{up.x, up.y, up.w, up.h};
    if (atlas) SDL_UpdateTexture(atlas, &r, up.pixels.data(), up.w * 4);
    ++stats.atlasUploads;
  }
  pending.clear();
}

// As the software renderer's snapshot: start from the background texture when the frame
// still begins with the commands it holds, and redraw it when more of them stayed.
// Returns the frame's unchanged prefix.
size_t GpuCanvas::Impl::planBackground(const RenderQueue& queue) {
  size_t prefix = queue.unchangedPrefix();
  bool fits = backgroundClear == queue.clearColor();
  useBackground = backgroundItems && fits && backgroundItems <= prefix ? backgroundItems : 0;
  takeBackground = prefix > useBackground ? prefix : 0;
  if (takeBackground) useBackground = 0;  // redrawn from the start
  backgroundItems = takeBackground ? takeBackground : useBackground;
  backgroundClear = queue.clearColor();
  stats.backgroundReused = useBackground > 0;
  DriverTime t(stats.driverMs);
  SDL_SetRenderTarget(renderer, takeBackground ? background : frame);
  if (useBackground && !takeBackground) {
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
  } else {
    clearTarget(queue.clearColor());
  }
  return prefix;
}

void GpuCanvas::Impl::clearTarget(uint32_t argb) {
  SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 0xFF);
  SDL_RenderClear(renderer);
}

void GpuCanvas::Impl::flushMesh() {
  if (mesh.empty()) return;
  uploadAtlas();
  ++stats.geometryCalls;
  SDL_RenderGeometry(renderer, atlas, reinterpret_cast<const SDL_Vertex*>(mesh.vertices.data()),
                     int(mesh.vertices.size()), mesh.indices.data(), int(mesh.indices.size()));
  mesh.clear();
}

void GpuCanvas::Impl::setClip(const DrawCommand& c) {
  SDL_Rect r{c.clipX0, c.clipY0, std::max(0, c.clipX1 - c.clipX0),
             std::max(0, c.clipY1 - c.clipY0)};
  if (c.clipped == clipped && (!clipped || std::memcmp(&r, &clip, sizeof r) == 0)) return;
  flushMesh();
  clipped = c.clipped;
  clip = r;
  SDL_RenderSetClipRect(renderer, clipped ? &clip : nullptr);
}

void GpuCanvas::Impl::command(const DrawCommand& c) {
  size_t i = index++;
  if (i < useBackground) return;  // already in the background texture
  if (takeBackground && i == takeBackground) {
    // The background is complete: keep it, and draw the rest of the frame over a copy.
    flushMesh();
    DriverTime t(stats.driverMs);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderTarget(renderer, frame);
    SDL_RenderCopy(renderer, background, nullptr, nullptr);
    if (clipped) SDL_RenderSetClipRect(renderer, &clip);
  }
  setClip(c);
  switch (c.kind) {
    case DrawCommand::Kind::Circle:
      ++stats.meshFills;
      mesh.fillCircle(c.centre, c.outer, c.inner, c.color);
      break;
    case DrawCommand::Kind::Fill:
      fill(c);
      break;
    case DrawCommand::Kind::Image:
      drawImage(c);
      break;
  }
}

// A fill: one simple contour or a stroke's band goes into the mesh; opaque pieces each go
// in when every one of them can (they may overlap, which opaque colour hides); anything
// else is covered on the CPU.
void GpuCanvas::Impl::fill(const DrawCommand& c) {
  size_t contours = c.ends.size(), vertices = mesh.vertices.size(), indices = mesh.indices.size();
  auto contour = [&](size_t k) {
    uint32_t start = k == 0 ? c.first : c.ends[k - 1];
    return c.points.subspan(start, c.ends[k] - start);
  };
  bool done = false;
  if (contours == 1) {
    done = mesh.fillContour(contour(0), c.color);
  } else if (contours == 2 && contour(0).size() == contour(1).size()) {
    done = mesh.fillBand(contour(0), contour(1), c.color);
  }
  if (!done && contours > 1 && (c.color >> 24) == 255) {
    done = true;
    for (size_t k = 0; k < contours && done; ++k) done = mesh.fillContour(contour(k), c.color);
  }
  if (done) {
    ++stats.meshFills;
    return;
  }
  ++stats.maskFills;
  mesh.vertices.resize(vertices);
  mesh.indices.resize(indices);
  int w = c.x1 - c.x0, h = c.y1 - c.y0;
  if (SDL_Texture* t = maskTexture(c, w, h)) {
    Vec2 corners[4] = {{float(c.x0), float(c.y0)},
                       {float(c.x1), float(c.y0)},
                       {float(c.x1), float(c.y1)},
                       {float(c.x0), float(c.y1)}};
    drawTexture(t, corners, 0, 0, 1, 1, c.color);
  }
}

void GpuCanvas::Impl::drawTexture(SDL_Texture* t, const Vec2 corners[4], float u0, float v0,
                                  float u1, float v1, uint32_t color) {
  flushMesh();
  ++stats.geometryCalls;
  mesh.quad(corners, u0, v0, u1, v1, color);
  SDL_RenderGeometry(renderer, t, reinterpret_cast<const SDL_Vertex*>(mesh.vertices.data()),
                     int(mesh.vertices.size()), mesh.indices.data(), int(mesh.indices.size()));
  mesh.clear();
}

SDL_Texture* GpuCanvas::Impl::makeTexture(int w, int h, const uint32_t* pixels,
                                          SDL_ScaleMode scale) {
  DriverTime time(stats.driverMs);
  SDL_Texture* t =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, pixels, w * 4);
  SDL_SetTextureBlendMode(t, premultiplied);
  SDL_SetTextureScaleMode(t, scale);
  return t;
}

// Each tile's texture holds its pixels and a texel of margin all round: its neighbours' edge
// pixels inside the image, transparent outside it (as the software renderer samples beyond the
// image), so linear filtering across a seam or the image's edge matches one whole texture.
const Cached& GpuCanvas::Impl::imageTiles(const Image& image) {
  Cached& c = images[image.stamp];
  c.lastUsed = frameNo;
  if (!c.textures.empty()) return c;
  ++stats.imageUploads;
  for (int ty = 0; ty < tileCount(image.height, maxTextureH); ++ty)
    for (int tx = 0; tx < tileCount(image.width, maxTextureW); ++tx) {
      const Span rows = tileSpan(ty, image.height, maxTextureH);
      const Span cols = tileSpan(tx, image.width, maxTextureW);
      const int w = cols.to - cols.from + 2, h = rows.to - rows.from + 2;
      upload.assign(size_t(w) * h, 0);
      for (int y = std::max(0, rows.from - 1); y < std::min(image.height, rows.to + 1); ++y) {
        const int x0 = std::max(0, cols.from - 1), x1 = std::min(image.width, cols.to + 1);
        std::copy(image.row(y) + x0, image.row(y) + x1,
                  upload.data() + size_t(y - rows.from + 1) * w + (x0 - cols.from + 1));
      }
      c.textures.push_back(makeTexture(w, h, upload.data(), SDL_ScaleModeLinear));
    }
  return c;
}

// An image through its tiles: each tile's quad covers its own pixels, the outer ones also the
// image's transparent margin.
void GpuCanvas::Impl::drawImage(const DrawCommand& c) {
  const Image& image = *c.image;
  const Cached& tiles = imageTiles(image);
  const uint32_t a = uint32_t(std::clamp(c.alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
  // The quad's extent along one side, and where it lies in the tile's texture (0..1).
  auto extent = [](Span s, int size, float& q0, float& q1, float& t0, float& t1) {
    q0 = float(s.from == 0 ? -1 : s.from), q1 = float(s.to == size ? size + 1 : s.to);
    const float texels = float(s.to - s.from + 2), origin = float(s.from - 1);
    t0 = (q0 - origin) / texels, t1 = (q1 - origin) / texels;
  };
  const int across = tileCount(image.width, maxTextureW);
  for (size_t i = 0; i < tiles.textures.size(); ++i) {
    SDL_Texture* t = tiles.textures[i];
    if (!t) continue;
    const Span rows = tileSpan(int(i) / across, image.height, maxTextureH);
    const Span cols = tileSpan(int(i) % across, image.width, maxTextureW);
    float x0, x1, u0, u1, y0, y1, v0, v1;
    extent(cols, image.width, x0, x1, u0, u1);
    extent(rows, image.height, y0, y1, v0, v1);
    Vec2 corners[4] = {c.m.apply({x0, y0}), c.m.apply({x1, y0}), c.m.apply({x1, y1}),
                       c.m.apply({x0, y1})};
    drawTexture(t, corners, u0, v0, u1, v1, a * 0x01010101u);
  }
}

// The fill's coverage over its device box as a white mask, cached by the shape's points
// relative to the box (a shape that only moved by whole pixels reuses its mask).
SDL_Texture* GpuCanvas::Impl::maskTexture(const DrawCommand& c, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  Vec2 origin{float(c.x0), float(c.y0)};
  uint32_t start = c.first, last = c.ends.back();
  uint64_t key = mix(mix(0x6d61736bull, uint64_t(w) << 32 | uint32_t(h)), c.ends.size());
  maskPoints.clear();
  for (uint32_t i = start; i < last; ++i) {
    Vec2 p = c.points[i] - origin;
    maskPoints.push_back(p);
    uint64_t bits;
    std::memcpy(&bits, &p, sizeof bits);
    key = mix(key, bits);
  }
  for (uint32_t e : c.ends) key = mix(key, e - start);
  Cached& cached = masks[key];
  cached.lastUsed = frameNo;
  if (!cached.textures.empty()) return cached.textures[0];
  ++stats.maskUploads;
  maskImage = Image(w, h, 0);
  coverage.begin(0, 0, w, h);
  uint32_t from = 0;
  for (uint32_t e : c.ends) {
    uint32_t end = e - start;
    for (uint32_t i = from; i < end && end - from >= 2; ++i)
      coverage.addEdge(maskPoints[i == from ? end - 1 : i - 1], maskPoints[i]);
    from = end;
  }
  coverage.fill(maskImage, 0xFFFFFFFFu);
  cached.textures = {makeTexture(w, h, maskImage.pixels.data(), SDL_ScaleModeNearest)};
  return cached.textures[0];
}

void GpuCanvas::Impl::evict() {
  for (auto* cache : {&images, &masks}) {
    for (auto it = cache->begin(); it != cache->end();) {
      const auto& textures = it->second.textures;
      bool failed = textures.empty() || std::count(textures.begin(), textures.end(), nullptr);
      if (it->second.lastUsed + kKeepUnusedFrames < frameNo || failed) {
        it->second.destroy();
        it = cache->erase(it);
      } else {
        ++it;
      }
    }
  }
}

GpuCanvas::GpuCanvas(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
GpuCanvas::~GpuCanvas() = default;

std::unique_ptr<GpuCanvas> GpuCanvas::create(SDL_Window* window, std::string& error) {
  auto impl = std::make_unique<Impl>();
  impl->renderer = makeRenderer(window);
  if (!impl->renderer) {
    error = std::string("no accelerated renderer: ") + SDL_GetError();
    return nullptr;
  }
  impl->device = deviceOf(impl->renderer);
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(impl->renderer, &info) == 0) {
    if (info.max_texture_width > 0) impl->maxTextureW = info.max_texture_width;
    if (info.max_texture_height > 0) impl->maxTextureH = info.max_texture_height;
  }
  impl->premultiplied = SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
  if (SDL_SetRenderDrawBlendMode(impl->renderer, impl->premultiplied) != 0) {
    error = std::string("the renderer cannot blend premultiplied colour: ") + SDL_GetError();
    return nullptr;
  }
  return std::unique_ptr<GpuCanvas>(new GpuCanvas(std::move(impl)));
}

std::unique_ptr<GpuCanvas> GpuCanvas::createHidden(std::string& error) {
  // No display needed: SDL's offscreen driver renders through EGL (SDL_VIDEODRIVER wins).
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no video: ") + SDL_GetError();
    return nullptr;
  }
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  std::unique_ptr<GpuCanvas> canvas = window ? create(window, error) : nullptr;
  if (!window) error = std::string("no hidden window: ") + SDL_GetError();
  if (!canvas) {
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  canvas->impl_->ownWindow = window;
  return canvas;
}

bool GpuCanvas::hardwareAvailable(std::string& device) {
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
  if (!probe) return false;
  SDL_Renderer* renderer = makeRenderer(probe);
  device = renderer ? deviceOf(renderer) : "";
  if (renderer) SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(probe);
  return renderer && !isSoftwareRasteriser(device);
}

const GpuFrameStats& GpuCanvas::stats() const {
  return impl_->stats;
}

const std::string& GpuCanvas::deviceName() const {
  return impl_->device;
}

void GpuCanvas::draw(RenderQueue& queue) {
  Impl& g = *impl_;
  ++g.frameNo;
  g.stats = {};
  if (queue.width() <= 0 || queue.height() <= 0) return;
  {
    DriverTime t(g.stats.driverMs);
    if (!g.prepareTargets(queue.width(), queue.height())) return;
  }
  g.prepareAtlas();
  g.mesh.useAtlas(g.atlas ? &g.atlasContent : nullptr);
  size_t unchanged = g.planBackground(queue);
  g.index = g.useBackground;  // the commands before are in the background texture
  g.clipped = false;
  SDL_RenderSetClipRect(g.renderer, nullptr);
  queue.consume([&g](const DrawCommand& c) { g.command(c); }, unchanged, g.useBackground);
  g.flushMesh();
  SDL_RenderSetClipRect(g.renderer, nullptr);
  if (g.takeBackground && g.index <= g.takeBackground) {
    // Every command was background: the frame is a copy of it.
    DriverTime t(g.stats.driverMs);
    SDL_SetRenderTarget(g.renderer, g.frame);
    SDL_RenderCopy(g.renderer, g.background, nullptr, nullptr);
  }
  g.evict();
  // A hidden window shows nothing, but presenting is what ends the driver's frame.
  DriverTime t(g.stats.driverMs);
  SDL_SetRenderTarget(g.renderer, nullptr);
  if (!g.ownWindow) SDL_RenderCopy(g.renderer, g.frame, nullptr, nullptr);
  SDL_RenderPresent(g.renderer);
}

void GpuCanvas::fill(uint32_t rgb) {
  SDL_SetRenderTarget(impl_->renderer, nullptr);
  impl_->clearTarget(rgb);
  SDL_RenderPresent(impl_->renderer);
}

bool GpuCanvas::read(Image& out) {
  Impl& g = *impl_;
  if (!g.frame) return false;
  out.width = g.width, out.height = g.height;
  out.pixels.resize(size_t(g.width) * g.height);
  out.touch();
  SDL_SetRenderTarget(g.renderer, g.frame);
  bool ok = SDL_RenderReadPixels(g.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.pixels.data(),
                                 g.width * 4) == 0;
  SDL_SetRenderTarget(g.renderer, nullptr);
  return ok;
}

void GpuCanvas::lost(bool device) {
  if (device) {
    impl_->dropTextures();
  } else {
    impl_->backgroundItems = 0;  // the targets' pixels are gone; the next frame redraws
  }
}

}  // namespace korv
