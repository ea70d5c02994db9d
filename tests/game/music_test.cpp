// Sound at start and in play: the music director's state machine and the volumes it sets, what
// the headless mixer actually records (mute, layer alignment, master volume), and the loading
// screen. Short synthetic beds stand in for the real files.
#include "game/audio/music.h"

#include <gtest/gtest.h>

#include "support/headless_game.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/display/shapes.h"
#include "engine/display/text_object.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/loader.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "game/audio/sound.h"
#include "game/scenes/load_scene.h"

using namespace korv;

namespace {

// One second of a stereo sine at `hz`, amplitude `amp` (negative amp inverts it).
std::vector<float> sine(double hz, float amp) {
  // Stereo samples are interleaved left then right, so one second needs twice kMixRate floats, and
  // both channels carry the same value.
  std::vector<float> out(2 * kMixRate);
  for (int i = 0; i < kMixRate; ++i) {
    // The phase comes from the sample index, so each clip starts at zero and lasts exactly one
    // second.
    float v = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kMixRate));
    out[2 * i] = out[2 * i + 1] = v;
  }
  return out;
}

// m refers to the shared director returned by musicDirector(), so its state outlives each test
// unless TearDown resets it.
struct MusicTest : ::testing::Test {
  test::HeadlessGame headless{64, 48, 1};
  std::unique_ptr<Platform>& platform = headless.platform;
  std::unique_ptr<AudioEngine>& audio = headless.audio;
  Game& game = headless.game;
  MusicDirector& m = musicDirector();

  void SetUp() override {
    double hz = 200;
    // hz is raised before each use, so the music keys get distinct tones of 250, 300, 350 Hz and
    // so on, in MUSIC_KEYS order.
    for (const char* key : MUSIC_KEYS) audio->cache().addSamples(key, sine(hz += 50, 0.5f));
    audio->cache().addSamples("shield_charge", sine(900, 0.5f));
    audio->cache().addSamples("death", sine(1000, 0.5f));
    attachAudio(game, nullptr);
    attachMusic();
  }
  void TearDown() override {
    m = MusicDirector{};  // drop the instances before their engine goes
    // Sound's mute setting is shared state, and clearing it keeps a muted test from silencing the
    // next one.
    Sound.setMuted(false);
  }

  // One frame of the engine: hand over the commands, then mix `ms`.
  void run(double ms) {
    audio->update();
    audio->advance(ms);
  }
  // Playing or paused instances of `key`.
  int sounding(const std::string& key) {
    int n = 0;
    for (auto& v : audio->voices()) n += v.key == key;
    return n;
  }
  // A layer with no instance reads as -1.
  float layerVolume(int i) { return m.layerSounds[i] ? m.layerSounds[i]->volume() : -1; }
  // Peak of the recording from frame `from` on.
  float peak(size_t from) {
    // The recording is interleaved stereo, so frame from starts at index 2 * from, and the peak
    // covers both channels.
    float p = 0;
    const auto& rec = audio->recording();
    for (size_t i = 2 * from; i < rec.size(); ++i) p = std::max(p, std::fabs(rec[i]));
    return p;
  }
  size_t recordedFrames() { return audio->recording().size() / 2; }
};

constexpr float kLow = 0.44f;  // combat layer base volume

}  // namespace

