// Step sequencer and loop renderer (see sequencer.h).
#include "synth/sequencer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace korv::synth {
namespace {

// Sixteenth-note steps per bar; the loop length and all note helpers below count in these steps.
constexpr int kStepsPerBar = 16;

// Gain per sample that ducks after every kick: 1 - pump * exp(-since / 0.12 s), periodic.
Mono pumpCurve(const Song& song, size_t total) {
  Mono env(total, 1.0f);
  if (song.kickSteps.empty()) return env;
  // With no kicks the curve stays at 1.0, so every track's pump term becomes zero and nothing
  // ducks.
  size_t step = stepSamples(song.bpm), loop = loopSamples(song);
  // Kick positions are listed for both repetitions because the render is two loops long.
  std::vector<size_t> starts;
  for (int rep = 0; rep < 2; ++rep)
    for (double s : song.kickSteps) starts.push_back(rep * loop + size_t(s * double(step)));
  std::sort(starts.begin(), starts.end());
  // Before the first kick of the render, the last kick of the previous loop is in force.
  double lastKick = double(starts.back()) - double(2 * loop);
  size_t next = 0;
  for (size_t i = 0; i < total; ++i) {
    while (next < starts.size() && starts[next] <= i) lastKick = double(starts[next++]);
    double since = (double(i) - lastKick) / kRate;
    // Worked case: 0.12 s after a kick the duck is e^-1 ≈ 0.37, so the gain is about 0.63; 2 ms
    // after it the slope halves the duck, giving about 0.51.
    double duck = std::exp(-since / 0.12);
    double shape = since < 0.004 ? since / 0.004 : 1.0;  // short slope, no click
    env[i] = float(1.0 - duck * shape);
  }
  return env;
}

}  // namespace

size_t stepSamples(double bpm) {
  // Samples per 16th note, i.e. a quarter of a beat; a whole number keeps every grid step and the
  // loop length exact, so the loop wraps on a sample boundary.
  double s = kRate * 60.0 / bpm / 4.0;
  if (std::fabs(s - std::round(s)) > 1e-9) {
    std::fprintf(stderr, "korv_synth: %g BPM gives a fractional step\n", bpm);
    std::abort();
  }
  return size_t(std::lround(s));
}

size_t loopSamples(const Song& song) {
  // One loop is 16 × bars steps, e.g. 8 bars give 128 steps.
  return stepSamples(song.bpm) * size_t(kStepsPerBar * song.bars);
}

Stereo renderLoop(const Song& song) {
  // Two loops of notes; the second one hears the first one's tails, exactly as the looped
  // file will hear its own, so it is kept.
  size_t step = stepSamples(song.bpm), loop = loopSamples(song), total = 2 * loop;
  double stepSec = double(step) / kRate;
  Mono pump = pumpCurve(song, total);
  Stereo dry, sendDelay;
  dry.resize(total);
  Mono sendReverb(total, 0.0f), sendDelayMono(total, 0.0f);
  for (size_t ti = 0; ti < song.tracks.size(); ++ti) {
    const Track& tr = song.tracks[ti];
    Mono buf(total, 0.0f);
    for (int rep = 0; rep < 2; ++rep) {
      for (size_t ni = 0; ni < tr.notes.size(); ++ni) {
        const Note& n = tr.notes[ni];
        size_t at = size_t(rep) * loop + size_t(std::lround(n.step * double(step)));
        // The seed depends only on track and note index, so both repetitions of a note render
        // identically.
        NoteCtx ctx{midiHz(n.midi), n.len * stepSec, n.vel, (uint64_t(ti) << 32) ^ ni ^ 0x5eed};
        tr.voice(buf, at, ctx);
      }
    }
    // One filter per track, carried across both loops so its state never resets at the loop
    // boundary.
    Svf lp;
    for (size_t i = 0; i < total; ++i) {
      float x = buf[i];
      if (tr.lpHz > 0.0) {
        // The LFO phase uses i % loop, and lfoCycles is whole, so the sweep is the same in both
        // loops and continuous across the wrap.
        double lfo = std::sin(kTwoPi * tr.lfoCycles * double(i % loop) / double(loop));
        // Cutoff swings by lfoOctaves either side, e.g. lpHz 800 with 1 octave moves between 400
        // and 1600 Hz.
        x = lp.lowpass(x, tr.lpHz * std::exp2(tr.lfoOctaves * lfo), 0.2);
      }
      // pump 0 leaves the track untouched; pump 0.5 with the curve at 0.4 gives 1 − 0.5 × 0.6 =
      // 0.7.
      x *= float(1.0 - tr.pump * (1.0 - pump[i]));
      buf[i] = x;
      // Sends are taken after filtering and ducking and are scaled by the track gain, so effects
      // follow the same pump.
      sendReverb[i] += float(x * tr.gain * tr.reverb);
      sendDelayMono[i] += float(x * tr.gain * tr.delay);
    }
    mixPanned(dry, buf, tr.gain, tr.pan);
  }
  Reverb reverb(song.reverbSize, song.reverbDamp);
  Delay delayL(4.0), delayR(4.0);
  // The right delay is one 16th longer than the left, e.g. 3 and 4 steps.
  double dl = song.delaySteps * stepSec, dr = (song.delaySteps + 1.0) * stepSec;
  // The 20 Hz high passes keep DC offset out of the master mix.
  OnePole dcL(20.0), dcR(20.0);
  Stereo out;
  out.resize(loop);
  // Effects run over both loops so the kept second loop already holds the tails from the first.
  for (size_t i = 0; i < total; ++i) {
    float rl = 0, rr = 0;
    reverb.process(sendReverb[i], rl, rr);
    float el = delayL.process(sendDelayMono[i], dl, song.delayFeedback);
    float er = delayR.process(sendDelayMono[i], dr, song.delayFeedback);
    float l = dcL.highpass(dry.l[i] + rl + el * 0.8f);
    float r = dcR.highpass(dry.r[i] + rr + er * 0.8f);
    // Only the second loop is written out; the first exists to warm up tails and filter states.
    if (i >= loop) {
      out.l[i - loop] = saturate(l, song.drive);
      out.r[i - loop] = saturate(r, song.drive);
    }
  }
  // Start the file 30 ms before the downbeat: the wrap then falls among decaying notes rather
  // than on the kick's attack, and playback begins with a breath before the first beat.
  size_t lead = samplesFor(0.03);
  // Right rotation moves the last 30 ms to the front; since the loop repeats, those samples are
  // exactly what precedes the downbeat.
  std::rotate(out.l.begin(), out.l.end() - long(lead), out.l.end());
  std::rotate(out.r.begin(), out.r.end() - long(lead), out.r.end());
  return out;
}

