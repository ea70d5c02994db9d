// Building blocks of the synthesizer (see dsp.h).
#include "synth/dsp.h"

#include <algorithm>

namespace korv::synth {
namespace {

// Correction for a unit step inside the sample after (or before) a wrap, t in phase units.
double polyBlep(double t, double dt) {
  // t is the phase and dt the step per sample. Within one step after the wrap, t is rescaled to
  // 0..1 and the correction rises from -1 to 0. With dt = 0.01 and t = 0.005, t becomes 0.5 and
  // the result is 0.5 + 0.5 - 0.25 - 1 = -0.25.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  // The step just before the wrap mirrors this, going from 0 up to +1 at the wrap.
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

uint64_t Rng::next() {
  // The state advances by a fixed constant each call and the result is then scrambled, so the same
  // starting state gives the same sequence.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

float Osc::next(double hz, double width) {
  // dt is the phase increment, kept below 0.49 cycles per sample. At 48 kHz, 440 Hz gives about
  // 0.00917.
  double dt = std::clamp(hz / kRate, 0.0, 0.49);
  double t = phase_;
  double y = 0.0;
  switch (wave_) {
    case Wave::Sine:
      y = std::sin(kTwoPi * t);
      break;
    case Wave::Saw:
      // The naive saw 2t - 1 jumps from +1 to -1 at the wrap. Subtracting the blep rounds that
      // jump off over the neighbouring samples.
      y = 2.0 * t - 1.0 - polyBlep(t, dt);
      break;
    case Wave::Square: {
      double w = std::clamp(width, 0.05, 0.95);
      // t2 is the phase shifted so that the falling edge at t = w lands on t2's wrap. The blep is
      // added at the rising edge and subtracted at the falling one.
      double t2 = t + 1.0 - w;
      if (t2 >= 1.0) t2 -= 1.0;
      y = (t < w ? 1.0 : -1.0) + polyBlep(t, dt) - polyBlep(t2, dt);
      break;
    }
    case Wave::Triangle:
      y = 4.0 * std::fabs(t - 0.5) - 1.0;
      break;
  }
  // Phase advances after the sample is computed, so the first output uses phase 0.
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return float(y);
}

float FmOsc::next(double hz, double ratio, double index) {
  double m = std::sin(kTwoPi * modulator_);
  // The modulator bends the carrier's phase, scaled by index. Both phases are reduced to [0, 1)
  // below.
  double y = std::sin(kTwoPi * carrier_ + index * m);
  carrier_ += hz / kRate;
  modulator_ += hz * ratio / kRate;
  carrier_ -= std::floor(carrier_);
  modulator_ -= std::floor(modulator_);
  return float(y);
}

float PinkNoise::next() {
  // Three leaky integrators of the same white sample, each with its own rate, are summed with a
  // direct share of the sample.
  double w = rng_.bipolar();
  b_[0] = 0.99765 * b_[0] + w * 0.0990460;
  b_[1] = 0.96300 * b_[1] + w * 0.2965164;
  b_[2] = 0.57000 * b_[2] + w * 1.0526913;
  return float((b_[0] + b_[1] + b_[2] + w * 0.1848) * 0.22);
}

double Adsr::at(double t, double held) const {
  auto hold = [&](double u) {
    // hold ramps linearly to 1 over attack, falls linearly to sustain over decay, then stays at
    // sustain.
    if (u < attack) return u / attack;
    if (u < attack + decay) return 1.0 - (1.0 - sustain) * (u - attack) / decay;
    return sustain;
  };
  if (t < 0.0) return 0.0;
  if (t < held) return hold(t);
  double x = (t - held) / release;
  if (x >= 1.0) return 0.0;
  // Release starts from the level reached at held and falls on a squared curve. With attack 0.1,
  // decay 0.2, sustain 0.5, held 1 and release 0.4, t = 1.2 gives x = 0.5 and a level of 0.5 *
  // 0.25 = 0.125.
  return hold(held) * (1.0 - x) * (1.0 - x);
}

double pluckEnv(double t, double tau, double attack) {
  if (t < 0.0) return 0.0;
  double a = t < attack ? t / attack : 1.0;
  // Once the attack is over, the level at t = tau is e^-1, about 0.37.
  return a * std::exp(-t / tau);
}

void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
  // Dividing by a0 lets process() skip it.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = a1 / a0;
  a2_ = a2 / a0;
}

void Biquad::lowpass(double hz, double q) {
  double w = kTwoPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::highpass(double hz, double q) {
  double w = kTwoPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::bandpass(double hz, double q) {
  double w = kTwoPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::peak(double hz, double q, double db) {
  // a is the square root of the linear gain: +6 dB gives 10^0.15, about 1.41.
  double a = std::pow(10.0, db / 40.0);
  double w = kTwoPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2.0 * q);
  set(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

float Biquad::process(float x) {
  // Transposed direct form II.
  double y = b0_ * x + z1_;
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return float(y);
}

Svf::Out Svf::process(float x, double hz, double res) {
  // Coefficients are recomputed only when hz moves by more than 0.1 % or res changes, so 1000 Hz
  // followed by 1000.5 Hz reuses them.
  if (std::fabs(hz - hz_) > hz_ * 0.001 || res != res_) {
    hz_ = hz;
    res_ = res;
    g_ = std::tan(std::numbers::pi * std::clamp(hz, 10.0, 0.45 * kRate) / kRate);
    // Damping is 2 - 2*res, floored at 0.05 from res 0.975 up.
    k_ = std::max(0.05, 2.0 - 2.0 * res);
  }
  double g = g_, k = k_;
  double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
  double v3 = x - ic2_;
  double v1 = a1 * ic1_ + a2 * v3;
  double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  // v2, v1 and x - k*v1 - v2 are the low-pass, band-pass and high-pass outputs of this filter.
  return {float(v2), float(v1), float(x - k * v1 - v2)};
}

void OnePole::setHz(double hz) {
  a_ = 1.0 - std::exp(-kTwoPi * hz / kRate);
}

float OnePole::lowpass(float x) {
  z_ += a_ * (x - z_);
  return float(z_);
}

// Two spare slots let the longest delay still read the interpolation neighbour.
Delay::Delay(double maxSeconds) : buf_(samplesFor(maxSeconds) + 2, 0.0f) {}

float Delay::process(float x, double seconds, double feedback, double damp) {
  // The delay in samples is clamped to [1, size - 2]. With size 100, pos 10 and d = 2.5, read is
  // 107.5, giving i0 = 7, i1 = 8 and frac = 0.5.
  double d = std::clamp(seconds * kRate, 1.0, double(buf_.size() - 2));
  double read = double(pos_) + double(buf_.size()) - d;
  size_t i0 = size_t(read) % buf_.size(), i1 = (i0 + 1) % buf_.size();
  double frac = read - std::floor(read);
  double y = buf_[i0] * (1.0 - frac) + buf_[i1] * frac;
  // Feedback passes through a one-pole low pass. damp 0 leaves it unfiltered.
  lp_ += (y - lp_) * (1.0 - damp);
  // The write comes after the read, so a delay of d samples returns the input from d samples ago.
  buf_[pos_] = float(x + lp_ * feedback);
  pos_ = (pos_ + 1) % buf_.size();
  return float(y);
}

// size 0 to 1 maps feedback to 0.7 to 0.98.
Reverb::Reverb(double size, double damp) : feedback_(0.7 + 0.28 * size), damp_(damp) {
  // Mutually prime lengths (samples at 48 kHz); the right channel is offset for width.
  static constexpr int kCombs[] = {1427, 1559, 1693, 1777, 1867, 1997, 2083, 2179};
  static constexpr int kAllpasses[] = {263, 347, 491, 601};
  for (int ch = 0; ch < 2; ++ch) {
    // Each right-channel buffer is 31 samples longer than its left twin.
    int spread = ch * 31;
    for (int n : kCombs) combs_[ch].push_back({std::vector<float>(size_t(n + spread), 0.0f)});
    for (int n : kAllpasses)
      allpasses_[ch].push_back({std::vector<float>(size_t(n + spread), 0.0f)});
  }
}

void Reverb::process(float in, float& outL, float& outR) {
  float* outs[2] = {&outL, &outR};
  for (int ch = 0; ch < 2; ++ch) {
    double sum = 0.0;
    for (Comb& c : combs_[ch]) {
      float y = c.buf[c.pos];
      c.lp = y * (1.0 - damp_) + c.lp * damp_;
      // Each comb feeds back its damped output plus 0.3 of the input. The combs are summed in
      // parallel, then run through the allpasses in series.
      c.buf[c.pos] = float(in * 0.3 + c.lp * feedback_);
      if (++c.pos == c.buf.size()) c.pos = 0;
      sum += y;
    }
    for (Allpass& a : allpasses_[ch]) {
      float b = a.buf[a.pos];
      a.buf[a.pos] = float(sum + b * 0.5);
      sum = b - sum;
      if (++a.pos == a.buf.size()) a.pos = 0;
    }
    *outs[ch] = float(sum * 0.25);
  }
}

float peakOf(const Stereo& s) {
  float p = 0.0f;
  for (size_t i = 0; i < s.size(); ++i) p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
  return p;
}

void limitPeaks(Stereo& s, double ceiling, double lookahead, double release) {
  size_t n = s.size(), ahead = std::max<size_t>(1, samplesFor(lookahead));
  std::vector<double> gain(n, 1.0);
  for (size_t i = 0; i < n; ++i) {
    double p = std::max(std::fabs(s.l[i]), std::fabs(s.r[i]));
    if (p > ceiling) gain[i] = ceiling / p;
  }
  // Release forwards, then a linear ramp backwards so the gain is down before each peak.
  double up = 1.0 - std::exp(-1.0 / (release * kRate));
  // On the forward pass, gain recovers toward 1 by the fraction up per sample after each dip.
  for (size_t i = 1; i < n; ++i)
    gain[i] = std::min(gain[i], gain[i - 1] + (1.0 - gain[i - 1]) * up);
  // On the backward pass, gain may rise by at most 1/ahead per sample going back, so it is already
  // falling ahead samples before a peak.
  for (size_t i = n - 1; i-- > 0;) gain[i] = std::min(gain[i], gain[i + 1] + 1.0 / double(ahead));
  for (size_t i = 0; i < n; ++i) {
    s.l[i] = float(s.l[i] * gain[i]);
    s.r[i] = float(s.r[i] * gain[i]);
  }
}

void applyGain(Stereo& s, double gain) {
  for (float& x : s.l) x = float(x * gain);
  for (float& x : s.r) x = float(x * gain);
}

void fadeEdges(Mono& m, double fadeIn, double fadeOut) {
  size_t in = std::min(m.size(), samplesFor(fadeIn)), out = std::min(m.size(), samplesFor(fadeOut));
  for (size_t i = 0; i < in; ++i) m[i] *= float(i) / float(in);
  // The fade-out mirrors the fade-in from the end, so the last sample is scaled to 0.
  for (size_t i = 0; i < out; ++i) m[m.size() - 1 - i] *= float(i) / float(out);
}

void mixPanned(Stereo& dst, const Mono& src, double gain, double pan, size_t offset) {
  double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * std::numbers::pi / 4.0;
  // This is an equal-power law: pan 0 gives cos(pi/4)*sqrt2 = 1 on both sides, and pan -1 gives
  // sqrt2*gain left and 0 right.
  float gl = float(gain * std::cos(angle) * std::numbers::sqrt2);
  float gr = float(gain * std::sin(angle) * std::numbers::sqrt2);
  // Only the part of src that fits after offset is mixed. An offset past the end of dst mixes
  // nothing.
  size_t n = std::min(src.size(), dst.size() > offset ? dst.size() - offset : 0);
  for (size_t i = 0; i < n; ++i) {
    dst.l[offset + i] += src[i] * gl;
    dst.r[offset + i] += src[i] * gr;
  }
}

}  // namespace korv::synth