TEST_F(MusicTest, TitleToRunCrossfadeFadesSplashOutAndLowLayerIn) {
  enterSplash();
  beginCrossfade();
  enterCombat();  // the play scene starts during the crossfade: nothing restarts
  ASSERT_EQ(m.musicState, MusicMode::Crossfade);
  ASSERT_TRUE(m.splashBed && m.splashBed->isPlaying());
  EXPECT_EQ(sounding("bgm_low"), 1);
  // The deltas add up to 650 ms, and the volumes fit a linear fade of that length. At 130 ms the
  // fraction is 0.2, which gives splash 0.54 * 0.8 and low kLow * 0.2. At 625 ms the fraction is
  // 0.9615.
  struct Step {
    double deltaMs, splash, low;
  } steps[] = {{0, 0.54, 0},
               {130, 0.54 * 0.8, kLow * 0.2},
               {195, 0.54 * 0.5, kLow * 0.5},
               {300, 0.54 * 0.0385, kLow * 0.9615},
               {25, 0, kLow}};
  double t = 0;
  for (auto s : steps) {
    updateMusic(1, s.deltaMs);
    t += s.deltaMs;
    EXPECT_NEAR(layerVolume(0), s.low, 1e-3) << t;
    EXPECT_EQ(layerVolume(1), 0) << t;
    // The splash bed is released once the fade ends, so its volume can be read only before that
    // point.
    if (t < CROSSFADE_MS) {
      EXPECT_NEAR(m.splashBed->volume(), s.splash, 1e-3) << t;
    }
  }
  EXPECT_EQ(m.musicState, MusicMode::Combat);
  EXPECT_EQ(m.combatFade, 1);
  EXPECT_FALSE(m.splashBed);
  // The stop reaches the engine's voices only at the next update, so one frame runs before the
  // voices are counted.
  run(16);
  EXPECT_EQ(sounding("bgm_splash"), 0);
}

TEST_F(MusicTest, StateMachineThroughRunsDeathAndQuit) {
  enterCombat();  // a run started without the title
  EXPECT_EQ(m.musicState, MusicMode::Combat);
  EXPECT_EQ(currentTrack(), "low");
  EXPECT_FLOAT_EQ(layerVolume(0), kLow);
  // The death bed plays at 0.52, and every combat layer stops at the next frame.
  enterDeath();
  EXPECT_EQ(m.musicState, MusicMode::Death);
  EXPECT_FLOAT_EQ(m.deathBed->volume(), 0.52f);
  updateMusic(9, 16);  // the results screen runs the update: death changes nothing
  EXPECT_EQ(currentTrack(), "death");
  run(16);
  EXPECT_EQ(sounding("bgm_low") + sounding("bgm_mid") + sounding("bgm_high"), 0);
  EXPECT_EQ(sounding("bgm_death"), 1);

  enterCombat();  // AGAIN
  EXPECT_EQ(m.musicState, MusicMode::Combat);
  EXPECT_FALSE(m.deathBed);
  run(16);
  EXPECT_EQ(sounding("bgm_death"), 0);
  EXPECT_EQ(sounding("bgm_low"), 1);
  EXPECT_EQ(sounding("bgm_mid"), 1) << "silent layers still run, aligned with low";

  enterSplash();  // QUIT
  // The second enterSplash must keep this same instance, and its position keeps growing across the
  // call instead of returning to zero.
  auto bed = m.splashBed;
  run(100);
  const int64_t pos = bed->position();
  enterSplash();  // M key / fullscreen toggle on the title: only the volume is refreshed
  run(16);
  EXPECT_EQ(m.splashBed, bed);
  EXPECT_GT(bed->position(), pos) << "the bed did not restart";
  EXPECT_EQ(sounding("bgm_splash"), 1);
  EXPECT_EQ(sounding("bgm_low"), 0);
}

// Three death instances exist before enterDeath: one that never played and two that are playing.
// The director adopts a, the first playing one, and stops b. After 100 ms a is more than a tenth
// of a second in, so it was not restarted.
TEST_F(MusicTest, ABedAlreadySoundingIsKeptAndNeverDoubled) {
  auto idle = audio->add("bgm_death", true);  // a stopped instance listed first
  auto a = audio->add("bgm_death", true), b = audio->add("bgm_death", true);
  a->play();
  b->play();
  run(100);
  enterDeath();
  run(16);
  EXPECT_EQ(m.deathBed, a) << "the first one that plays";
  EXPECT_GT(a->position(), kMixRate / 10) << "kept its place";
  EXPECT_FALSE(b->isPlaying());
  EXPECT_FALSE(idle->isPlaying());
  EXPECT_EQ(sounding("bgm_death"), 1);
}

