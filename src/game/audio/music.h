// The music director: six looping beds driven by a small state machine. The splash bed on the
// title, a crossfade into the three combat layers (mixed by the run's intensity), the death bed
// after a run, the shield bed over ducked combat layers, pause of everything, and a console
// override that forces one track. Plays through the game attached to the `Sound` facade.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korv {

class SoundInstance;

/// Fraction of the way a layer gain moves toward its target per smoothed update.
inline constexpr double LAYER_SMOOTHING = 0.045;
/// Length of the splash-to-combat crossfade, ms.
inline constexpr double CROSSFADE_MS = 650;
/// Factor on the combat layers while the shield bed plays.
inline constexpr double SHIELD_DUCK = 0.38;

/// A combat layer: its name and its music key.
struct CombatLayer {
  const char* name;
  const char* key;
};
inline constexpr CombatLayer COMBAT_LAYERS[] = {
    {"low", "bgm_low"}, {"mid", "bgm_mid"}, {"high", "bgm_high"}};

/// A track the console can force, with the names accepted for it (after trim + lower-case).
struct TrackDef {
  const char* id;
  std::array<const char*, 3> names;  ///< unused slots are null
};
inline constexpr TrackDef TRACKS[] = {
    {"splash", {"splash", "title", "bgm_splash"}}, {"low", {"low", "bgm_low", nullptr}},
    {"mid", {"mid", "bgm_mid", nullptr}},          {"high", {"high", "bgm_high", nullptr}},
    {"death", {"death", "bgm_death", nullptr}},
};

enum class MusicMode { None, Splash, Crossfade, Combat, Death };
/// "none", "splash", "crossfade", "combat", "death".
const char* musicModeName(MusicMode mode);

/// The director's program-wide state.
struct MusicDirector {
  MusicMode musicState = MusicMode::None;
  double musicIntensity = 0;                  ///< 0..1, drives the layer mix
  double crossfadeElapsedMs = 0;              ///< ms spent in the current crossfade
  double combatFade = 1;                      ///< 0..1 factor on all three combat layers
  std::array<double, 3> layerGains{1, 0, 0};  ///< low, mid, high
  std::array<std::shared_ptr<SoundInstance>, 3> layerSounds;
  std::shared_ptr<SoundInstance> splashBed, deathBed, shieldBed;
  double shieldDuck = 1;    ///< 1, or SHIELD_DUCK while the shield bed plays
  std::string forcedTrack;  ///< a TRACKS id forced by the console; empty for none
};

/// The one director (read by the state dump and tests).
MusicDirector& musicDirector();

/// Resets the director and hooks it into `Sound.music`; call right after attachAudio.
void attachMusic();

// Entry points.
void enterSplash();
void beginCrossfade();
void enterCombat();
void enterDeath();
void advanceCrossfade(double deltaMs);
void updateMusic(int level, double deltaMs = 16);
void setMusicPaused(bool paused);
void startShieldBgm();
void stopShieldBgm();
/// Re-applies every bed's volume after a master-volume change; layer gains snap.
void refreshMusicVolumes();

// Building blocks (public for the console and tests).
/// The one looping instance of `key` at `volume` (not started when new); null when the facade
/// is not attached or the key is not loaded.
std::shared_ptr<SoundInstance> acquireLoop(const std::string& key, double volume);
void ensureCombatLayers();
void stopCombatLayers();
/// Moves each layer gain toward layerMix(musicIntensity) (or onto it when snapping) and sets
/// the layer volumes.
void applyLayerGains(bool snap);

// Forced tracks.
struct ForceResult {
  bool ok = false;
  std::string message;
};
/// nullopt for no track, "auto" for auto/default, else a TRACKS id.
std::optional<std::string> resolveTrack(std::string_view text);
ForceResult forceTrack(std::string_view text);
void playForcedTrack(const std::string& id);
/// The forced id, else the track the state plays: splash, low, mid, high, death or none.
std::string currentTrack();
bool isTrackForced();
std::vector<std::string> trackIds();

}  // namespace korv
