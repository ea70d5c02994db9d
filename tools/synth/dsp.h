// The synthesizer's building blocks: oscillators, noise, envelopes, filters, drive, delay and
// reverb. Everything runs at kRate; state lives in small value types so recipes stay short.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace korv::synth {

/// Render rate in Hz; the game's mixer runs at the same rate, so nothing is resampled.
inline constexpr int kRate = 48000;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

using Mono = std::vector<float>;

/// Interleaving happens only at encode time; recipes work on separate channels.
struct Stereo {
  Mono l, r;
  size_t size() const { return l.size(); }
  void resize(size_t n) {
    l.resize(n, 0.0f);
    r.resize(n, 0.0f);
  }
};

inline size_t samplesFor(double seconds) {
  return size_t(std::lround(seconds * kRate));
}
inline double midiHz(double note) {
  return 440.0 * std::exp2((note - 69.0) / 12.0);
}
inline double dbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}
/// Exponential glide from a to b as x goes 0..1 (pitch and cutoff sweeps).
inline double expLerp(double a, double b, double x) {
  return a * std::pow(b / a, x);
}

/// Deterministic generator (splitmix64); every recipe seeds its own.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  double uniform() { return double(next() >> 11) * 0x1.0p-53; }  ///< [0, 1)
  float bipolar() { return float(uniform() * 2.0 - 1.0); }       ///< [-1, 1)

 private:
  uint64_t state_;
};

enum class Wave { Sine, Saw, Square, Triangle };

/// Phase-accumulating oscillator; saw and pulse are band-limited with polyBLEP.
class Osc {
 public:
  explicit Osc(Wave wave = Wave::Sine, double phase = 0.0) : wave_(wave), phase_(phase) {}
  /// One sample at `hz`; `width` is the pulse width of Square (0..1).
  float next(double hz, double width = 0.5);
  void setPhase(double phase) { phase_ = phase; }

 private:
  Wave wave_;
  double phase_;
  double triState_ = 0.0;
};

/// Two-operator FM: a sine carrier phase-modulated by a sine at `ratio` times its pitch.
class FmOsc {
 public:
  float next(double hz, double ratio, double index);

 private:
  double carrier_ = 0.0, modulator_ = 0.0;
};

/// Pink noise from white through a bank of one-pole filters (-3 dB per octave, ±0.5 dB).
class PinkNoise {
 public:
  explicit PinkNoise(uint64_t seed) : rng_(seed) {}
  float next();

 private:
  Rng rng_;
  double b_[6] = {};
};

/// Attack-decay-sustain-release level at `t` seconds for a note held `held` seconds.
struct Adsr {
  double attack = 0.005, decay = 0.1, sustain = 1.0, release = 0.1;  ///< seconds, level 0..1
  double at(double t, double held) const;
  double length(double held) const { return held + release; }
};

/// exp(-t / tau) with a short linear attack so onsets never click.
double pluckEnv(double t, double tau, double attack = 0.002);

/// RBJ biquad: fixed filters for shaping (low/high/band pass, peaking).
class Biquad {
 public:
  void lowpass(double hz, double q);
  void highpass(double hz, double q);
  void bandpass(double hz, double q);
  void peak(double hz, double q, double db);
  float process(float x);

 private:
  void set(double b0, double b1, double b2, double a0, double a1, double a2);
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

/// Trapezoidal state-variable filter: cheap to retune every sample, for swept cutoffs.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  /// `res` 0..1 (1 is near self-oscillation).
  Out process(float x, double hz, double res);
  float lowpass(float x, double hz, double res) { return process(x, hz, res).low; }
  float highpass(float x, double hz, double res) { return process(x, hz, res).high; }
  float bandpass(float x, double hz, double res) { return process(x, hz, res).band; }

 private:
  double ic1_ = 0, ic2_ = 0;
  double hz_ = -1, res_ = -1, g_ = 0, k_ = 0;  // coefficients, recomputed on a 0.1 % change
};

/// One-pole smoothing low pass and the matching high pass (DC removal).
class OnePole {
 public:
  explicit OnePole(double hz = 1000.0) { setHz(hz); }
  void setHz(double hz);
  float lowpass(float x);
  float highpass(float x) { return x - lowpass(x); }

 private:
  double a_ = 0, z_ = 0;
};

/// Soft clip normalised so that drive changes colour more than level.
inline float saturate(float x, double drive) {
  return float(std::tanh(x * drive) / std::tanh(drive));
}

/// Feedback delay line with a damped loop; delay in seconds (fractional, linear taps).
class Delay {
 public:
  explicit Delay(double maxSeconds);
  float process(float x, double seconds, double feedback, double damp = 0.3);

 private:
  std::vector<float> buf_;
  size_t pos_ = 0;
  double lp_ = 0;
};

/// Stereo Schroeder reverb: parallel damped combs into series all-passes per channel.
class Reverb {
 public:
  /// `size` 0..1 sets decay time, `damp` 0..1 high-frequency loss in the tail.
  Reverb(double size, double damp);
  void process(float in, float& outL, float& outR);

 private:
  struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    double lp = 0;
  };
  struct Allpass {
    std::vector<float> buf;
    size_t pos = 0;
  };
  std::vector<Comb> combs_[2];
  std::vector<Allpass> allpasses_[2];
  double feedback_, damp_;
};

/// Peak |sample| over both channels.
float peakOf(const Stereo& s);
/// Look-ahead peak limiter: holds every sample within `ceiling` (linear), ramping the gain down
/// over `lookahead` seconds before a peak and back up with a `release` time constant.
void limitPeaks(Stereo& s, double ceiling, double lookahead = 0.0015, double release = 0.06);
/// Scales both channels in place.
void applyGain(Stereo& s, double gain);
/// Linear fade over the last `seconds` (and the first `fadeIn` seconds) against end clicks.
void fadeEdges(Mono& m, double fadeIn, double fadeOut);
/// Mono into both channels with a constant-power pan (-1 left .. 1 right).
void mixPanned(Stereo& dst, const Mono& src, double gain, double pan, size_t offset = 0);

}  // namespace korv::synth
