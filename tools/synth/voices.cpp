// Instruments of the beds (see voices.h).
#include "synth/voices.h"

namespace korv::synth {

Voice kick(double decay, double punch) {
  // Capturing by value bakes the parameters into the returned Voice; all per-note state below is
  // created fresh on each call.
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    double phase = 0.0;
    // Seeding from the note makes the click noise identical on every repetition.
    Rng rng(n.seed);
    OnePole hp(2000.0);
    renderInto(out, at, decay * 5.0, [&](double t) {
      // Pitch falls from 44 + punch toward 44 Hz, e.g. punch 110 starts at 154 Hz and is near 44
      // Hz after about 0.1 s.
      double hz = 44.0 + punch * std::exp(-t / 0.028);
      // Accumulating phase per sample keeps the sine continuous while its frequency sweeps.
      phase += hz / kRate;
      double body = std::sin(kTwoPi * phase) * pluckEnv(t, decay, 0.0008);
      double click = hp.highpass(rng.bipolar()) * std::exp(-t / 0.0025) * 0.35;
      return float(saturate(float(body + click), 1.6) * n.vel);
    });
  };
}

Voice snare() {
  return [](Mono& out, size_t at, const NoteCtx& n) {
    Rng rng(n.seed);
    Biquad bp, hp;
    bp.bandpass(2600.0, 0.7);
    hp.highpass(900.0, 0.7);
    double phase = 0.0;
    renderInto(out, at, 0.32, [&](double t) {
      // The tone drops from 235 Hz toward 175 Hz within a few milliseconds.
      phase += (175.0 + 60.0 * std::exp(-t / 0.012)) / kRate;
      double tone = std::sin(kTwoPi * phase) * pluckEnv(t, 0.045, 0.001) * 0.55;
      float w = rng.bipolar();
      // The same noise sample feeds both filters, giving a mid-band body plus a thinner high edge.
      double noise = (bp.process(w) * 0.8 + hp.process(w) * 0.35) * pluckEnv(t, 0.09, 0.001);
      return float((tone + noise) * n.vel);
    });
  };
}

Voice clap() {
  return [](Mono& out, size_t at, const NoteCtx& n) {
    Rng rng(n.seed);
    Biquad bp;
    bp.bandpass(1250.0, 1.1);
    renderInto(out, at, 0.36, [&](double t) {
      double env = 0.0;
      // Three 3.5 ms bursts at 0, 10 and 21 ms imitate several hands; the longer 85 ms tail from
      // 28 ms is the room.
      for (double burst : {0.0, 0.010, 0.021})
        if (t >= burst) env += std::exp(-(t - burst) / 0.0035);
      if (t >= 0.028) env += 0.8 * std::exp(-(t - 0.028) / 0.085);
      return float(bp.process(rng.bipolar()) * env * 1.3 * n.vel);
    });
  };
}

Voice hat(double decay) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Rng rng(n.seed);
    // Inharmonic square cluster gives the metallic edge; noise gives the air.
    static constexpr double kRatios[] = {1.0, 1.342, 1.783, 2.411, 2.617, 3.567};
    Osc partials[6] = {Osc(Wave::Square), Osc(Wave::Square), Osc(Wave::Square),
                       Osc(Wave::Square), Osc(Wave::Square), Osc(Wave::Square)};
    Biquad hp, hp2;
    hp.highpass(7200.0, 0.8);
    hp2.highpass(5200.0, 0.6);
    renderInto(out, at, decay * 7.0, [&](double t) {
      double metal = 0.0;
      // The six partials run from 310 Hz up to about 1106 Hz; the two high passes then keep only
      // their upper harmonics and the noise.
      for (int i = 0; i < 6; ++i) metal += partials[i].next(310.0 * kRatios[i]);
      double x = hp.process(float(metal * 0.09 + rng.bipolar() * 0.7));
      return float(hp2.process(float(x)) * pluckEnv(t, decay, 0.0005) * n.vel);
    });
  };
}

Voice bass(double cutoff, double envAmount, double drive) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Osc saw(Wave::Saw), sub(Wave::Square);
    Svf lp;
    Adsr env{0.003, 0.18, 0.7, 0.05};
    // The note lasts as long as the envelope needs for the held time plus release.
    renderInto(out, at, env.length(n.held), [&](double t) {
      double x = saw.next(n.hz) * 0.6 + sub.next(n.hz * 0.5, 0.5) * 0.45;
      // The filter opens by envAmount at the onset, scaled 0.5 to 1 by velocity, then closes with
      // a 0.1 s time constant, e.g. cutoff 200, envAmount 1000, vel 1 starts at 1200 Hz.
      double fc = cutoff + envAmount * std::exp(-t / 0.1) * (0.5 + 0.5 * n.vel);
      float y = lp.lowpass(float(x), fc, 0.35);
      return float(saturate(y * float(drive), drive) * env.at(t, n.held) * n.vel);
    });
  };
}