TEST_F(MusicTest, LayerGainsSmoothOncePerCallWhateverTheDelta) {
  enterCombat();
  struct Case {
    int level;
    double deltaMs;
    double low, mid, high;  // gains after this call
  } cases[] = {
      {3, 16, 1, 0, 0},                                // band 1: no change
      {4, 16, 0.955, 0.045, 0},                        // one step toward mid
      {4, 5000, 0.955 * 0.955, 1 - 0.955 * 0.955, 0},  // a long frame: one step
      {7, 0.1, 0.955 * 0.955 * 0.955, 0.955 * (1 - 0.955 * 0.955), 0.045},
  };
  // Each call moves every gain 4.5 percent of the way to its target, whatever the delta. At level
  // 4, low goes from 1 to 0.955 and mid from 0 to 0.045. At level 7, high becomes 0.045 and mid
  // shrinks by a factor of 0.955, and the three gains still add up to 1.
  for (auto c : cases) {
    updateMusic(c.level, c.deltaMs);
    EXPECT_NEAR(m.layerGains[0], c.low, 1e-9) << c.level << " " << c.deltaMs;
    EXPECT_NEAR(m.layerGains[1], c.mid, 1e-9) << c.level << " " << c.deltaMs;
    EXPECT_NEAR(m.layerGains[2], c.high, 1e-9) << c.level << " " << c.deltaMs;
    // Each layer's volume is its gain times kLow.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(layerVolume(i), m.layerGains[i] * kLow, 1e-6);
  }
  // After 300 more steps the remaining gap is 0.955 to the power 300, about 1e-6, so high ends
  // within 1e-4 of 1.
  for (int i = 0; i < 300; ++i) updateMusic(7);
  EXPECT_NEAR(m.layerGains[2], 1, 1e-4);
  EXPECT_EQ(currentTrack(), "high");
}

TEST_F(MusicTest, MasterVolumeChangeScalesEveryBedAndSnapsGlidingLayers) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<float()> volume;
    float atHalf;  // volume once the master volume is 0.5
  } cases[] = {
      {"splash", [] { enterSplash(); }, [&] { return m.splashBed->volume(); }, 0.27f},
      {"crossfade at 325 ms",
       [] {
         enterSplash();
         beginCrossfade();
         advanceCrossfade(325);
       },
       [&] { return m.splashBed->volume(); }, 0.54f * 0.5f * 0.5f},
      {"death", [] { enterDeath(); }, [&] { return m.deathBed->volume(); }, 0.26f},
      {"gliding to high",
       [] {
         enterCombat();
         for (int i = 0; i < 3; ++i) updateMusic(7);
       },
       [&] { return layerVolume(2); }, kLow * 0.5f},
      {"shield",
       [] {
         enterCombat();
         startShieldBgm();
       },
       [&] { return m.shieldBed->volume(); }, 0.29f},
  };
  // The master volume is 1 during each setup and 0.5 after it, so splash goes from 0.54 to 0.27,
  // death from 0.52 to 0.26 and shield from 0.58 to 0.29. The crossfade at 325 ms gives half of
  // the halfway volume. The gliding layer reads kLow * 0.5, which is its full-gain value, so the
  // glide is snapped to its target.
  for (auto& c : cases) {
    Sound.setMasterVolume(1.0);
    c.setUp();
    Sound.setMasterVolume(0.5);
    EXPECT_NEAR(c.volume(), c.atHalf, 1e-5) << c.name;
    // Stopping the shield bed after each case keeps its ducking out of the setups that follow.
    stopShieldBgm();
  }
  EXPECT_EQ(m.layerGains[0], 1) << "the last case restarted at low";
  Sound.setMasterVolume(1.0);
}

TEST_F(MusicTest, TrackNamesResolveAfterTrimAndLowerCase) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {{" Title ", "splash"},        {"SPLASH", "splash"},
               {"bgm_splash", "splash"},     {"Low", "low"},
               {"bgm_mid", "mid"},           {"\thigh\n", "high"},
               {"bgm_death", "death"},       {"auto", "auto"},
               {" Default", "auto"},         {"", std::nullopt},
               {"   ", std::nullopt},        {"xyz", std::nullopt},
               {"bgm_shield", std::nullopt}, {"shield", std::nullopt}};
  // resolveTrack trims whitespace, lower-cases the text and accepts a bgm_ prefix. "title" names
  // splash and "default" names auto. shield is never a track, with or without the prefix.
  for (auto c : cases) EXPECT_EQ(resolveTrack(c.text), c.id) << "'" << c.text << "'";
  EXPECT_EQ(trackIds(), (std::vector<std::string>{"splash", "low", "mid", "high", "death"}));
}

