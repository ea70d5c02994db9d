// Step sequencer for the music beds: tracks of notes on a 16th-note grid, rendered as a loop
// whose reverb and delay tails wrap around from its end to its start.
#pragma once

#include <string>
#include <vector>

#include "synth/voices.h"

namespace korv::synth {

/// One note on the grid; `step` and `len` in 16th notes from the loop start.
struct Note {
  double step;
  double len;
  double midi;
  float vel;
};

struct Track {
  Voice voice;
  std::vector<Note> notes;
  double gain = 1.0;
  double pan = 0.0;     ///< -1 left .. 1 right
  double reverb = 0.0;  ///< send level into the shared reverb
  double delay = 0.0;   ///< send level into the shared tempo delay
  double pump = 0.0;    ///< 0..1 duck on every kick step (the side-chain pump)
  double lpHz = 0.0;    ///< track low pass (0 = none), swept by the LFO below
  double lfoOctaves = 0.0;
  int lfoCycles = 1;  ///< LFO periods per loop, so the sweep loops too
};

struct Song {
  double bpm = 128.0;  ///< must give a whole number of samples per 16th note
  int bars = 8;
  double delaySteps = 3.0;  ///< delay time in 16ths (right channel one 16th later)
  double delayFeedback = 0.35;
  double reverbSize = 0.7, reverbDamp = 0.4;
  double drive = 1.2;             ///< master soft clip
  std::vector<double> kickSteps;  ///< grid steps that trigger the pump
  std::vector<Track> tracks;
};

/// Samples per 16th note; aborts when the tempo does not give a whole number.
size_t stepSamples(double bpm);
size_t loopSamples(const Song& song);
/// Renders exactly one loop (bars × 16 steps) that continues seamlessly into itself; the
/// file starts 30 ms before the first downbeat.
Stereo renderLoop(const Song& song);

/// Drum notes from a pattern such as "x...o...": x full, o ghost (0.55), '.' rest. The pattern
/// repeats to fill `bars` bars.
std::vector<Note> hits(const std::string& pattern, int bars, float vel);
/// Held chords: one chord per `stepsEach` steps, cycling through `chords` for `bars` bars.
std::vector<Note> chords(const std::vector<std::vector<int>>& chords, int stepsEach, int bars,
                         float vel, double gapSteps = 0.5);
/// Arpeggio: every `rate` steps the next chord tone in `order` (indexes into the chord, +10
/// for the octave above).
std::vector<Note> arpeggio(const std::vector<std::vector<int>>& chords, int stepsEach, int bars,
                           const std::vector<int>& order, int rate, float vel);
/// Bass line: the chord root (first tone, `octave` shifted) on each step marked in `pattern`,
/// each held `len` steps.
std::vector<Note> rootLine(const std::vector<std::vector<int>>& chords, int stepsEach, int bars,
                           const std::string& pattern, int octave, float vel, double len = 0.8);

}  // namespace korv::synth
