// Loudness and level figures of rendered or decoded sound (ITU-R BS.1770 K-weighted loudness).
#pragma once

#include "synth/dsp.h"

namespace korv::synth {

/// Gated integrated loudness in LUFS (400 ms blocks, 75 % overlap, -70 LUFS absolute and
/// -10 LU relative gates). Sounds shorter than a block are measured as one zero-padded block.
double integratedLufs(const Stereo& s);
/// Loudest 400 ms window (momentary loudness), 10 ms hop; the level of short effects.
double maxMomentaryLufs(const Stereo& s);
/// Sample peak in dBFS over both channels.
double peakDb(const Stereo& s);
/// Step between the last and the first frame against the 99.9th percentile of all steps,
/// per channel, the larger ratio: about 1 or below means the loop point hides among the audio.
double wrapStepRatio(const Stereo& s);

}  // namespace korv::synth
