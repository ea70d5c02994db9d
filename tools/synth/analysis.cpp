// Loudness and level figures (see analysis.h).
#include "synth/analysis.h"

#include <algorithm>

namespace korv::synth {
namespace {

// The two-stage K-weighting filter of BS.1770 at 48 kHz (shelf, then the RLB high pass).
struct KWeight {
  // s1 and s2 are the two-sample states of the shelf and high-pass stages. They carry over from
  // one sample to the next, so each channel needs its own KWeight.
  double s1[2] = {}, s2[2] = {};
  // This is a biquad in transposed direct form II with a0 taken as 1: a holds a1 and a2, and z is
  // updated in place.
  static double stage(double x, double* z, const double* b, const double* a) {
    double y = b[0] * x + z[0];
    z[0] = b[1] * x - a[0] * y + z[1];
    z[1] = b[2] * x - a[1] * y;
    return y;
  }
  double process(double x) {
    static constexpr double kB1[] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    static constexpr double kA1[] = {-1.69065929318241, 0.73248077421585};
    static constexpr double kB2[] = {1.0, -2.0, 1.0};
    static constexpr double kA2[] = {-1.99004745483398, 0.99007225036621};
    return stage(stage(x, s1, kB1, kA1), s2, kB2, kA2);
  }
};

// Prefix sums of the K-weighted power summed over both channels; padded to one block.
std::vector<double> weightedPrefix(const Stereo& s, size_t block) {
  // A sound shorter than a block is zero-padded up to one block, so the loop below always finds at
  // least one full window. The filters keep ringing into the padding.
  size_t n = std::max(s.size(), block);
  std::vector<double> prefix(n + 1, 0.0);
  KWeight wl, wr;
  for (size_t i = 0; i < n; ++i) {
    double l = wl.process(i < s.size() ? s.l[i] : 0.0);
    double r = wr.process(i < s.size() ? s.r[i] : 0.0);
    // The difference prefix[j] - prefix[i] gives the summed power of samples i to j-1, so each
    // window costs one subtraction.
    prefix[i + 1] = prefix[i] + l * l + r * r;
  }
  return prefix;
}

double toLufs(double meanPower) {
  return -0.691 + 10.0 * std::log10(std::max(meanPower, 1e-20));
}

}  // namespace

double integratedLufs(const Stereo& s) {
  const size_t block = samplesFor(0.4), hop = block / 4;
  std::vector<double> prefix = weightedPrefix(s, block);
  std::vector<double> powers;
  // The condition at + block < prefix.size() allows the last window to end exactly on the last
  // sample. When n equals block, only the window at 0 is measured.
  for (size_t at = 0; at + block < prefix.size(); at += hop)
    powers.push_back((prefix[at + block] - prefix[at]) / double(block));
  // This is the mean power of the blocks louder than threshold. When no block passes, it is 0,
  // which toLufs floors to 1e-20, giving -200.691 LUFS.
  auto gatedMean = [&](double threshold) {
    double sum = 0.0;
    size_t count = 0;
    for (double p : powers)
      if (toLufs(p) > threshold) sum += p, ++count;
    return count ? sum / double(count) : 0.0;
  };
  double absolute = gatedMean(-70.0);
  // The relative gate sits 10 LU below the loudness of the blocks that passed the absolute gate.
  return toLufs(gatedMean(toLufs(absolute) - 10.0));
}

double maxMomentaryLufs(const Stereo& s) {
  const size_t block = samplesFor(0.4), hop = samplesFor(0.01);
  std::vector<double> prefix = weightedPrefix(s, block);
  // Starting at 0 means silence reports toLufs(0), which is -200.691 LUFS.
  double best = 0.0;
  for (size_t at = 0; at + block < prefix.size(); at += hop)
    best = std::max(best, (prefix[at + block] - prefix[at]) / double(block));
  return toLufs(best);
}

double peakDb(const Stereo& s) {
  // Flooring the peak at 1e-9 makes silence read -180 dBFS instead of -infinity.
  return 20.0 * std::log10(std::max(1e-9f, peakOf(s)));
}

double wrapStepRatio(const Stereo& s) {
  double worst = 0.0;
  for (const Mono* ch : {&s.l, &s.r}) {
    std::vector<float> steps;
    for (size_t i = 1; i < ch->size(); ++i) steps.push_back(std::fabs((*ch)[i] - (*ch)[i - 1]));
    if (steps.empty()) continue;
    // This is the index of the 99.9th percentile. For 47999 steps, k = 47999*999/1000 = 47951, and
    // nth_element puts that step in place.
    size_t k = steps.size() * 999 / 1000;
    std::nth_element(steps.begin(), steps.begin() + long(k), steps.end());
    double wrap = std::fabs(ch->front() - ch->back());
    // The divisor is floored at 1e-9, so a constant channel does not divide by zero.
    worst = std::max(worst, wrap / std::max(1e-9f, steps[k]));
  }
  return worst;
}

}  // namespace korv::synth
