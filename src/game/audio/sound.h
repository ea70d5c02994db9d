// Sound: the one way game code makes sound — one-shot effects at their base volumes, the
// shield's charge sound, mute and the stored master volume. Program-wide; attached once at
// start-up to the engine's sound system and the key-value store.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korv {

class Game;
class Loader;
class KeyValueStore;
class SoundInstance;

inline constexpr const char* SFX_KEYS[] = {
    "shoot", "hit",           "kill",        "pickup", "hurt",    "death",
    "siphon", "surge",        "shield_charge", "shield_warn", "repair", "heal",
    "pause", "unpause",       "zipper_spawn", "zipper_boost"};
inline constexpr const char* MUSIC_KEYS[] = {"bgm_splash", "bgm_low",   "bgm_mid",
                                             "bgm_high",   "bgm_death", "bgm_shield"};

/// Base volume of each sound (0..1), before the master volume.
struct SfxVolumes {
  float bgmMaster = 0.44f, bgmSplash = 0.54f, bgmDeath = 0.52f, bgmShield = 0.58f;
  float shoot = 0.28f, hit = 0.26f, kill = 0.3f, pickup = 0.34f, hurt = 0.36f, death = 0.4f;
  float siphon = 0.26f, surge = 0.36f, shieldCharge = 0.28f, shieldWarn = 0.42f;
  float repair = 0.34f, heal = 0.36f, pause = 0.36f, unpause = 0.34f;
  float zipperSpawn = 0.3f, zipperBoost = 0.34f;
};
inline constexpr SfxVolumes SFX_VOLUMES{};

inline constexpr const char* kMasterVolumeKey = "surge.masterVolume";

/// A pad rumble: low- and high-frequency motor strengths (0..1) and its length.
struct RumbleEffect {
  float low = 0, high = 0;
  int ms = 0;
};
/// The rumble of each event, felt like the sounds above are heard.
struct RumbleStrengths {
  RumbleEffect hurt{0.55f, 0.8f, 120};  ///< as long as the camera's shake
  RumbleEffect death{0.9f, 0.55f, 650};
  RumbleEffect shield{0.15f, 0.3f, 90};
  RumbleEffect wall{0.1f, 0.25f, 60};
};
inline constexpr RumbleStrengths RUMBLE{};

/// "0" turns rumble off; missing or anything else leaves it on.
inline constexpr const char* kRumbleKey = "korvanite.rumble";

/// Finite numbers clamp to 0..1; anything else (text that is no number, NaN, inf) gives 1.
float clampVolume(std::string_view text);
float clampVolume(double value);

/// The music director's side of the facade; set by the director when it starts.
struct MusicHooks {
  std::function<void()> refreshMusicVolumes;
  std::function<void()> startShieldBgm;
  std::function<void()> stopShieldBgm;
};

class SoundFacade {
 public:
  void shoot(), hit(), kill(), pickup(), hurt(), siphon(), surge(), shieldWarn(), repair(),
      heal(), pause(), unpause(), zipperSpawn(), zipperBoost();
  /// Stops the shield charge and the shield bed, then plays the death sound.
  void death();
  void startShieldCharge();
  void stopShieldCharge();
  void startShieldBgm();
  void stopShieldBgm();
  void resumeContext();
  void resume() { resumeContext(); }
  bool toggleMute() { return setMuted(!muted_); }
  bool isMuted() const { return muted_; }
  bool setMuted(bool value);
  float getMasterVolume() const { return masterVolume_; }
  float setMasterVolume(double value);
  float setMasterVolume(std::string_view text);
  /// Rumbles the pad in play, unless muted or switched off.
  void rumble(const RumbleEffect& effect);
  bool rumbleEnabled() const;
  /// Stores the switch.
  void setRumbleEnabled(bool on);

  // Module state (shared with the music director).
  Game* game() const { return game_; }
  MusicHooks music;
  /// Shows or hides the "MUTED" label; set at start-up.
  std::function<void(bool)> showMuteLabel;

 private:
  friend void attachAudio(Game& game, KeyValueStore* store);
  void applyMute();
  Game* game_ = nullptr;
  KeyValueStore* store_ = nullptr;
  bool muted_ = false;
  float masterVolume_ = 1;
  bool rumbleWithoutStore_ = true;  // the switch when there is no store
  std::shared_ptr<SoundInstance> shieldCharge_;
};

inline SoundFacade Sound;

/// Attaches the facade: reads the stored master volume and applies the mute state.
void attachAudio(Game& game, KeyValueStore* store);
/// Queues every sound on the scene's loader, effects first, as "audio/<key>.mp3".
void preloadAudio(Loader& loader);
void playSfx(const std::string& key, float base);
float loadMasterVolume(KeyValueStore* store);
void saveMasterVolume(KeyValueStore* store, float value);

}  // namespace korv
