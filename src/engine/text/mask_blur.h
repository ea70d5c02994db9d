// Gaussian-like blur of an 8-bit alpha mask: three box blurs per axis, sized for a sigma.
#pragma once
#include <array>
#include <cstdint>

namespace korv {

/// Radii of the three box passes approximating a gaussian of `sigma` px (all 0 below ~0.3).
std::array<int, 3> boxRadiiForSigma(float sigma);

/// Blurs a w*h mask in place (outside the mask counts as 0). `scratch` must hold w*h bytes.
void blurMask(uint8_t* mask, uint8_t* scratch, int w, int h, const std::array<int, 3>& radii);

}  // namespace korv
