// Series evaluations after range reduction; accurate to about one unit in the last place for
// the angles a game meets (|x| up to about 1e5).
#include "engine/core/portable_math.h"

#include <cmath>

namespace korv {
namespace {

// pi/2 split in three so that k * part is exact for the k a game meets.
constexpr double kPio2Hi = 1.5707963267341256e+00;
constexpr double kPio2Mid = 6.0771005065061922e-11;
constexpr double kPio2Lo = 2.0222662487959506e-21;
constexpr double kTwoOverPi = 6.3661977236758138e-01;
constexpr double kPi = 3.141592653589793116;
constexpr double kPio4 = 7.8539816339744830962e-01;

// Taylor series on |r| <= pi/4 in Horner form; the first term left out is below 1e-16.
double sinKernel(double r) {
  const double r2 = r * r;
  double p = 0, fact = 1307674368000.0;  // 15!
  for (int n = 7; n >= 1; --n) {
    p = (n % 2 ? -1.0 : 1.0) / fact + r2 * p;
    fact /= (2.0 * n) * (2.0 * n + 1);
  }
  return r + r * r2 * p;
}

double cosKernel(double r) {
  const double r2 = r * r;
  double p = 0, fact = 20922789888000.0;  // 16!
  for (int n = 8; n >= 1; --n) {
    p = (n % 2 ? -1.0 : 1.0) / fact + r2 * p;
    fact /= (2.0 * n - 1) * (2.0 * n);
  }
  return 1.0 + r2 * p;
}

// x = k * pi/2 + r with |r| <= pi/4; returns k mod 4.
int reduce(double x, double& r) {
  const double k = std::nearbyint(x * kTwoOverPi);
  r = ((x - k * kPio2Hi) - k * kPio2Mid) - k * kPio2Lo;
  return static_cast<int>(static_cast<long long>(std::fmod(k, 4.0)) & 3);
}

// atan on 0 <= t <= 1: two argument halvings bring t below tan(pi/16), then the series.
double atanUnit(double t) {
  double scale = 1;
  for (int i = 0; i < 2; ++i) {
    t = t / (1.0 + std::sqrt(1.0 + t * t));
    scale *= 2;
  }
  const double t2 = t * t;
  double p = 0;
  for (int n = 12; n >= 1; --n) p = (n % 2 ? -1.0 : 1.0) / (2 * n + 1) + t2 * p;
  return scale * (t + t * t2 * p);
}

}  // namespace

double portableSin(double x) {
  if (!std::isfinite(x)) return x - x;
  double r;
  switch (reduce(x, r)) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
  }
}

double portableCos(double x) {
  if (!std::isfinite(x)) return x - x;
  double r;
  switch (reduce(x, r)) {
    case 0: return cosKernel(r);
    case 1: return -sinKernel(r);
    case 2: return -cosKernel(r);
    default: return sinKernel(r);
  }
}

double portableAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  const double ax = std::fabs(x), ay = std::fabs(y);
  if (ax == 0 && ay == 0) return std::signbit(x) ? std::copysign(kPi, y) : std::copysign(0.0, y);
  double a;
  if (std::isinf(ax) || std::isinf(ay)) {
    a = std::isinf(ax) ? (std::isinf(ay) ? kPio4 : 0.0) : 2 * kPio4;
  } else {
    a = ay <= ax ? atanUnit(ay / ax) : 2 * kPio4 - atanUnit(ax / ay);
  }
  if (std::signbit(x)) a = kPi - a;
  return std::copysign(a, y);
}

double portableHypot(double x, double y) {
  return std::sqrt(x * x + y * y);
}

}  // namespace korv
