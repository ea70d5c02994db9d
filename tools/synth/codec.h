// MP3 in and out: LAME encoding with the gapless tag, and a libmpg123 decode to check the file
// exactly as the game will hear it.
#pragma once

#include <string>
#include <vector>

#include "synth/dsp.h"

namespace korv::synth {

/// CBR MP3 at kRate with a LAME/Info tag (encoder delay and padding), so a gapless decoder
/// returns exactly the input frames. With `loop`, the encoder also hears the loop's end before
/// its start and its start after its end, and the tag's delay and padding are widened to hide
/// them: both edges are then coded with their real neighbours and the decoded loop wraps
/// without a codec seam. Empty on failure.
std::vector<uint8_t> encodeMp3(const Stereo& s, int kbps, bool loop);
/// Gapless decode of an MP3 file into stereo at its own rate; false on failure.
bool decodeMp3File(const std::string& path, Stereo& out, int& rate);

}  // namespace korv::synth
