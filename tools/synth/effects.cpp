// Recipes of the 16 sound effects: one neon-arcade family of bright pulses, FM zaps, filtered
// noise and A-major/A-minor note figures.
#include <algorithm>

#include "synth/recipes.h"

namespace korv::synth {
namespace {

// Runs f(t, x) over `seconds` (x = t / seconds) into a fresh buffer.
template <class F>
Mono shape(double seconds, F&& f) {
  // The buffer length is rounded to whole samples, for example 0.1 s gives 4800. `f` is called
  // once per sample in order, so oscillators and filters captured by reference in the lambda
  // advance exactly one step per call. `x` runs from 0 up to (n-1)/n and never quite reaches 1.
  Mono m(samplesFor(seconds));
  for (size_t i = 0; i < m.size(); ++i) {
    double t = double(i) / kRate;
    m[i] = float(f(t, t / seconds));
  }
  return m;
}

// Adds a short two-oscillator note (triangle + soft pulse) at `start` seconds.
void blip(Mono& m, double start, double hz, double tau, double gain, double pulse = 0.25) {
  // Each call builds fresh oscillators and a fresh filter, so every note starts at phase 0 with an
  // empty filter state, whatever was played before.
  Osc tri(Wave::Triangle), sq(Wave::Square);
  Svf lp;
  size_t at = samplesFor(start);
  // The note has no fixed length: it rings until the end of `m` and relies on the pluck decay to
  // fade. If `start` lies past the buffer, nothing is added.
  for (size_t i = 0; at + i < m.size(); ++i) {
    double t = double(i) / kRate;
    // The pulse width is fixed at 0.3, and `pulse` only scales its level. With `pulse` at 0, as in
    // zipperSpawn, only the triangle sounds.
    double x = tri.next(hz) * 0.75 + sq.next(hz, 0.3) * pulse;
    m[at + i] += float(lp.lowpass(float(x), 4200.0, 0.1) * pluckEnv(t, tau, 0.002) * gain);
  }
}

Stereo shoot() {
  Osc sq(Wave::Square), sub(Wave::Sine);
  Svf lp;
  Rng rng(11);
  Mono m = shape(0.1, [&](double t, double x) {
    // At t = 0 the pitch is 470 + 1450 = 1920 Hz. With a 28 ms time constant it is about 511 Hz by
    // the 100 ms end.
    double hz = 470.0 + 1450.0 * std::exp(-t / 0.028);
    // The pulse width widens with x from 0.22 to 0.47, while the sine sits an octave below the
    // pulse.
    double tone = sq.next(hz, 0.22 + 0.25 * x) * 0.45 + sub.next(hz * 0.5) * 0.55;
    // The cutoff falls from 5100 Hz toward 900 Hz, with the same shape as the pitch but a 30 ms
    // constant.
    double y = lp.lowpass(float(tone), 900.0 + 4200.0 * std::exp(-t / 0.03), 0.25);
    double click = rng.bipolar() * std::exp(-t / 0.0015) * 0.15;
    return (y + click) * pluckEnv(t, 0.034, 0.0015);
  });
  // Zero wet and zero tail make finishEffect skip the reverb and use only a 4 ms end fade, so
  // rapid repeats do not smear.
  return finishEffect(std::move(m), 0.0, 0.0);
}

Stereo hit() {
  Rng rng(23);
  Biquad bp;
  // The band pass is tuned once, outside the lambda, so its coefficients stay fixed and only its
  // state runs per sample.
  bp.bandpass(2400.0, 1.4);
  Osc body(Wave::Sine), tick(Wave::Square);
  Mono m = shape(0.13, [&](double t, double) {
    double noise = bp.process(rng.bipolar()) * pluckEnv(t, 0.016, 0.0005) * 1.4;
    // The thud starts at 550 Hz and settles on 170 Hz.
    double thud = body.next(170.0 + 380.0 * std::exp(-t / 0.018)) * pluckEnv(t, 0.03, 0.001);
    double click = tick.next(1320.0) * pluckEnv(t, 0.006, 0.0005) * 0.25;
    return noise + thud * 0.8 + click;
  });
  return finishEffect(std::move(m), 0.06, 0.1);
}

Stereo kill() {
  Rng rng(37);
  Svf lp;
  Osc sub(Wave::Sine);
  Mono m = shape(0.48, [&](double t, double) {
    // The noise low pass starts near 8800 Hz and closes toward 300 Hz with a 50 ms constant.
    double noise = lp.lowpass(rng.bipolar(), 300.0 + 8500.0 * std::exp(-t / 0.05), 0.2);
    double thump = sub.next(50.0 + 90.0 * std::exp(-t / 0.03)) * pluckEnv(t, 0.07, 0.001);
    return noise * pluckEnv(t, 0.1, 0.001) * 0.9 + thump * 0.7;
  });
  // The blips are added on top of the rendered burst, at 0 and 55 ms.
  blip(m, 0.0, 880.0, 0.05, 0.35);
  blip(m, 0.055, 1318.5, 0.09, 0.4);
  return finishEffect(std::move(m), 0.14, 0.25);
}

Stereo pickup() {
  // At 0.36 s the buffer holds the last blip, which starts at 135 ms, and most of its decay. The
  // echo loop below extends the sound further.
  Mono m(samplesFor(0.36), 0.0f);
  const double notes[] = {880.0, 1108.7, 1318.5, 1760.0};
  // The notes start at 0, 45, 90 and 135 ms, and their decay constants grow as 70, 90, 110 and 130
  // ms.
  for (int i = 0; i < 4; ++i) blip(m, 0.045 * i, notes[i], 0.07 + 0.02 * i, 0.45, 0.35);
  // The maximum delay of 0.5 s covers the 95 ms tap used below.
  Delay echo(0.5);
  // The extra 0.3 s lets the echoes keep sounding after the dry signal ends. Past `m` the input is
  // silence, so only the feedback loop is heard.
  Mono out(m.size() + samplesFor(0.3), 0.0f);
  for (size_t i = 0; i < out.size(); ++i) {
    float x = i < m.size() ? m[i] : 0.0f;
    // The output is the dry signal plus 30 % of the delay output. The delay has feedback 0.3 and
    // damping 0.4.
    out[i] = x + echo.process(x, 0.095, 0.3, 0.4) * 0.3f;
  }
  return finishEffect(std::move(out), 0.1, 0.15);
}

Stereo hurt() {
  Osc a(Wave::Saw), b(Wave::Saw);
  Svf lp;
  Rng rng(41);
  Mono m = shape(0.42, [&](double t, double x) {
    // Raising x to the 0.7 power front-loads the fall. At x = 0.5 the pitch is already about 139
    // Hz, not the midpoint of the exponential glide.
    double hz = expLerp(420.0, 70.0, std::pow(x, 0.7));
    // A ratio of 1.414 puts the second saw close to a tritone above the first.
    double tone = a.next(hz) * 0.5 + b.next(hz * 1.414) * 0.4 + rng.bipolar() * 0.25;
    // This amplitude roughness swings between 0.5 and 1.0 at 32 Hz.
    double rough = 0.75 + 0.25 * std::sin(kTwoPi * 32.0 * t);
    double y = lp.lowpass(float(tone), expLerp(3200.0, 350.0, x), 0.35);
    return saturate(float(y * rough), 3.0) * pluckEnv(t, 0.14, 0.002);
  });
  return finishEffect(std::move(m), 0.08, 0.15);
}

Stereo death() {
  Osc a(Wave::Saw), b(Wave::Saw), sub(Wave::Sine);
  FmOsc gong;
  Svf lp, noiseLp;
  Rng rng(53);
  Mono m = shape(2.1, [&](double t, double) {
    // x is capped after 1.6 s, so the pitch holds at 45 Hz and the cutoff at 160 Hz for the
    // remaining 0.5 s.
    double x = std::min(1.0, t / 1.6);
    double hz = expLerp(660.0, 45.0, std::pow(x, 0.7));
    double fall = lp.lowpass(float(a.next(hz) * 0.5 + b.next(hz * 1.007) * 0.5),
                             expLerp(4000.0, 160.0, x), 0.3);
    fall = saturate(float(fall), 2.0) * pluckEnv(t, 0.7, 0.003);
    double noise = noiseLp.lowpass(rng.bipolar(), 200.0 + 6000.0 * std::exp(-t / 0.2), 0.1);
    double boom = sub.next(30.0 + 60.0 * std::exp(-t / 0.15)) * pluckEnv(t, 0.45, 0.002);
    // The FM index decays from 3 with a 0.4 s constant, so the gong starts bright and turns purer.
    double ring = gong.next(110.0, 1.41, 3.0 * std::exp(-t / 0.4)) * pluckEnv(t, 0.7, 0.01);
    return fall * 0.45 + noise * pluckEnv(t, 0.35, 0.001) * 0.7 + boom * 0.6 + ring * 0.3;
  });
  // The larger room (size 0.85) and the 0.9 s tail set the long collapse apart from the other
  // effects.
  return finishEffect(std::move(m), 0.3, 0.9, 0.85);
}

Stereo siphon() {
  Rng rng(67);
  Svf bp;
  FmOsc fm;
  Mono m = shape(0.62, [&](double t, double x) {
    // Up to x = 0.88 the level rises as x². After that the factor (1 - x)/0.12 ramps it from 1 to
    // 0 over the last 0.12 × 0.62 ≈ 74 ms, and the two pieces meet at the same value at 0.88.
    double rise = x * x * (x < 0.88 ? 1.0 : (1.0 - x) / 0.12);
    double noise = bp.bandpass(rng.bipolar(), expLerp(400.0, 3200.0, x), 0.75);
    // The FM index falls from 1.9 to 0.3 while the pitch rises two octaves, from 220 Hz to 880 Hz.
    double tone = fm.next(expLerp(220.0, 880.0, x), 2.0, 1.6 * (1.0 - x) + 0.3);
    return (noise * 0.9 + tone * 0.35) * rise;
  });
  return finishEffect(std::move(m), 0.12, 0.2);
}

Stereo surge() {
  Rng rng(71);
  Svf whoosh, lp;
  Osc sub(Wave::Sine);
  static constexpr double kChord[] = {220.0, 329.63, 440.0, 554.37};
  std::vector<Osc> saws;
  // Start phases come from the seeded generator, so each render is identical. The same generator
  // then feeds the whoosh noise, so changing the number of saws also changes that noise.
  for (int i = 0; i < 8; ++i) saws.emplace_back(Wave::Saw, rng.uniform());
  Mono m = shape(1.25, [&](double t, double) {
    double chord = 0.0;
    for (int i = 0; i < 8; ++i)
      chord += saws[size_t(i)].next(kChord[i / 2] * (i % 2 ? 1.004 : 0.996));
    // For the first 80 ms the cutoff glides from 400 Hz to 5200 Hz. After that, 600 + 4600 starts
    // at the same 5200 Hz, so there is no jump, and it decays toward 600 Hz.
    double open =
        t < 0.08 ? expLerp(400.0, 5200.0, t / 0.08) : 600.0 + 4600.0 * std::exp(-(t - 0.08) / 0.35);
    // Dividing by 8 keeps the sum of the eight saws near the level of a single one.
    chord = lp.lowpass(float(chord / 8.0), open, 0.3) * pluckEnv(t, 0.42, 0.004);
    double air =
        whoosh.bandpass(rng.bipolar(), expLerp(5000.0, 600.0, std::min(1.0, t / 0.6)), 0.5);
    double boom = sub.next(40.0 + 70.0 * std::exp(-t / 0.05)) * pluckEnv(t, 0.22, 0.002);
    return chord * 1.1 + air * pluckEnv(t, 0.28, 0.01) * 0.7 + boom * 0.6;
  });
  return finishEffect(std::move(m), 0.28, 0.6, 0.7);
}

Stereo shieldCharge() {
  Osc saw(Wave::Saw), fifth(Wave::Square), sparkle(Wave::Sine);
  Svf lp;
  // The tremolo phase is integrated per sample rather than computed from t × rate. This way the
  // speeding rate does not make the phase jump.
  double tremPhase = 0.0;
  Mono m = shape(1.1, [&](double t, double x) {
    double hz = expLerp(220.0, 880.0, x);
    tremPhase += expLerp(7.0, 22.0, x) / kRate;
    // The tremolo gain moves between 0.65 and 1.0.
    double trem = 1.0 - 0.35 * (0.5 + 0.5 * std::sin(kTwoPi * tremPhase));
    double tone =
        saw.next(hz) * 0.55 + fifth.next(hz * 1.5, 0.4) * 0.25 + sparkle.next(hz * 4) * 0.08;
    double y = lp.lowpass(float(tone), expLerp(450.0, 6000.0, x), 0.45);
    // The overall level climbs linearly from 0.3 to 1.0.
    return y * trem * (0.3 + 0.7 * x);
  });
  fadeEdges(m, 0.02, 0.05);
  return finishEffect(std::move(m), 0.0, 0.0);
}

Stereo shieldWarn() {
  Mono m(samplesFor(0.8), 0.0f);
  const double pitches[] = {1046.5, 987.77, 880.0};
  // Each beep gets fresh oscillators, a fresh filter and a fresh envelope, so all three sound
  // alike apart from their pitch.
  for (int beep = 0; beep < 3; ++beep) {
    Osc sq(Wave::Square), top(Wave::Sine);
    Svf lp;
    Adsr env{0.004, 0.05, 0.8, 0.03};
    // Beeps start at 0, 260 and 520 ms.
    size_t at = samplesFor(0.26 * beep);
    // Each beep writes at most a 0.2 s window. The last one ends at 0.72 s, inside the 0.8 s
    // buffer.
    for (size_t i = 0; i < samplesFor(0.2) && at + i < m.size(); ++i) {
      double t = double(i) / kRate;
      // Two-tone warble at 24 Hz: the alarm colour.
      double hz = pitches[beep] * (std::fmod(t * 24.0, 1.0) < 0.5 ? 1.0 : 1.189);
      double x = sq.next(hz, 0.4) * 0.6 + top.next(hz * 2.0) * 0.25;
      // With the note held for 0.15 s and a 0.03 s release, the envelope ends at 0.18 s, inside
      // the 0.2 s window.
      m[at + i] += float(lp.lowpass(float(x), 3800.0, 0.2) * env.at(t, 0.15));
    }
  }
  return finishEffect(std::move(m), 0.1, 0.15);
}

Stereo repair() {
  Mono m(samplesFor(0.5), 0.0f);
  Rng rng(83);
  for (int click = 0; click < 3; ++click) {
    Biquad bp;
    // The click centres step down as 3500, 3000 and 2500 Hz.
    bp.bandpass(3500.0 - 500.0 * click, 2.0);
    size_t at = samplesFor(0.05 * click);
    // Every click writes a fixed 40 ms. The last one starts at 100 ms and ends at 140 ms, well
    // inside the 0.5 s buffer.
    for (size_t i = 0; i < samplesFor(0.04); ++i)
      m[at + i] +=
          float(bp.process(rng.bipolar()) * pluckEnv(double(i) / kRate, 0.006, 0.0003) * 2.0);
  }
  blip(m, 0.15, 659.25, 0.09, 0.55, 0.15);
  blip(m, 0.24, 880.0, 0.13, 0.6, 0.15);
  return finishEffect(std::move(m), 0.12, 0.2);
}

Stereo heal() {
  Mono m(samplesFor(0.85), 0.0f);
  const double notes[] = {440.0, 554.37, 659.25, 880.0};
  for (int i = 0; i < 4; ++i) {
    Osc a(Wave::Sine), b(Wave::Triangle), c(Wave::Sine);
    // The notes start at 0, 70, 140 and 210 ms, and each rings to the end of the buffer.
    size_t at = samplesFor(0.07 * i);
    for (size_t k = 0; at + k < m.size(); ++k) {
      double t = double(k) / kRate, hz = notes[i];
      // A triangle detuned by 0.3 % beats slowly against the sine, and the sine an octave up adds
      // brightness.
      double x = a.next(hz) * 0.6 + b.next(hz * 1.003) * 0.25 + c.next(hz * 2.0) * 0.12;
      m[at + k] += float(x * pluckEnv(t, 0.3, 0.012) * 0.45);
    }
  }
  // The room size of 0.7 is smaller than death's 0.85, but the wet level is the same 30 %.
  return finishEffect(std::move(m), 0.3, 0.5, 0.7);
}

Stereo twoNotes(double first, double second) {
  Mono m(samplesFor(0.26), 0.0f);
  blip(m, 0.0, first, 0.05, 0.5, 0.2);
  blip(m, 0.08, second, 0.07, 0.55, 0.2);
  Osc low(Wave::Sine);
  // An A3 sine sits under the whole buffer and fades with its own 60 ms decay.
  for (size_t i = 0; i < m.size(); ++i)
    m[i] += float(low.next(220.0) * pluckEnv(double(i) / kRate, 0.06, 0.004) * 0.25);
  return finishEffect(std::move(m), 0.08, 0.12);
}

Stereo pause() {
  return twoNotes(1318.5, 880.0);
}
Stereo unpause() {
  return twoNotes(880.0, 1318.5);
}

Stereo zipperSpawn() {
  FmOsc fm;
  Mono m = shape(0.45, [&](double t, double x) {
    // The square root makes the pitch rise fastest at the start.
    double hz = expLerp(300.0, 1400.0, std::sqrt(x));
    // The FM index falls from 4.5 at the start to 0.5 at the end.
    return fm.next(hz, 1.5, 4.0 * (1.0 - x) + 0.5) * pluckEnv(t, 0.14, 0.01) * 0.6;
  });
  blip(m, 0.05, 2637.0, 0.04, 0.3, 0.0);
  blip(m, 0.12, 3520.0, 0.05, 0.25, 0.0);
  return finishEffect(std::move(m), 0.12, 0.2);
}

Stereo zipperBoost() {
  Rng rng(97);
  Svf bp, lp;
  Osc saw(Wave::Saw), sub(Wave::Sine);
  Mono m = shape(0.5, [&](double t, double x) {
    double air =
        bp.bandpass(rng.bipolar(), expLerp(500.0, 7000.0, x), 0.6) * pluckEnv(t, 0.2, 0.02);
    double rise =
        lp.lowpass(saw.next(expLerp(180.0, 1500.0, x)), 3000.0, 0.2) * pluckEnv(t, 0.15, 0.005);
    double thump = sub.next(60.0 + 80.0 * std::exp(-t / 0.02)) * pluckEnv(t, 0.05, 0.001);
    return air * 0.9 + rise * 0.5 + thump * 0.4;
  });
  // Panning comes after finishEffect, so the reverb tail is carried across the field too.
  Stereo s = finishEffect(std::move(m), 0.08, 0.15);
  // The boost sweeps across the field, left to right.
  for (size_t i = 0; i < s.size(); ++i) {
    // The pan runs from -0.6 to 0.6 over 0.4 s (19200 samples) and then stays clamped at 0.6 for
    // the rest of the sound.
    double pan = std::clamp(-0.6 + 1.2 * double(i) / double(samplesFor(0.4)), -0.6, 0.6);
    // The constant-power law works as follows. At pan -0.6 the angle is 0.1π, which gives a left
    // gain of 0.951 × √2 ≈ 1.35 and a right gain of 0.309 × √2 ≈ 0.44. At pan 0 both gains are
    // exactly 1.
    double angle = (pan + 1.0) * std::numbers::pi / 4.0;
    // Averaging the two channels folds the reverb's stereo spread to mono before the pan is
    // applied.
    float mid = (s.l[i] + s.r[i]) * 0.5f;
    s.l[i] = float(mid * std::cos(angle) * std::numbers::sqrt2);
    s.r[i] = float(mid * std::sin(angle) * std::numbers::sqrt2);
  }
  return s;
}

}  // namespace

Stereo finishEffect(Mono m, double reverbWet, double tail, double reverbSize) {
  // A 25 Hz one-pole high pass removes the DC offset that asymmetric waves and saturation can
  // leave.
  OnePole dc(25.0);
  for (float& x : m) x = dc.highpass(x);
  // The fade-out is 10 % of the length, capped at 10 ms. A 0.1 s effect gets 10 ms, and a 50 ms
  // one would get 5 ms.
  fadeEdges(m, 0.0005, std::min(0.01, double(m.size()) / kRate * 0.1));
  Stereo s;
  // Resizing zero-fills the buffer, which adds room for the reverb tail after the dry signal.
  s.resize(m.size() + samplesFor(tail));
  Reverb reverb(reverbSize, 0.45);
  for (size_t i = 0; i < s.size(); ++i) {
    float x = i < m.size() ? m[i] : 0.0f;
    float l = 0, r = 0;
    // When the wet level is 0 the reverb is never run, and l and r stay 0, so the output is
    // exactly the dry signal.
    if (reverbWet > 0.0) reverb.process(x, l, r);
    // Both channels get the same dry sample, so any stereo width comes only from the reverb.
    s.l[i] = x + float(l * reverbWet);
    s.r[i] = x + float(r * reverbWet);
  }
  // The tail fades over 60 % of its length, for example 150 ms for a 0.25 s tail. Effects with no
  // tail get 4 ms instead.
  fadeEdges(s.l, 0.0, tail > 0 ? tail * 0.6 : 0.004);
  fadeEdges(s.r, 0.0, tail > 0 ? tail * 0.6 : 0.004);
  return s;
}

const std::vector<Recipe>& effectRecipes() {
  // Built once on first call. The reference stays valid for the rest of the program. main.cpp
  // processes these entries in this order, writes each summary to INDEX.txt and writes each notes
  // text to prompts/<key>.txt. The notes are plain text, so they must be edited by hand whenever a
  // recipe changes.
  static const std::vector<Recipe> kRecipes = {
      {"shoot", Kind::Effect, shoot, "short bright laser: pulse over a sub sine, falling pitch",
       "100 ms. A pulse wave (width widening 0.22 to 0.47) mixed with a sine an octave below, "
       "pitch falling exponentially from about 1920 Hz to 470 Hz (time constant 28 ms). A "
       "resonant state-variable low pass closes from 5.1 kHz to 900 Hz so the tail is soft, and "
       "a 1.5 ms white-noise click marks the onset. Amplitude: 1.5 ms attack, exponential decay "
       "(34 ms). No reverb, so ten shots a second stay clean."},
      {"hit", Kind::Effect, hit, "impact tick: band-passed noise, falling sine thud, square click",
       "130 ms plus a short room. White noise through a band pass at 2.4 kHz (16 ms decay), a "
       "sine thud gliding from 550 Hz down to 170 Hz (30 ms decay) and a 6 ms square click at "
       "1320 Hz. Small reverb (6 % wet)."},
      {"kill", Kind::Effect, kill, "pop: swept noise burst, sub thump and a rising A-E blip",
       "0.5 s plus reverb. White noise through a low pass sweeping from 8.8 kHz down to 300 Hz "
       "(100 ms decay), a sine thump gliding 140 to 50 Hz, and two triangle-and-pulse blips "
       "rising A5 then E6 (55 ms apart). 14 % reverb."},
      {"pickup", Kind::Effect, pickup, "rising A-major arpeggio of four blips with an echo",
       "About 0.8 s. Four triangle-and-pulse blips A5, C#6, E6, A6, 45 ms apart, each a "
       "plucked exponential decay (70 to 130 ms) through a 4.2 kHz low pass, then a 95 ms "
       "feedback delay (30 %) and a touch of reverb."},
      {"hurt", Kind::Effect, hurt, "dissonant falling saw pair with grit",
       "0.42 s plus tail. Two saws a tritone apart falling from 420 Hz to 70 Hz, with some "
       "white noise, a 32 Hz amplitude roughness and a low pass closing from 3.2 kHz to 350 Hz, "
       "then tanh saturation (drive 3). Exponential decay 140 ms, 8 % reverb."},
      {"death", Kind::Effect, death, "long collapse: falling saws, noise blast, sub boom, low gong",
       "About 3 s. Two detuned saws fall from 660 Hz to 45 Hz over 1.6 s through a closing low "
       "pass, saturated; a white-noise blast with a low pass dropping from 6.2 kHz; a sine boom "
       "90 to 30 Hz; and a low FM gong (110 Hz, ratio 1.41, index falling from 3). Large "
       "reverb, 30 % wet."},
      {"siphon", Kind::Effect, siphon, "charging begins: noise and FM tone rising and swelling",
       "0.62 s and a short tail. A resonant band pass sweeps white noise from 400 Hz up to 3.2 kHz "
       "while an FM "
       "tone (ratio 2, index falling from 1.9 to 0.3) rises from A3 to A5; the level swells "
       "with the square of time and cuts off in the last 75 ms. 12 % reverb."},
      {"surge", Kind::Effect, surge, "shield deploys: A-major saw chord burst, whoosh and boom",
       "About 1.85 s. Eight saws, two detuned per tone of A3 E4 A4 C#5, through a low pass that "
       "opens from 400 Hz to 5.2 kHz in 80 ms and then closes (decay 420 ms); a band-passed "
       "noise whoosh sweeping from 5 kHz down to 600 Hz; a sine boom 110 to 40 Hz. Reverb 28 %."},
      {"shield_charge", Kind::Effect, shieldCharge,
       "1.1 s rising saw and fifth with speeding tremolo",
       "1.1 s. A saw with a pulse a fifth above and a faint sine two octaves up, pitch rising "
       "exponentially from A3 to A5; a resonant low pass opens from 450 Hz to 6 kHz; a tremolo "
       "speeds up from 7 to 22 Hz; the level climbs from 30 % to full, with 20 ms and 50 ms "
       "edge fades."},
      {"shield_warn", Kind::Effect, shieldWarn, "alarm: three warbling beeps, falling C6 B5 A5",
       "About 0.95 s. Three beeps 260 ms apart (three seconds left), each 150 ms held: a pulse "
       "plus a sine an octave up, warbling between the note and a minor third above at 24 Hz, "
       "pitches C6, B5, A5, through a 3.8 kHz low pass. 10 % reverb."},
      {"repair", Kind::Effect, repair, "ratchet clicks then a rising E-A chime",
       "About 0.7 s. Three band-passed noise clicks 50 ms apart (3.5, 3.0, 2.5 kHz, 6 ms decay), "
       "then triangle-and-pulse blips E5 and A5 at 150 and 240 ms. 12 % reverb."},
      {"heal", Kind::Effect, heal, "warm rising A-major arpeggio of sines with shimmer",
       "About 1.35 s. Four notes A4, C#5, E5, A5, 70 ms apart, each a sine with a slightly "
       "detuned triangle and a soft octave sine, 12 ms attack and 300 ms decay; reverb 30 %."},
      {"pause", Kind::Effect, pause, "two soft blips falling E6 to A5 over a low sine",
       "About 0.38 s. Triangle-and-pulse blips E6 then A5 (80 ms apart) through a 4.2 kHz low "
       "pass, with a short A3 sine underneath. 8 % reverb."},
      {"unpause", Kind::Effect, unpause, "the pause blips reversed: A5 rising to E6",
       "About 0.38 s. Triangle-and-pulse blips A5 then E6 (80 ms apart) through a 4.2 kHz low "
       "pass, with a short A3 sine underneath. 8 % reverb."},
      {"zipper_spawn", Kind::Effect, zipperSpawn, "FM zap rising with two high pings",
       "About 0.65 s. An FM tone (ratio 1.5, index falling from 4.5 to 0.5) rising from 300 Hz "
       "to 1.4 kHz, 140 ms decay, plus two sine pings E7 and A7 at 50 and 120 ms. 12 % reverb."},
      {"zipper_boost", Kind::Effect, zipperBoost, "whoosh up, panned left to right",
       "About 0.65 s. A resonant band pass sweeps white noise from 500 Hz to 7 kHz, a low-passed "
       "saw rises from 180 Hz to 1.5 kHz, a short sine thump sits under the start; the sound "
       "pans from left to right over 0.4 s. 8 % reverb."},
  };
  return kRecipes;
}

}  // namespace korv::synth
