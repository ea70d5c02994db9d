// Instruments of the beds: each renders one note into a mono track buffer.
#pragma once

#include <functional>

#include "synth/dsp.h"

namespace korv::synth {

/// What an instrument gets for one note.
struct NoteCtx {
  double hz;      ///< pitch in Hz (drums ignore it)
  double held;    ///< seconds the note is held before its release
  float vel;      ///< 0..1
  uint64_t seed;  ///< fixed per note, so every loop renders it the same
};

/// Adds one note into `out` from sample `at` on; writes past the end are dropped.
using Voice = std::function<void(Mono& out, size_t at, const NoteCtx& note)>;

/// Calls f(t) for each sample of `seconds` from `at`, adding the result into `out`.
template <class F>
void renderInto(Mono& out, size_t at, double seconds, F&& f) {
  size_t n = samplesFor(seconds);
  for (size_t i = 0; i < n && at + i < out.size(); ++i) out[at + i] += f(double(i) / kRate);
}

Voice kick(double decay = 0.16, double punch = 110.0);
Voice snare();
Voice clap();
Voice hat(double decay);
/// Saw over a square sub, swept low pass; `drive` > 1 adds grit.
Voice bass(double cutoff, double envAmount, double drive);
/// Three detuned saws, slow attack and release, fixed low pass.
Voice pad(double cutoff, double attack, double release);
/// Short pulse pluck for arpeggios; `bright` is the filter envelope depth in Hz.
Voice pluck(double bright, double decay);
/// Two detuned saws with delayed vibrato.
Voice lead(double cutoff);
/// FM bell with a long ring.
Voice bell(double decay);
/// Soft sine-and-triangle tone for drones and sub lines.
Voice softTone(double attack, double release);

}  // namespace korv::synth