std::vector<Note> hits(const std::string& pattern, int bars, float vel) {
  std::vector<Note> out;
  int total = bars * kStepsPerBar;
  for (int s = 0; s < total; ++s) {
    // The pattern wraps by its length; "x...o..." over one bar gives full hits at steps 0 and 8
    // and ghosts at 4 and 12.
    char c = pattern[size_t(s) % pattern.size()];
    if (c == 'x') out.push_back({double(s), 1.0, 60.0, vel});
    if (c == 'o') out.push_back({double(s), 1.0, 60.0, vel * 0.55f});
  }
  return out;
}

std::vector<Note> chords(const std::vector<std::vector<int>>& cs, int stepsEach, int bars,
                         float vel, double gapSteps) {
  std::vector<Note> out;
  int total = bars * kStepsPerBar;
  // Chord i starts at step i × stepsEach and lasts stepsEach − gapSteps; 8 bars with stepsEach 32
  // give 4 chords, taken cyclically from cs.
  for (int s = 0, i = 0; s < total; s += stepsEach, ++i)
    for (int tone : cs[size_t(i) % cs.size()])
      out.push_back({double(s), stepsEach - gapSteps, double(tone), vel});
  return out;
}

std::vector<Note> arpeggio(const std::vector<std::vector<int>>& cs, int stepsEach, int bars,
                           const std::vector<int>& order, int rate, float vel) {
  std::vector<Note> out;
  int total = bars * kStepsPerBar;
  for (int s = 0, k = 0; s < total; s += rate, ++k) {
    // The chord follows the current step's slot, so an arpeggio rate shorter than stepsEach walks
    // through one chord before moving on.
    const auto& chord = cs[size_t(s / stepsEach) % cs.size()];
    int o = order[size_t(k) % order.size()];
    // An order entry of 12 picks chord tone 2 raised one octave; tone indexes also wrap within the
    // chord.
    int tone = chord[size_t(o % 10) % chord.size()] + 12 * (o / 10);
    // Steps on the beat (every 4th) play at full velocity, the rest at 0.75.
    float accent = (s % 4 == 0) ? 1.0f : 0.75f;
    out.push_back({double(s), double(rate) * 0.8, double(tone), vel * accent});
  }
  return out;
}

std::vector<Note> rootLine(const std::vector<std::vector<int>>& cs, int stepsEach, int bars,
                           const std::string& pattern, int octave, float vel, double len) {
  std::vector<Note> out;
  int total = bars * kStepsPerBar;
  for (int s = 0; s < total; ++s) {
    char c = pattern[size_t(s) % pattern.size()];
    if (c == '.') continue;
    int root = cs[size_t(s / stepsEach) % cs.size()].front() + 12 * octave;
    // 'x' the root, 'o' a ghosted root, '5' the fifth, '8' the octave.
    double midi = root + (c == '5' ? 7 : c == '8' ? 12 : 0);
    out.push_back({double(s), len, midi, c == 'o' ? vel * 0.6f : vel});
  }
  return out;
}

}  // namespace korv::synth