Voice pad(double cutoff, double attack, double release) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Rng rng(n.seed);
    static constexpr double kCents[] = {-9.0, 0.3, 8.0};
    // Random start phases from the note seed stop the three saws from lining up identically on
    // each note.
    Osc saws[3] = {Osc(Wave::Saw, rng.uniform()), Osc(Wave::Saw, rng.uniform()),
                   Osc(Wave::Saw, rng.uniform())};
    Svf lp;
    Adsr env{attack, 0.6, 0.8, release};
    double hz[3];
    for (int i = 0; i < 3; ++i) hz[i] = n.hz * std::exp2(kCents[i] / 1200.0);
    renderInto(out, at, env.length(n.held), [&](double t) {
      double x = 0.0;
      for (int i = 0; i < 3; ++i) x += saws[i].next(hz[i]);
      double e = env.at(t, n.held);
      // The cutoff tracks the envelope from 60% to 100% of its value, so the pad darkens as it
      // fades.
      return float(lp.lowpass(float(x / 3.0), cutoff * (0.6 + 0.4 * e), 0.15) * e * n.vel);
    });
  };
}

Voice pluck(double bright, double decay) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Osc pulse(Wave::Square), saw(Wave::Saw);
    Svf lp;
    renderInto(out, at, decay * 6.0, [&](double t) {
      double x = pulse.next(n.hz, 0.3) * 0.7 + saw.next(n.hz * 1.003) * 0.3;
      // The filter starts at 500 + bright Hz and settles toward 500 Hz with a time constant of 0.6
      // × decay.
      double fc = 500.0 + bright * std::exp(-t / (decay * 0.6));
      return float(lp.lowpass(float(x), fc, 0.3) * pluckEnv(t, decay, 0.001) * n.vel);
    });
  };
}

Voice lead(double cutoff) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Rng rng(n.seed);
    Osc a(Wave::Saw, rng.uniform()), b(Wave::Saw, rng.uniform()), c(Wave::Square);
    Svf lp;
    Adsr env{0.012, 0.25, 0.7, 0.14};
    renderInto(out, at, env.length(n.held), [&](double t) {
      // Vibrato depth is zero for the first 0.12 s, then ramps over 0.25 s to 0.22 semitone at 5.6
      // Hz.
      double depth = std::min(1.0, std::max(0.0, t - 0.12) / 0.25) * 0.22;
      double hz = n.hz * std::exp2(depth * std::sin(kTwoPi * 5.6 * t) / 12.0);
      // The two saws sit about 0.35% above and below pitch; the square adds weight an octave down.
      double x = a.next(hz * 1.0035) * 0.4 + b.next(hz * 0.9965) * 0.4 + c.next(hz * 0.5) * 0.2;
      double e = env.at(t, n.held);
      return float(lp.lowpass(float(x), cutoff * (0.7 + 0.5 * e), 0.25) * e * n.vel);
    });
  };
}

Voice bell(double decay) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    FmOsc fm;
    Osc octave(Wave::Sine);
    renderInto(out, at, decay * 5.0, [&](double t) {
      // The modulation amount starts at 2.4 and settles toward 0.2, so the attack is bright and
      // the ring turns pure.
      double index = 2.2 * std::exp(-t / (decay * 0.3)) + 0.2;
      double x = fm.next(n.hz, 3.5, index) * 0.8 + octave.next(n.hz * 2.0) * 0.15;
      return float(x * pluckEnv(t, decay, 0.002) * n.vel);
    });
  };
}

Voice softTone(double attack, double release) {
  return [=](Mono& out, size_t at, const NoteCtx& n) {
    Osc sine(Wave::Sine), tri(Wave::Triangle);
    Adsr env{attack, 0.3, 0.9, release};
    renderInto(out, at, env.length(n.held), [&](double t) {
      // The triangle an octave up adds a little brightness to the sine.
      double x = sine.next(n.hz) * 0.75 + tri.next(n.hz * 2.0) * 0.2;
      return float(x * env.at(t, n.held) * n.vel);
    });
  };
}

}  // namespace korv::synth