TEST_F(MusicTest, ForcedTrackHoldsAgainstTheLevelUntilAuto) {
  enterCombat();
  // The error message quotes the text exactly as given, spaces included, and lists the accepted
  // ids.
  auto bad = forceTrack(" xyZ ");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.message, "unknown track:  xyZ  (try: splash, low, mid, high, death, auto)");
  EXPECT_FALSE(isTrackForced());

  auto mid = forceTrack("MID");
  EXPECT_TRUE(mid.ok);
  EXPECT_EQ(mid.message, "music mid");
  // Level 9 would otherwise glide toward high, yet after 50 calls only the forced mid layer is at
  // full volume.
  for (int i = 0; i < 50; ++i) updateMusic(9);  // the level is ignored
  EXPECT_NEAR(layerVolume(0), 0, 1e-9);
  EXPECT_NEAR(layerVolume(1), kLow, 1e-6);
  EXPECT_NEAR(layerVolume(2), 0, 1e-9);
  EXPECT_EQ(currentTrack(), "mid");

  enterDeath();  // the run's end still switches to the death bed
  EXPECT_EQ(m.musicState, MusicMode::Death);
  EXPECT_TRUE(m.deathBed);
  EXPECT_EQ(currentTrack(), "mid") << "the forced id is still reported";
  enterCombat();  // a restart plays the forced track again
  EXPECT_NEAR(layerVolume(1), kLow, 1e-6);

  auto autoRes = forceTrack("auto");
  EXPECT_TRUE(autoRes.ok);
  EXPECT_EQ(autoRes.message, "music auto");
  EXPECT_EQ(m.layerGains[1], 1) << "nothing changes at once";
  // The first update after returning to auto glides one step from mid toward low, which gives
  // 0.045 and 0.955.
  updateMusic(1);  // then the level is followed again, gliding from there
  EXPECT_NEAR(m.layerGains[0], 0.045, 1e-9);
  EXPECT_NEAR(m.layerGains[1], 0.955, 1e-9);
  EXPECT_EQ(currentTrack(), "low");
}

TEST_F(MusicTest, ForcingEachTrackPlaysExactlyThatBed) {
  struct Case {
    const char* name;
    MusicMode state;
    std::array<float, 3> layers;  // -1: no layer instance
    const char* bed;
  } cases[] = {
      {"splash", MusicMode::Splash, {-1, -1, -1}, "bgm_splash"},
      {"low", MusicMode::Combat, {kLow, 0, 0}, nullptr},
      {"high", MusicMode::Combat, {0, 0, kLow}, nullptr},
      {"death", MusicMode::Death, {-1, -1, -1}, "bgm_death"},
  };
  // Each case starts from a combat run and ends by returning to auto, so no forced track leaks
  // into the next case.
  for (auto& c : cases) {
    enterCombat();
    ASSERT_TRUE(forceTrack(c.name).ok);
    run(16);
    EXPECT_EQ(m.musicState, c.state) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(layerVolume(i), c.layers[i], 1e-6) << c.name << i;
    // Only the case's own bed may be sounding, and the count for the other bed must be zero.
    for (const char* bed : {"bgm_splash", "bgm_death"})
      EXPECT_EQ(sounding(bed), c.bed && std::string(c.bed) == bed) << c.name << " " << bed;
    forceTrack("auto");
  }
}

