// The music director.
#include "game/audio/music.h"

#include <algorithm>

#include "engine/audio/audio_engine.h"
#include "engine/scene/game.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/utils/text.h"

namespace korv {
namespace {

// The single program-wide director. attachMusic replaces it with a fresh one.
MusicDirector g_music;

double master() {
  return Sound.getMasterVolume();
}

AudioEngine* engine() {
  Game* g = Sound.game();
  // Null until the facade has a game. Each helper below checks this before touching audio.
  return g ? &g->sound() : nullptr;
}

bool loaded(const std::string& key) {
  AudioEngine* e = engine();
  return e && e->cache().exists(key);
}

void stopSound(const std::shared_ptr<SoundInstance>& inst) {
  if (inst && inst->isPlaying()) inst->stop();
}

// Also stops instances of the key that the director does not hold, so stray copies fall silent
// too.
void stopSoundsByKey(const std::string& key) {
  if (AudioEngine* e = engine())
    for (auto& inst : e->getAll(key))
      if (inst->isPlaying()) inst->stop();
}

void setVolume(const std::shared_ptr<SoundInstance>& inst, double volume) {
  if (inst) inst->setVolume(static_cast<float>(volume));
}

// Starts a held bed at `volume` unless it already plays.
void startBed(const std::shared_ptr<SoundInstance>& bed, double volume) {
  if (!bed) return;
  bed->setVolume(static_cast<float>(volume));
  if (!bed->isPlaying()) bed->play();
}

// Stops the held bed, then any other instance of its key, then drops the reference.
void stopSplashBed() {
  stopSound(g_music.splashBed);
  stopSoundsByKey("bgm_splash");
  g_music.splashBed.reset();
}

void stopDeathBed() {
  stopSound(g_music.deathBed);
  stopSoundsByKey("bgm_death");
  g_music.deathBed.reset();
}

void resetGains() {
  // Default mix: the low layer at full gain, mid and high silent.
  g_music.layerGains = {1, 0, 0};
}

double crossfadeProgress() {
  // Clamped to 1, so 325 ms gives 0.5 and 800 ms gives 1.
  return std::min(1.0, g_music.crossfadeElapsedMs / CROSSFADE_MS);
}

std::string trimLower(std::string_view text) { return asciiLower(trimText(text)); }

}  // namespace

const char* musicModeName(MusicMode mode) {
  switch (mode) {
    case MusicMode::Splash:
      return "splash";
    case MusicMode::Crossfade:
      return "crossfade";
    case MusicMode::Combat:
      return "combat";
    case MusicMode::Death:
      return "death";
    case MusicMode::None:
      break;
  }
  return "none";
}

MusicDirector& musicDirector() {
  return g_music;
}

// Installs the hooks through which the facade's setMasterVolume and shield music calls reach this
// file. They stay empty until this runs.
void attachMusic() {
  g_music = MusicDirector{};
  Sound.music.refreshMusicVolumes = refreshMusicVolumes;
  Sound.music.startShieldBgm = startShieldBgm;
  Sound.music.stopShieldBgm = stopShieldBgm;
}

// ---- Building blocks ---------------------------------------------------------------------

std::shared_ptr<SoundInstance> acquireLoop(const std::string& key, double volume) {
  // Dereferencing the engine below relies on loaded() returning true only when an engine exists.
  if (!loaded(key)) return nullptr;
  AudioEngine& e = *engine();
  auto all = e.getAll(key);
  std::shared_ptr<SoundInstance> chosen;
  for (auto& inst : all)
    if (inst->isPlaying() || inst->isPaused()) {
      chosen = inst;
      break;
    }
  if (!chosen && !all.empty()) chosen = all.front();
  if (!chosen) return e.add(key, true, static_cast<float>(volume));
  // Stops every other playing instance, so at most one copy of the loop is heard.
  for (auto& inst : all)
    if (inst != chosen && inst->isPlaying()) inst->stop();
  chosen->setVolume(static_cast<float>(volume));
  return chosen;
}

void stopCombatLayers() {
  for (size_t i = 0; i < 3; ++i) {
    stopSound(g_music.layerSounds[i]);
    stopSoundsByKey(COMBAT_LAYERS[i].key);
    g_music.layerSounds[i].reset();
  }
  resetGains();
}

void ensureCombatLayers() {
  // All three start in the same frame, so they stay sample-aligned.
  for (size_t i = 0; i < 3; ++i) {
    // Layers start at volume 0. Every shown caller follows with applyLayerGains, which sets the
    // real volumes.
    auto inst = acquireLoop(COMBAT_LAYERS[i].key, 0);
    g_music.layerSounds[i] = inst;
    if (inst && !inst->isPlaying()) {
      inst->setVolume(0);
      inst->play();
    }
  }
}

void applyLayerGains(bool snap) {
  // Layer volume is gain × bgmMaster × master × combatFade × shieldDuck. Smoothing moves the gain
  // 4.5% of the remaining way per call: from 0 toward 1 it reaches 0.045.
  LayerMix mix = layerMix(g_music.musicIntensity);
  const double targets[3] = {mix.low, mix.mid, mix.high};
  const double scale = SFX_VOLUMES.bgmMaster * master() * g_music.combatFade * g_music.shieldDuck;
  for (size_t i = 0; i < 3; ++i) {
    double& gain = g_music.layerGains[i];
    gain = snap ? targets[i] : lerp(gain, targets[i], LAYER_SMOOTHING);
    setVolume(g_music.layerSounds[i], gain * scale);
  }
}

// ---- Entry points -------------------------------------------------------------------------

void enterSplash() {
  const double volume = SFX_VOLUMES.bgmSplash * master();
  // An already playing splash only gets its volume refreshed, so the bed is not restarted.
  if (g_music.musicState == MusicMode::Splash && g_music.splashBed &&
      g_music.splashBed->isPlaying()) {
    setVolume(g_music.splashBed, volume);
    return;
  }
  Sound.stopShieldCharge();
  stopShieldBgm();
  stopDeathBed();
  stopCombatLayers();
  g_music.musicState = MusicMode::Splash;
  // combatFade 0 keeps any layer silent until a crossfade raises it.
  g_music.combatFade = 0;
  g_music.musicIntensity = 0;
  g_music.crossfadeElapsedMs = 0;
  g_music.splashBed = acquireLoop("bgm_splash", volume);
  startBed(g_music.splashBed, volume);
}

void beginCrossfade() {
  // While a track is forced, the forced track replays instead of the crossfade.
  if (!g_music.forcedTrack.empty()) return playForcedTrack(g_music.forcedTrack);
  stopDeathBed();
  g_music.musicState = MusicMode::Crossfade;
  g_music.crossfadeElapsedMs = 0;
  g_music.combatFade = 0;
  g_music.musicIntensity = 0;
  resetGains();
  ensureCombatLayers();
  applyLayerGains(true);
  // The splash bed plays on into the run and fades there.
  if (g_music.splashBed && !g_music.splashBed->isPlaying()) g_music.splashBed.reset();
}

void enterCombat() {
  if (!g_music.forcedTrack.empty()) return playForcedTrack(g_music.forcedTrack);
  // Called mid-crossfade, it only makes sure the layers exist and snaps gains. advanceCrossfade
  // keeps raising combatFade.
  if (g_music.musicState == MusicMode::Crossfade) {
    ensureCombatLayers();
    applyLayerGains(true);
    return;
  }
  // A restart.
  Sound.stopShieldCharge();
  stopShieldBgm();
  stopSplashBed();
  stopDeathBed();
  g_music.musicState = MusicMode::Combat;
  g_music.combatFade = 1;
  g_music.musicIntensity = 0;
  resetGains();
  ensureCombatLayers();
  applyLayerGains(true);
}

void enterDeath() {
  // Layers and splash stop at once; there is no fade into death.
  stopSplashBed();
  stopCombatLayers();
  g_music.musicState = MusicMode::Death;
  g_music.combatFade = 0;
  g_music.musicIntensity = 0;
  g_music.crossfadeElapsedMs = 0;
  const double volume = SFX_VOLUMES.bgmDeath * master();
  g_music.deathBed = acquireLoop("bgm_death", volume);
  startBed(g_music.deathBed, volume);
}

void advanceCrossfade(double deltaMs) {
  // Linear fade: the splash bed goes to 1-p and the layers to p. At 16 ms steps, the 41st step
  // reaches 656 ms, which is at least 650, so progress hits 1 and the state becomes Combat.
  if (g_music.musicState != MusicMode::Crossfade) return;
  g_music.crossfadeElapsedMs += deltaMs;
  const double progress = crossfadeProgress();
  g_music.combatFade = progress;
  setVolume(g_music.splashBed, SFX_VOLUMES.bgmSplash * master() * (1 - progress));
  applyLayerGains(true);
  if (progress >= 1) {
    stopSplashBed();
    g_music.musicState = MusicMode::Combat;
    g_music.combatFade = 1;
    applyLayerGains(true);
  }
}

void updateMusic(int level, double deltaMs) {
  // While forced, the intensity is never recomputed, so the forced mix holds.
  if (!g_music.forcedTrack.empty()) {
    // A forced track holds whatever the level.
    advanceCrossfade(deltaMs);
    return;
  }
  // Runs first, so on the frame the crossfade ends the state is already Combat and smoothing
  // applies.
  advanceCrossfade(deltaMs);
  const MusicMode s = g_music.musicState;
  if (s == MusicMode::Combat || s == MusicMode::Crossfade) {
    g_music.musicIntensity = bandIntensityForLevel(level);
    // During Crossfade the gains stay snapped by advanceCrossfade; only Combat smooths them.
    if (s == MusicMode::Combat) applyLayerGains(false);
  }
}

void setMusicPaused(bool paused) {
  // Pauses only playing instances and resumes only paused ones, so a stopped sound is never
  // restarted.
  auto apply = [paused](const std::shared_ptr<SoundInstance>& inst) {
    if (!inst) return;
    if (paused && inst->isPlaying()) inst->pause();
    if (!paused && inst->isPaused()) inst->resume();
  };
  apply(g_music.splashBed);
  apply(g_music.deathBed);
  // The shield charge sound is held by the facade; its instances are all of its key.
  if (AudioEngine* e = engine())
    for (auto& inst : e->getAll("shield_charge")) apply(inst);
  apply(g_music.shieldBed);
  for (auto& layer : g_music.layerSounds) apply(layer);
}

void startShieldBgm() {
  // Does nothing without a game, while muted or before the key loads. A bed that is already
  // playing is left alone.
  if (!Sound.game() || Sound.isMuted() || !loaded("bgm_shield")) return;
  if (g_music.shieldBed && g_music.shieldBed->isPlaying()) return;
  stopShieldBgm();
  g_music.shieldBed =
      engine()->add("bgm_shield", true, static_cast<float>(SFX_VOLUMES.bgmShield * master()));
  g_music.shieldBed->play();
  // Ducks the combat layers and snaps them, so the drop is immediate.
  g_music.shieldDuck = SHIELD_DUCK;
  applyLayerGains(true);
}

void stopShieldBgm() {
  stopSound(g_music.shieldBed);
  stopSoundsByKey("bgm_shield");
  g_music.shieldBed.reset();
  // Restores full layer level with a snap.
  g_music.shieldDuck = 1;
  applyLayerGains(true);
}

void refreshMusicVolumes() {
  double splash = SFX_VOLUMES.bgmSplash * master();
  // During a crossfade the splash keeps its fade factor instead of jumping to full volume.
  if (g_music.musicState == MusicMode::Crossfade) splash *= 1 - crossfadeProgress();
  setVolume(g_music.splashBed, splash);
  setVolume(g_music.deathBed, SFX_VOLUMES.bgmDeath * master());
  setVolume(g_music.shieldBed, SFX_VOLUMES.bgmShield * master());
  applyLayerGains(true);
}

// ---- Forced tracks ------------------------------------------------------------------------

std::optional<std::string> resolveTrack(std::string_view text) {
  // " Title " becomes "title", which matches the splash entry. Null slots in names are skipped.
  const std::string name = trimLower(text);
  if (name.empty()) return std::nullopt;
  if (name == "auto" || name == "default") return "auto";
  for (const TrackDef& t : TRACKS)
    for (const char* n : t.names)
      if (n && name == n) return t.id;
  return std::nullopt;
}

ForceResult forceTrack(std::string_view text) {
  auto id = resolveTrack(text);
  if (!id)
    return {false,
            "unknown track: " + std::string(text) + " (try: splash, low, mid, high, death, auto)"};
  // Only clears the override; the music currently playing keeps going until the next state change.
  if (*id == "auto") {
    g_music.forcedTrack.clear();
    return {true, "music auto"};
  }
  g_music.forcedTrack = *id;
  playForcedTrack(*id);
  return {true, "music " + *id};
}

void playForcedTrack(const std::string& id) {
  if (id == "splash") return enterSplash();
  if (id == "death") return enterDeath();
  // low, mid and high map to 0, 0.5 and 1. Any other id gives -1 and returns without changing
  // anything.
  const double intensity = id == "low" ? 0 : id == "mid" ? 0.5 : id == "high" ? 1 : -1;
  if (intensity < 0) return;
  stopSplashBed();
  stopDeathBed();
  g_music.musicState = MusicMode::Combat;
  g_music.crossfadeElapsedMs = 0;
  g_music.combatFade = 1;
  g_music.musicIntensity = intensity;
  g_music.layerGains = {0, 0, 0};
  ensureCombatLayers();
  applyLayerGains(true);
}

std::string currentTrack() {
  if (!g_music.forcedTrack.empty()) return g_music.forcedTrack;
  switch (g_music.musicState) {
    case MusicMode::Splash:
      return "splash";
    case MusicMode::Death:
      return "death";
    case MusicMode::Combat:
    case MusicMode::Crossfade:
      // Intensity below 0.25 is low and below 0.75 is mid, else high: 0.5 reports mid.
      if (g_music.musicIntensity < 0.25) return "low";
      return g_music.musicIntensity < 0.75 ? "mid" : "high";
    case MusicMode::None:
      break;
  }
  return "none";
}

bool isTrackForced() {
  return !g_music.forcedTrack.empty();
}

std::vector<std::string> trackIds() {
  std::vector<std::string> out;
  for (const TrackDef& t : TRACKS) out.emplace_back(t.id);
  return out;
}

}  // namespace korv
