// The sound set: one recipe per sound, with the notes on how it is made.
#pragma once

#include <vector>

#include "synth/dsp.h"

namespace korv::synth {

enum class Kind { Effect, Bed };

struct Recipe {
  const char* key;  ///< asset key: audio/<key>.mp3
  Kind kind;
  Stereo (*render)();
  const char* summary;  ///< one line for INDEX.txt
  const char* notes;    ///< the recipe in words
};

/// The 16 effects, in the game's key order.
const std::vector<Recipe>& effectRecipes();
/// The 6 music beds, in the game's key order.
const std::vector<Recipe>& bedRecipes();

/// Effect helper: DC-free, faded edges, optional reverb tail of `tail` seconds, centred.
Stereo finishEffect(Mono m, double reverbWet, double tail, double reverbSize = 0.55);

}  // namespace korv::synth