TEST_F(MusicTest, ShieldBedDucksTheLayersAndNeverStartsMuted) {
  enterCombat();
  Sound.setMuted(true);
  startShieldBgm();
  EXPECT_FALSE(m.shieldBed) << "muted: no shield bed";
  Sound.setMuted(false);

  Sound.startShieldBgm();  // through the facade's hook
  ASSERT_TRUE(m.shieldBed);
  auto bed = m.shieldBed;
  // The shield bed plays at 0.58, and the layers are ducked, so layer 0 drops from kLow to kLow *
  // 0.38.
  EXPECT_FLOAT_EQ(bed->volume(), 0.58f);
  EXPECT_EQ(m.shieldDuck, SHIELD_DUCK);
  EXPECT_NEAR(layerVolume(0), kLow * 0.38, 1e-6);
  startShieldBgm();  // already playing: nothing new
  EXPECT_EQ(m.shieldBed, bed);
  run(16);
  EXPECT_EQ(sounding("bgm_shield"), 1);

  // After death the duck factor is back at 1 and layer 0 is back at kLow, and neither the shield
  // bed nor the charge is left sounding.
  Sound.startShieldCharge();
  Sound.death();  // run end: charge and shield bed stop before the death sound
  EXPECT_FALSE(m.shieldBed);
  EXPECT_EQ(m.shieldDuck, 1);
  EXPECT_NEAR(layerVolume(0), kLow, 1e-6);
  run(16);
  EXPECT_EQ(sounding("bgm_shield") + sounding("shield_charge"), 0);
}

TEST_F(MusicTest, PauseFreezesEveryBedWhereItIs) {
  enterCombat();
  startShieldBgm();
  Sound.startShieldCharge();
  run(50);
  setMusicPaused(true);
  run(16);
  std::vector<int64_t> before;
  for (auto& v : audio->voices()) {
    EXPECT_TRUE(v.paused) << v.key;
    before.push_back(v.position);
  }
  EXPECT_EQ(before.size(), 5u) << "three layers, shield bed, charge";
  // After the pause, a 200 ms frame must leave every voice's position exactly where it was.
  run(200);
  std::vector<int64_t> after;
  for (auto& v : audio->voices()) after.push_back(v.position);
  EXPECT_EQ(after, before);
  setMusicPaused(false);
  run(16);
  for (auto& v : audio->voices()) EXPECT_FALSE(v.paused) << v.key;
}

// ---- What the mixer records -----------------------------------------------------------------

TEST_F(MusicTest, MutedRunRecordsSilenceWhileBedsKeepTheirPositions) {
  Sound.setMuted(true);
  enterCombat();  // entry points still start their beds, silently
  run(16);
  const size_t from = recordedFrames();
  run(500);
  EXPECT_EQ(peak(from), 0);
  ASSERT_TRUE(m.layerSounds[0]);
  // Mute silences the mix but not playback, so after about 516 ms layer 0 has advanced at least
  // half a second of frames.
  EXPECT_GE(m.layerSounds[0]->position(), static_cast<int64_t>(0.5 * kMixRate));
  Sound.setMuted(false);
  run(16);
  const size_t unmuted = recordedFrames();
  run(100);
  // Within 100 ms of unmuting, the recording peaks above 0.1, so the beds had kept playing and can
  // be heard again.
  EXPECT_GT(peak(unmuted), 0.1f);
}

TEST_F(MusicTest, CombatLayersStaySampleAligned) {
  // Mid is low inverted: an even mix of the two cancels only when they are aligned.
  audio->cache().addSamples("bgm_low", sine(220, 0.5f));
  audio->cache().addSamples("bgm_mid", sine(220, -0.5f));
  enterCombat();
  run(16);
  // Frames of 13.7 ms come while low and mid sit at different gains. Pauses of 3 ms (i = 0, 4, 8
  // and so on) or 50 ms (i = 2, 6 and so on) come in between. Any drift between the layers would
  // spoil the cancellation checked below.
  for (int i = 0; i < 20; ++i) {  // a level change gliding over frames of odd lengths
    updateMusic(4, 13.7);
    run(13.7);
    if (i % 2) continue;
    setMusicPaused(true);  // pauses while the layers sound at different gains
    run(i % 4 ? 50 : 3);
    setMusicPaused(false);
  }
  m.musicIntensity = 0.25;  // low 0.5, mid 0.5
  applyLayerGains(true);
  run(20);  // past the volume glide
  const size_t from = recordedFrames();
  run(300);
  // With low and mid at equal gain and opposite sign, aligned layers sum to near silence, and all
  // three positions must match exactly.
  EXPECT_LT(peak(from), 1e-4f);
  EXPECT_EQ(m.layerSounds[0]->position(), m.layerSounds[1]->position());
  EXPECT_EQ(m.layerSounds[1]->position(), m.layerSounds[2]->position());
}

