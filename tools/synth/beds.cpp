// Recipes of the six music beds, all in A minor. The three combat layers are one 16-bar piece
// at 128 BPM arranged at rising intensity, so they play together and crossfade.
#include "synth/recipes.h"
#include "synth/sequencer.h"

namespace korv::synth {
namespace {

using Chords = std::vector<std::vector<int>>;

// Root first, then the voicing (MIDI notes).
const std::vector<int> kAm = {57, 60, 64, 67}, kF = {53, 57, 60, 64}, kC = {48, 55, 60, 64},
                       kG = {55, 59, 62, 67}, kDm = {50, 53, 57, 62}, kE = {52, 56, 59, 64};

// One phrase over a two-bar chord: (step, length, chord tone; +10 is an octave up).
struct MotifNote {
  // step is the onset inside the two-bar phrase in 16ths, and len is in steps. The units digit of
  // tone picks a chord tone, wrapping around the voicing, and each ten adds an octave: 13 is
  // chord[3] up one octave, and 20 is chord[0] up two.
  int step, len, tone;
};

std::vector<Note> melody(const Chords& cs, int stepsEach, int bars, int octave, float vel) {
  static const std::vector<MotifNote> kCall = {{0, 3, 13},  {3, 3, 12},  {6, 2, 10},  {8, 6, 13},
                                               {16, 2, 12}, {18, 2, 11}, {20, 4, 12}, {24, 6, 10}};
  static const std::vector<MotifNote> kAnswer = {{0, 2, 12},  {2, 2, 13},  {4, 4, 20}, {10, 2, 13},
                                                 {12, 4, 12}, {16, 6, 11}, {24, 4, 10}};
  std::vector<Note> out;
  // Each chord lasts stepsEach steps, and i counts phrases: even phrases play kCall, odd ones
  // kAnswer. With 16 bars and 32 steps each, there are 8 phrases, and chord i % cs.size() is used.
  for (int s = 0, i = 0; s < bars * 16; s += stepsEach, ++i) {
    const auto& chord = cs[size_t(i) % cs.size()];
    for (const MotifNote& m : (i % 2 == 0) ? kCall : kAnswer) {
      // For example, kAm with tone 13 at octave 0 gives chord[3] = 67, plus 12, which is 79.
      int tone = chord[size_t(m.tone % 10) % chord.size()] + 12 * (m.tone / 10) + 12 * octave;
      // The note is 0.3 step shorter than its motif length, so consecutive motif notes do not
      // touch.
      out.push_back({double(s + m.step), m.len - 0.3, double(tone), vel});
    }
  }
  return out;
}

// The bass sits between A1 and G#2 whatever the chord's voicing.
Chords bassRoots(const Chords& cs) {
  Chords out;
  // The pitch class is measured from A and added to 33, giving 33 to 44. For F (root 53): 53 % 12
  // = 5, (5 - 9 + 12) % 12 = 8, so the result is 41. For Am (root 57), the result is 33.
  for (const auto& c : cs) out.push_back({33 + (c.front() % 12 - 9 + 12) % 12});
  return out;
}

Song combat(int level) {
  // Eight chords at two bars each fill the 16 bars. All three levels share this list, so the
  // layers stay in harmonic step.
  const Chords cs = {kAm, kF, kC, kG, kAm, kF, kDm, kE};
  const Chords roots = bassRoots(cs);
  // kEach = 32 steps makes two bars of 16ths per chord.
  constexpr int kBars = 16, kEach = 32;
  Song s;
  s.bpm = 128;
  s.bars = kBars;
  s.drive = 1.3;
  s.delaySteps = 3;
  s.delayFeedback = 0.38;
  s.reverbSize = 0.7;
  // One entry every 4 steps gives 64 entries over the 16 bars, one per quarter note.
  for (int b = 0; b < kBars * 4; ++b) s.kickSteps.push_back(b * 4.0);
  // The pads drop from 0.55 to 0.4 once drums arrive at levels 1 and 2.
  float padVel = level == 0 ? 0.55f : 0.4f;
  // The pump value rises as 0.2, 0.4 and 0.6 for levels 0, 1 and 2. The bass takes it in full and
  // the pluck takes half.
  double pump = 0.2 + 0.2 * level;
  // The two pad tracks are identical except for -0.55 versus 0.55, which the recipe text describes
  // as the wide panning.
  s.tracks.push_back({pad(1600 + 500 * level, 0.25, 0.5), chords(cs, kEach, kBars, padVel), 0.5,
                      -0.55, 0.35, 0.0, pump, 2400, 0.6, 2});
  s.tracks.push_back({pad(1600 + 500 * level, 0.25, 0.5), chords(cs, kEach, kBars, padVel), 0.5,
                      0.55, 0.35, 0.0, pump, 2400, 0.6, 2});
  // Each pattern is one 16-step bar, indexed by level, so level must be 0, 1 or 2.
  const char* bassPattern[] = {"x..o..x.x..o..x.", "x.8.x.8.x.8.x.8o", "x8x5x8x5x8x5x8xo"};
  // Bass brightness and drive grow with level. At level 2 the arguments are 460, 2100 and 2.6.
  s.tracks.push_back({bass(220 + 120 * level, 900 + 600 * level, 1.0 + 0.8 * level),
                      rootLine(roots, kEach, kBars, bassPattern[level], 0, 0.8f), 0.8, 0.0, 0.0,
                      0.0, pump});
  if (level == 0) {
    // Hits at positions 0 and 8 of the 16-step bar fall on beats 1 and 3.
    s.tracks.push_back({kick(0.12, 80), hits("x.......x.......", kBars, 0.55f), 0.8, 0, 0.05});
    s.tracks.push_back({hat(0.025), hits("....x.......x..o", kBars, 0.25f), 0.5, 0.2, 0.1});
    // An arpeggio step of 8 plays one bell note every half bar.
    s.tracks.push_back(
        {bell(0.5), arpeggio(cs, kEach, kBars, {10, 12, 11, 13}, 8, 0.25f), 0.45, 0.3, 0.4, 0.3});
    // Level 0 stops here, with no clap, pluck or lead.
    return s;
  }
  // From level 1 up, the kick falls on every beat, and the clap at positions 4 and 12 lands on
  // beats 2 and 4.
  s.tracks.push_back({kick(), hits("x...x...x...x...", kBars, 0.9f), 0.95, 0, 0.03});
  s.tracks.push_back({clap(), hits("....x.......x...", kBars, 0.6f), 0.55, 0.1, 0.25});
  // The pluck cutoff is 2000 at level 1 and 3800 at level 2. Its arpeggio step is 2 (8ths) at
  // level 1 and 1 (16ths) at level 2.
  s.tracks.push_back({pluck(2000 + 1800 * (level - 1), 0.11),
                      arpeggio(cs, kEach, kBars, {0, 1, 2, 13, 2, 1}, level == 1 ? 2 : 1, 0.5f),
                      0.4, -0.2, 0.2, 0.35, pump * 0.5});
  if (level == 1) {
    s.tracks.push_back({hat(0.03), hits("..x...x...x...xo", kBars, 0.35f), 0.5, 0.25, 0.05});
    // Level 1 ends with off-beat hats. The snare, extra hats and lead belong to level 2 only.
    return s;
  }
  s.tracks.push_back({snare(), hits("....x.......x..o", kBars, 0.7f), 0.55, -0.05, 0.2});
  s.tracks.push_back({hat(0.028), hits("xoxoxoxoxoxoxoxx", kBars, 0.35f), 0.5, 0.3, 0.05});
  s.tracks.push_back({hat(0.15), hits("..x...x...x...x.", kBars, 0.3f), 0.4, -0.3, 0.1});
  // The lead plays the call-and-answer motif over the same chord list, one phrase per two-bar
  // chord.
  s.tracks.push_back({lead(3200), melody(cs, kEach, kBars, 0, 0.55f), 0.45, 0.1, 0.3, 0.35, 0.2});
  return s;
}

Stereo bgmLow() {
  // Each combat level is rendered as its own loop from the same grid and length, so the three
  // files line up when played together.
  return renderLoop(combat(0));
}
Stereo bgmMid() {
  return renderLoop(combat(1));
}
Stereo bgmHigh() {
  return renderLoop(combat(2));
}

Stereo bgmSplash() {
  const Chords cs = {kAm, kF, kC, kG};
  constexpr int kBars = 8, kEach = 32;
  Song s;
  s.bpm = 96;
  s.bars = kBars;
  s.reverbSize = 0.85;
  s.delaySteps = 3;
  s.delayFeedback = 0.45;
  s.drive = 1.1;
  // A kick step every 16 steps marks each downbeat. This is the pump the recipe text describes on
  // the pads.
  for (int b = 0; b < kBars; ++b) s.kickSteps.push_back(b * 16.0);
  s.tracks.push_back({pad(1400, 0.8, 1.2), chords(cs, kEach, kBars, 0.5f), 0.55, -0.6, 0.5, 0.0,
                      0.15, 2000, 0.8, 1});
  s.tracks.push_back({pad(1400, 0.8, 1.2), chords(cs, kEach, kBars, 0.5f), 0.55, 0.6, 0.5, 0.0,
                      0.15, 2000, 0.8, 1});
  s.tracks.push_back(
      {softTone(0.3, 0.8),
       rootLine(bassRoots(cs), kEach, kBars, "x.......x.......x.......x.......", 0, 0.6f, 6.0),
       0.55});
  // An arpeggio step of 3 on the 16th grid gives the three-against-four figure.
  s.tracks.push_back({bell(0.7), arpeggio(cs, kEach, kBars, {10, 12, 11, 13, 12, 20}, 3, 0.3f),
                      0.35, 0.25, 0.5, 0.45});
  s.tracks.push_back({kick(0.14, 70), hits("x...............", kBars, 0.45f), 0.6, 0.0, 0.1});
  s.tracks.push_back({hat(0.02), hits("..o...x...o...x.", kBars, 0.2f), 0.35, -0.3, 0.2});
  return renderLoop(s);
}

Stereo bgmDeath() {
  const Chords cs = {kAm, kDm, kF, kE};
  constexpr int kBars = 8, kEach = 32;
  Song s;
  s.bpm = 90;
  s.bars = kBars;
  s.reverbSize = 0.92;
  s.reverbDamp = 0.55;
  s.delaySteps = 6;
  s.delayFeedback = 0.4;
  s.drive = 1.05;
  // The pump value here is 0, and no kickSteps are set.
  s.tracks.push_back(
      {pad(900, 1.5, 1.8), chords(cs, kEach, kBars, 0.6f), 0.6, -0.5, 0.6, 0.0, 0, 1100, 0.5, 1});
  s.tracks.push_back(
      {pad(900, 1.5, 1.8), chords(cs, kEach, kBars, 0.6f), 0.6, 0.5, 0.6, 0.0, 0, 1100, 0.5, 1});
  s.tracks.push_back({softTone(1.0, 1.5),
                      rootLine(bassRoots(cs), kEach, kBars, std::string(32, '.').replace(0, 1, "x"),
                               0, 0.6f, 28.0),
                      0.7});
  // A slow falling bell line, one note every dotted quarter.
  s.tracks.push_back(
      {bell(1.2), arpeggio(cs, kEach, kBars, {13, 12, 11, 10}, 6, 0.3f), 0.35, 0.2, 0.6, 0.4});
  return renderLoop(s);
}

Stereo bgmShield() {
  const Chords cs = {kAm, kF, kC, kG, kAm, kE};
  constexpr int kBars = 12, kEach = 32;
  Song s;
  s.bpm = 128;
  s.bars = kBars;
  s.reverbSize = 0.8;
  s.delaySteps = 3;
  s.delayFeedback = 0.42;
  s.drive = 1.1;
  Chords high;
  // c is a copy, so cs stays as it is. Each voicing, root included, is raised by 12.
  for (auto c : cs) {
    for (int& n : c) n += 12;
    high.push_back(c);
  }
  s.tracks.push_back({pad(3500, 0.4, 0.6), chords(high, kEach, kBars, 0.45f), 0.5, -0.6, 0.5, 0.0,
                      0, 4500, 0.5, 3});
  s.tracks.push_back({pad(3500, 0.4, 0.6), chords(high, kEach, kBars, 0.45f), 0.5, 0.6, 0.5, 0.0, 0,
                      4500, 0.5, 3});
  s.tracks.push_back({pluck(5000, 0.08),
                      arpeggio(high, kEach, kBars, {0, 1, 2, 3, 12, 3, 2, 1}, 1, 0.4f), 0.35, 0.3,
                      0.3, 0.4});
  s.tracks.push_back(
      {bell(0.4), arpeggio(high, kEach, kBars, {10, 13}, 8, 0.3f), 0.3, -0.3, 0.5, 0.3});
  return renderLoop(s);
}

}  // namespace

const std::vector<Recipe>& bedRecipes() {
  // The list is built once on first use. Each entry pairs a name, its kind, the render function, a
  // short summary and a long description.
  static const std::vector<Recipe> kRecipes = {
      {"bgm_splash", Kind::Bed, bgmSplash,
       "title bed: 96 BPM A-minor pads, bell arpeggio, soft pulse",
       "8 bars at 96 BPM (20 s loop), A minor, chords Am F C G two bars each. Two pads of three "
       "detuned saws (slow 0.8 s attack, 1.2 s release) panned wide through a low pass swept by "
       "one LFO period per loop; a sine-and-triangle bass on the root every half bar; an FM bell "
       "arpeggio on every third 16th (a three-against-four figure) through a dotted-8th delay; "
       "a soft kick on each downbeat that also pumps the pads; quiet closed hats. Large reverb."},
      {"bgm_low", Kind::Bed, bgmLow, "combat layer 1: pads, pulsing bass, soft beat, sparse bells",
       "16 bars at 128 BPM (30 s loop), A minor, chords Am F C G Am F Dm E two bars each; the "
       "same grid, chords and length as bgm_mid and bgm_high. Two wide detuned-saw pads, a saw "
       "and square-sub bass with a filter envelope on a syncopated root pattern, a soft kick on "
       "beats 1 and 3, light closed hats, an FM bell on each half bar; gentle side-chain pump on "
       "the quarter notes; tempo delay (dotted 8th) and reverb."},
      {"bgm_mid", Kind::Bed, bgmMid, "combat layer 2: adds four-on-the-floor, claps and 8th arp",
       "The bgm_low piece with more drive: four-on-the-floor synthesised kick (sine with pitch "
       "drop and click), a band-passed noise clap on 2 and 4, off-beat closed hats, a brighter "
       "bass on 8ths with octave jumps, and a pulse-wave pluck arpeggio on 8ths through the "
       "dotted-8th delay; stronger pump."},
      {"bgm_high", Kind::Bed, bgmHigh,
       "combat layer 3: full drums, 16th arp, saw lead, driven bass",
       "The bgm_low piece at full energy: kick, clap plus a noise snare with ghost notes, 16th "
       "closed hats and off-beat open hats, a saturated bass on 16ths (root, octave, fifth), the "
       "pluck arpeggio on 16ths with a wider filter, and a two-saw lead with delayed vibrato "
       "playing a call-and-answer motif on the chord tones; strongest pump."},
      {"bgm_death", Kind::Bed, bgmDeath, "after death: slow dark pads, sub drone, falling bells",
       "8 bars at 90 BPM (21.3 s loop), A minor, chords Am Dm F E two bars each. Dark pads "
       "(900 Hz low pass, 1.5 s attack, 1.8 s release) panned wide with a slow filter LFO, a "
       "sine sub drone on each chord root, and an FM bell line falling through the chord tones "
       "every dotted quarter into a long delay and a very large, damped reverb. No drums."},
      {"bgm_shield", Kind::Bed, bgmShield, "shield bed: bright high pads and fast 16th shimmer arp",
       "12 bars at 128 BPM (22.5 s loop), A minor, chords Am F C G Am E an octave up, two bars "
       "each. Bright wide pads with a filter LFO (three periods per loop), a 16th-note pulse "
       "pluck arpeggio up and down the chord through the dotted-8th delay, and an FM bell on "
       "each half bar. No drums: it rides over the ducked combat layers."},
  };
  return kRecipes;
}

}  // namespace korv::synth
