// GpuAtlas: the one texture every GPU mesh is drawn with, so fills, strokes and circles
// share a batch. It holds a white block (what plain fills sample), disc and ring sprites
// (a circle costs one quad instead of a tessellated mesh) and stroke profiles (a stroke's
// band costs two triangles per side instead of six). Coverage is the software renderer's:
// clamp(r - d + 0.5, 0, 1) for circles, a one-pixel ramp on both sides for strokes, sampled
// finer than a pixel so bilinear filtering reproduces it. Knows nothing of SDL: the caller
// uploads what pending() lists before drawing with it.
#pragma once
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"

namespace korv {

class GpuAtlas {
 public:
  static constexpr int kSize = 2048;       ///< atlas side, texels
  static constexpr float kMaxRadius = 64;  ///< device px; larger circles stay meshes

  /// Where a circle's sprite lies (a square texel box) and the device-px distance from the
  /// circle's centre to the sides of the quad that shows it at the requested radius.
  struct Sprite {
    int x = 0, y = 0, size = 0;
    float halfExtent = 0;
  };
  /// A stroke profile: texture coordinates of the band's outer fringe edge (u0) and inner
  /// one (u1), on row v.
  struct Profile {
    float u0 = 0, u1 = 0, v = 0;
  };
  /// Texels to copy into the texture at (x, y) before drawing.
  struct Upload {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> pixels;  ///< premultiplied ARGB, w x h
  };

  GpuAtlas();

  /// The sprite for a disc (inner <= 0) or ring of these device radii; false when the
  /// circle is too large or the atlas is full (draw it another way).
  bool circle(float outer, float inner, Sprite& out);
  /// The profile of a stroke band `width` device px wide; false when none fits.
  bool profile(float width, Profile& out);
  /// The ramp from a fill's edge inwards: u0 on the edge grown by half a pixel, u1 at
  /// kRampLength px from it; coverage rises over the first pixel. False when none fits.
  bool ramp(Profile& out);
  static constexpr float kRampLength = 64;

  /// Texture coordinate of the white block.
  static Vec2 whiteUv() { return {1.5f / kSize, 1.5f / kSize}; }

  /// What was made since the last call, to upload now.
  std::vector<Upload>& pending() { return pending_; }
  /// Forgets everything (the texture was lost or remade); the white block is pending again.
  void reset();

 private:
  struct Entry {
    int x = 0, y = 0, size = 0;
    float radius = 0, scale = 0;  // sprites: bucket radius (device px) and texels per px
  };
  bool pack(int w, int h, int& x, int& y);
  bool findCircle(float outer, float inner, Sprite& out);

  // The last circles asked for by their exact radii (a frame repeats a few sizes often).
  struct Recent {
    float outer = -1, inner = -1;
    Sprite sprite;
  };
  std::array<Recent, 1024> recent_;
  std::unordered_map<uint64_t, Entry> entries_;
  std::vector<Upload> pending_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
};

}  // namespace korv
