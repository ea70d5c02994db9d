// Compares two PNG frames as the GPU path tests do (mean difference per channel, noticeable
// differences away from edges) for scripts that check a build the tests cannot run, such as
// the Windows program under Wine.
//   frame_diff REFERENCE.png OTHER.png   exit 0 within tolerance, 1 outside, 2 unreadable
#include <cstdio>

#include "engine/render/png.h"
#include "support/frame_compare.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frame_diff REFERENCE.png OTHER.png\n");
    return 2;
  }
  auto a = korv::readPng(argv[1]), b = korv::readPng(argv[2]);
  if (!a || !b) {
    std::fprintf(stderr, "frame_diff: cannot read %s\n", !a ? argv[1] : argv[2]);
    return 2;
  }
  korv::test::FrameDiff d = korv::test::compareFrames(*a, *b);
  if (!d.sameSize) {
    std::printf("sizes differ: %dx%d and %dx%d\n", a->width, a->height, b->width, b->height);
    return 1;
  }
  std::printf("%s\n", korv::test::describe(d).c_str());
  bool ok = d.offEdge == 0;
  for (double m : d.mean) ok = ok && m <= korv::test::kMeanTolerance;
  return ok ? 0 : 1;
}