// A baseline peak over 200 ms is taken first. After the master volume is halved and 20 ms have
// passed, the new peak must be within 1 percent of half the baseline.
TEST_F(MusicTest, HalfMasterVolumeHalvesTheAmplitude) {
  enterCombat();
  run(50);
  size_t from = recordedFrames();
  run(200);
  const float full = peak(from);
  ASSERT_GT(full, 0.2f);
  Sound.setMasterVolume(0.5);
  run(20);
  from = recordedFrames();
  run(200);
  EXPECT_NEAR(peak(from) / full, 0.5f, 0.005f);
  Sound.setMasterVolume(1.0);
}

// ---- The loading screen ---------------------------------------------------------------------

TEST_F(MusicTest, LoadingBarWidthAndFlooredPercent) {
  auto* load = static_cast<LoadScene*>(game.scenes().add(std::make_unique<LoadScene>()));
  load->preload();
  // The bar is 360 wide and centred: x is half the screen width minus 180, and y sits 28 below the
  // screen's centre.
  EXPECT_FLOAT_EQ(load->trackBg->x, 64 / 2 - 180);
  EXPECT_FLOAT_EQ(load->trackBg->y, 48 / 2 + 28);
  EXPECT_EQ(load->pctText->text(), "0%");
  struct Case {
    float fraction, width;
    const char* text;
  } cases[] = {{0, 2, "0%"},
               {0.004f, 2, "0%"},
               {0.5f, 180, "50%"},
               {0.999f, 359.64f, "99%"},
               {1, 360, "100%"}};
  // The fill is 360 times the fraction, with a minimum of 2, so 0.004 (1.44) shows as 2. The
  // percent is floored, so 0.999 shows as 99%, not 100%.
  for (auto c : cases) {
    load->onLoadProgress(c.fraction);
    EXPECT_NEAR(load->trackFill->width * load->trackFill->scaleX, c.width, 1e-3) << c.fraction;
    EXPECT_EQ(load->pctText->text(), c.text) << c.fraction;
  }
}

TEST_F(MusicTest, LoadingGoesOnPastFailedFilesThenStartsBoot) {
  // asked is atomic, so the count stays correct whichever thread calls the loader.
  std::atomic<int> asked{0};
  game.setAudioLoader([&](const std::string& key, const std::string& path) {
    ++asked;
    if (key == "kill") return false;  // a file that fails
    EXPECT_EQ(path, "audio/" + key + ".mp3");
    audio->cache().addSamples(key, sine(300, 0.1f));
    return true;
  });
  auto* boot =
      static_cast<test::SceneProbe*>(game.scenes().add(std::make_unique<test::SceneProbe>("boot")));
  auto* load = static_cast<LoadScene*>(game.scenes().add(std::make_unique<LoadScene>(), true));
  // Ticking stops once boot has been created, and the bound of 5000 ticks makes a stalled load
  // fail the test instead of hanging it.
  for (int i = 0; i < 5000 && !boot->creates; ++i) {
    game.tick(16);
    if (!boot->creates) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(boot->creates, 1);
  // All 22 files were requested, the failing one included, and boot was created exactly once.
  EXPECT_EQ(asked, 22);
  EXPECT_FALSE(game.scenes().isActive("load"));
  // Only kill is recorded as failed, and it never reaches the cache.
  EXPECT_EQ(load->load().failed(), std::vector<std::string>{"kill"});
  EXPECT_FALSE(audio->cache().exists("kill"));
  EXPECT_TRUE(audio->cache().exists("zipper_boost")) << "files after the failed one still loaded";
}
