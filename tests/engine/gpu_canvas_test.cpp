// The GPU path's choice of device, its caches and its recovery from a lost device, drawn in
// a hidden window on whatever GL the machine has (Mesa's llvmpipe here).
#include "engine/platform/gpu_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/render_queue.h"
#include "engine/render/tessellate.h"
#include "support/frame_compare.h"

namespace korv {
namespace {

TEST(GpuChoice, SoftwareRasterisersBehindGpuNamesCountAsNone) {
  struct Case {
    const char* device;
    bool software;
  };
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
      {"Microsoft Basic Render Driver", true},
      {"software", true},
      {"", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSoftwareRasteriser(c.device), c.software) << c.device;

  // Direct3D adapters: their ids and flags count, not what the description claims.
  struct Adapter {
    const char* description;
    unsigned vendor, device;
    bool softwareFlag, software;
  };
  const Adapter adapters[] = {
      {"Basic Render Driver (localised)", 0x1414, 0x8C, false, true},
      {"Wine", 0x1414, 0x0, false, true},
      {"NVIDIA GeForce GTX 970", 0x1414, 0x13C2, false, true},
      {"AMD Radeon RX 6600", 0x1002, 0x73FF, true, true},
      {"AMD Radeon RX 6600", 0x1002, 0x73FF, false, false},
      {"NVIDIA GeForce RTX 3060", 0x10DE, 0x2503, false, false},
  };
  for (const Adapter& a : adapters) {
    const std::string name = d3dAdapterName(a.description, a.vendor, a.device, a.softwareFlag);
    EXPECT_EQ(isSoftwareRasteriser(name), a.software) << a.description << " -> " << name;
  }

  // The probe's verdict follows the device it found (none here but Mesa's software GL).
  std::string device, error;
  auto video = GpuCanvas::createHidden(error);  // keeps SDL's video up for the probe
  ASSERT_TRUE(video) << error;
  EXPECT_EQ(GpuCanvas::hardwareAvailable(device), !isSoftwareRasteriser(device)) << device;
  EXPECT_EQ(device, video->deviceName());
}

// A frame with a static background, a text-like image and a shape that moves each frame.
void record(RenderQueue& q, const Image& label, float x) {
  q.begin(200, 120, 0x03050A);
  const Vec2 floor[4] = {{10, 10}, {190, 10}, {190, 110}, {10, 110}};
  const uint32_t end = 4;
  q.fillPolygons(floor, std::span(&end, 1), 0x0A101C, 1);
  q.fillRing({100, 60}, 40, 38, 0x152038, 0.8f);
  q.drawImage(label, Affine::translate(20.5f, 30.25f), 0.9f);
  q.fillCircle({x, 80}, 12.3f, 0xFF3B6B, 0.7f);
}

TEST(GpuCanvasCache, ReusesTexturesAndTheBackgroundAndRebuildsAfterALostDevice) {
  std::string error;
  auto canvas = GpuCanvas::createHidden(error);
  ASSERT_TRUE(canvas) << error;
  Image label(40, 12, 0);
  for (int y = 2; y < 10; ++y)
    for (int x = 3; x < 37; ++x) label.pixels[size_t(y) * 40 + x] = 0xCC33CC33u;  // premultiplied
  RenderQueue q;
  auto drawAndCompare = [&](float x) {
    record(q, label, x);
    canvas->draw(q);
    Image gpu, cpu;
    EXPECT_TRUE(canvas->read(gpu));
    q.flush(cpu);
    test::FrameDiff d = test::compareFrames(cpu, gpu);
    EXPECT_TRUE(d.sameSize);
    for (double m : d.mean) EXPECT_LE(m, test::kMeanTolerance) << test::describe(d);
    EXPECT_EQ(d.offEdge, 0) << test::describe(d);
    return canvas->stats();
  };
  GpuFrameStats first = drawAndCompare(50);
  EXPECT_EQ(first.imageUploads, 1);
  EXPECT_FALSE(first.backgroundReused);
  drawAndCompare(60);  // the unchanged start becomes the background here
  GpuFrameStats third = drawAndCompare(70);
  EXPECT_EQ(third.imageUploads, 0) << "an unchanged image keeps its texture";
  EXPECT_TRUE(third.backgroundReused);
  EXPECT_EQ(third.maskFills, 0) << "a ring, a rectangle and a disc are meshes";

  label.pixels[5 * 40 + 5] = 0xFFFFFFFFu;
  label.touch();
  EXPECT_EQ(drawAndCompare(80).imageUploads, 1) << "changed pixels, new texture";

  canvas->lost(true);
  GpuFrameStats after = drawAndCompare(90);
  EXPECT_EQ(after.imageUploads, 1) << "textures are rebuilt after a lost device";
  EXPECT_FALSE(after.backgroundReused);
}

// One frame's look: a disc, a ring and a stroked hexagon (band), as the game's art has them.
struct Look {
  float radius, ringWidth, strokeWidth;
  Rgb color;
};

void record(RenderQueue& q, const Look& k) {
  q.begin(160, 120, 0x03050A);
  q.fillCircle({40.3f, 40.6f}, k.radius, k.color, 0.9f);
  q.fillRing({110.5f, 45.2f}, 30, 30 - k.ringWidth, k.color, 1);
  std::vector<Vec2> hex;
  for (int i = 0; i < 6; ++i)
    hex.push_back({80 + 25 * std::cos(0.3f + i * kPi / 3), 88 + 25 * std::sin(0.3f + i * kPi / 3)});
  Mesh band;
  strokePolyline(band, hex, true, k.strokeWidth, Affine{});
  q.fillPolygons(band.points, band.ends, 0xFFFFFF, 0.6f);
}

// Circles and strokes come from atlas entries made per size: a shape that changes size or
// colour must show the new one, and an unchanged one must not make new entries.
TEST(GpuCanvasAtlas, ShapesFollowTheirSizeAndColourFrameToFrame) {
  std::string error;
  auto canvas = GpuCanvas::createHidden(error);
  ASSERT_TRUE(canvas) << error;
  RenderQueue q;
  auto drawAndCompare = [&](const Look& k) {
    record(q, k);
    canvas->draw(q);
    Image gpu, cpu;
    EXPECT_TRUE(canvas->read(gpu));
    q.flush(cpu);
    test::FrameDiff d = test::compareFrames(cpu, gpu);
    for (double m : d.mean) EXPECT_LE(m, test::kMeanTolerance) << test::describe(d);
    EXPECT_EQ(d.offEdge, 0) << test::describe(d);
    // The disc's centre shows its colour (premultiplied at alpha 0.9 over the clear colour).
    uint32_t centre = gpu.at(40, 40), want = premultiply(k.color, 0.9f);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(test::channel(centre, c), test::channel(want, c), 4) << std::hex << centre;
    return canvas->stats();
  };
  const Look first{12.3f, 2, 2, 0xFF3B6B};
  EXPECT_GT(drawAndCompare(first).atlasUploads, 0);
  EXPECT_EQ(drawAndCompare(first).atlasUploads, 0) << "the same shapes reuse their entries";
  EXPECT_EQ(drawAndCompare({12.3f, 2, 2, 0x3BFF9D}).atlasUploads, 0) << "colour is per vertex";
  EXPECT_EQ(drawAndCompare({25.7f, 2, 2, 0x3BFF9D}).atlasUploads, 1) << "a new disc size";
  EXPECT_EQ(drawAndCompare({25.7f, 6.5f, 2, 0x3BFF9D}).atlasUploads, 1) << "a new ring width";
  EXPECT_EQ(drawAndCompare({25.7f, 6.5f, 5, 0x3BFF9D}).atlasUploads, 1) << "a new stroke width";
  drawAndCompare({3.1f, 1, 0.6f, 0xFFD23F});  // small and thin ones

  canvas->lost(true);
  EXPECT_GT(drawAndCompare(first).atlasUploads, 0) << "the atlas is rebuilt after a lost device";
}

}  // namespace
}  // namespace korv
