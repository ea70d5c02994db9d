// The sound facade.
#include "game/audio/sound.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/audio/audio_engine.h"
#include "engine/input/input_system.h"
#include "engine/scene/game.h"
#include "engine/scene/loader.h"
#include "game/utils/input.h"
#include "host/store/key_value_store.h"

namespace korv {

// NaN or infinity gives 1; otherwise the value is clamped to [0,1], so 1.7 gives 1 and -0.2 gives
// 0.
float clampVolume(double v) {
  if (!std::isfinite(v)) return 1;
  return static_cast<float>(std::fmin(1.0, std::fmax(0.0, v)));
}

float clampVolume(std::string_view text) {
  // Number() semantics: surrounding blanks are fine, an empty text is 0, junk is not a number.
  size_t a = text.find_first_not_of(" \t\n\r"), b = text.find_last_not_of(" \t\n\r");
  // Empty or all-blank text is 0.
  if (a == std::string_view::npos) return 0;
  std::string_view t = text.substr(a, b - a + 1);
  // A leading '+' is dropped because from_chars does not accept it.
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Unparsable text or trailing junk gives 1: "0.5x" gives 1 and " 0.5 " gives 0.5.
  if (ec != std::errc() || p != t.data() + t.size()) return 1;
  return clampVolume(v);
}

float loadMasterVolume(KeyValueStore* store) {
  // A missing store or missing key both mean full volume.
  if (!store) return 1;
  auto text = store->get(kMasterVolumeKey);
  return text ? clampVolume(*text) : 1.0f;
}

void saveMasterVolume(KeyValueStore* store, float value) {
  if (!store) return;
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof(buf), value);
  store->set(kMasterVolumeKey, std::string(buf, p));
}

void attachAudio(Game& game, KeyValueStore* store) {
  // The store is set before the volume is loaded from it. applyMute then pushes the current mute
  // flag to the engine.
  Sound.game_ = &game;
  Sound.store_ = store;
  Sound.masterVolume_ = loadMasterVolume(store);
  Sound.applyMute();
}

void preloadAudio(Loader& loader) {
  // Every key loads from "audio/<key>.mp3".
  for (const char* key : SFX_KEYS) loader.audio(key, std::string("audio/") + key + ".mp3");
  for (const char* key : MUSIC_KEYS) loader.audio(key, std::string("audio/") + key + ".mp3");
}

void playSfx(const std::string& key, float base) {
  Game* g = Sound.game();
  // Skips silently without a game, while muted or before the key loads. Volume is base times
  // master at play time.
  if (!g || Sound.isMuted() || !g->sound().cache().exists(key)) return;
  g->sound().play(key, base * Sound.getMasterVolume());
}

void SoundFacade::shoot() { playSfx("shoot", SFX_VOLUMES.shoot); }
void SoundFacade::hit() { playSfx("hit", SFX_VOLUMES.hit); }
void SoundFacade::kill() { playSfx("kill", SFX_VOLUMES.kill); }
void SoundFacade::pickup() { playSfx("pickup", SFX_VOLUMES.pickup); }
void SoundFacade::hurt() { playSfx("hurt", SFX_VOLUMES.hurt); }
void SoundFacade::siphon() { playSfx("siphon", SFX_VOLUMES.siphon); }
void SoundFacade::surge() { playSfx("surge", SFX_VOLUMES.surge); }
void SoundFacade::shieldWarn() { playSfx("shield_warn", SFX_VOLUMES.shieldWarn); }
void SoundFacade::repair() { playSfx("repair", SFX_VOLUMES.repair); }
void SoundFacade::heal() { playSfx("heal", SFX_VOLUMES.heal); }
void SoundFacade::pause() { playSfx("pause", SFX_VOLUMES.pause); }
void SoundFacade::unpause() { playSfx("unpause", SFX_VOLUMES.unpause); }
void SoundFacade::zipperSpawn() { playSfx("zipper_spawn", SFX_VOLUMES.zipperSpawn); }
void SoundFacade::zipperBoost() { playSfx("zipper_boost", SFX_VOLUMES.zipperBoost); }

void SoundFacade::death() {
  // Shield sounds stop before the death effect plays.
  stopShieldCharge();
  stopShieldBgm();
  playSfx("death", SFX_VOLUMES.death);
}

void SoundFacade::startShieldCharge() {
  // A second start while the charge is still playing is ignored.
  if (!game_ || muted_ || !game_->sound().cache().exists("shield_charge")) return;
  if (shieldCharge_ && shieldCharge_->isPlaying()) return;
  stopShieldCharge();
  // Non-looping one-shot, so onComplete can fire.
  auto inst = game_->sound().add("shield_charge", false, SFX_VOLUMES.shieldCharge * masterVolume_);
  std::weak_ptr<SoundInstance> weak = inst;
  // The weak_ptr keeps the callback from holding the instance alive. The comparison stops a
  // finished old instance from clearing a newer one.
  inst->onComplete([this, weak] {
    if (shieldCharge_ == weak.lock()) shieldCharge_.reset();
  });
  shieldCharge_ = inst;
  inst->play();
}

void SoundFacade::stopShieldCharge() {
  if (shieldCharge_ && shieldCharge_->isPlaying()) shieldCharge_->stop();
  // Also stops instances of the key that the facade does not hold.
  if (game_)
    for (auto& inst : game_->sound().getAll("shield_charge"))
      if (inst->isPlaying()) inst->stop();
  shieldCharge_.reset();
}

void SoundFacade::startShieldBgm() {
  // A no-op until attachMusic installs the hook.
  if (music.startShieldBgm) music.startShieldBgm();
}

void SoundFacade::stopShieldBgm() {
  if (music.stopShieldBgm) music.stopShieldBgm();
}

void SoundFacade::resumeContext() {
  // Resumes only when the engine reports "suspended".
  if (game_ && std::string(game_->sound().contextState()) == "suspended") game_->sound().resume();
}

bool SoundFacade::setMuted(bool value) {
  muted_ = value;
  applyMute();
  return muted_;
}

float SoundFacade::setMasterVolume(double value) {
  // The value is stored already clamped. Music beds are refreshed at once; effects pick up the new
  // volume on their next play.
  masterVolume_ = clampVolume(value);
  saveMasterVolume(store_, masterVolume_);
  if (music.refreshMusicVolumes) music.refreshMusicVolumes();
  return masterVolume_;
}

float SoundFacade::setMasterVolume(std::string_view text) { return setMasterVolume(clampVolume(text)); }

bool SoundFacade::rumbleEnabled() const {
  // Without a store, the in-memory flag is used. With one, rumble is on unless "0" is stored.
  if (!store_) return rumbleWithoutStore_;
  auto text = store_->get(kRumbleKey);
  return !text || *text != "0";
}

void SoundFacade::setRumbleEnabled(bool on) {
  rumbleWithoutStore_ = on;
  if (store_) store_->set(kRumbleKey, on ? "1" : "0");
}

void SoundFacade::rumble(const RumbleEffect& effect) {
  // Mute also blocks rumble. Only the first gamepad rumbles.
  if (!game_ || muted_ || !rumbleEnabled()) return;
  GamepadManager& pads = game_->input().gamepads;
  if (Gamepad* pad = firstGamepad(pads)) pads.rumble(*pad, effect.low, effect.high, effect.ms);
}

void SoundFacade::applyMute() {
  if (game_) game_->sound().setMute(muted_);
  // The label callback is optional.
  if (showMuteLabel) showMuteLabel(muted_);
}

}  // namespace korv
