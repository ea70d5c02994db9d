// Start-up of the game: the record that outlives runs, the program-wide services, the scene
// list (load, boot, play; the first starts at once), and the state the runner dumps.
#include "game/launch.h"

#include <nlohmann/json.hpp>

#include "engine/audio/audio_engine.h"
#include "engine/display/shapes.h"
#include "engine/input/input_system.h"
#include "engine/display/text_object.h"
#include "engine/physics/arcade.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/audio/music.h"
#include "game/audio/sound.h"
#include "game/balance/balance.h"
#include "game/console/game_console.h"
#include "game/play/power.h"
#include "game/play/test_commands.h"
#include "game/play/walls_zippers_runner.h"
#include "game/scenes/boot_scene.h"
#include "game/scenes/game_state.h"
#include "game/scenes/globals.h"
#include "game/scenes/load_scene.h"
#include "game/scenes/play_scene.h"
#include "game/self_update.h"
#include "game/telemetry/telemetry.h"
#include "host/host.h"
#include "host/state_dump.h"

namespace korv {
namespace {

// launchGame resets this, so a relaunch builds a new label.
Text* g_muteLabel = nullptr;

// The "MUTED" label: above everything, 36 px from the top and 44 px from the right.
void ensureMuteLabel(Game& game) {
  if (g_muteLabel) return;
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = 600;
  s.fontSize = 23;
  s.letterSpacing = 23 * 0.04f;
  s.color = 0xFF4466;
  s.shadow = {0, 2, 0x300008, 1, 3, false, true};
  // Origin (1, 0) makes x the label's right edge.
  g_muteLabel = game.overlay().create<Text>(game.fonts(), 0, 36, "MUTED", s);
  g_muteLabel->setOrigin(1, 0);
  g_muteLabel->setDepth(20);
  g_muteLabel->setVisible(false);
  // This keeps the right edge 44 px in from the view's right side; a 1280 px view puts it at x =
  // 1236. The lambda captures the game by reference, and resizes re-run it.
  auto place = [&game] { g_muteLabel->x = static_cast<float>(game.scale().width() - 44); };
  place();
  game.scale().resizeSignal.connect([place](int, int) { place(); });
  // This installs the callback Sound uses to show or hide the label. launchGame calls it straight
  // after ensureMuteLabel returns.
  Sound.showMuteLabel = [](bool visible) { g_muteLabel->setVisible(visible); };
}

nlohmann::json trailJson(const std::vector<TrailCell>& trail) {
  nlohmann::json out = nlohmann::json::array();
  // Each trail cell becomes one object holding its hex coordinates, hold time and life.
  for (auto& c : trail) out.push_back({{"q", c.q}, {"r", c.r}, {"holdMs", c.holdMs}, {"life", c.life}});
  return out;
}

nlohmann::json projectilesJson(const std::vector<Projectile>& shots) {
  nlohmann::json out = nlohmann::json::array();
  for (const Projectile& s : shots) {
    nlohmann::json j = {{"x", s.x},         {"y", s.y},
                        {"vx", s.vx},       {"vy", s.vy},
                        {"life", s.life},   {"radius", s.radius},
                        {"style", shotStyleKey(s.style)},
                        {"ricochet", s.ricochet},
                        {"pierce", s.pierce}, {"damage", s.damage}};
    // This is null when the shot keeps no list of enemies hit, as with normal shots, and an array
    // of ids otherwise.
    j["hitEnemies"] = s.hitEnemies ? nlohmann::json(*s.hitEnemies) : nlohmann::json(nullptr);
    out.push_back(std::move(j));
  }
  return out;
}

// The music director's state and the beds that sound, with the volumes they ask for.
nlohmann::json musicJson() {
  const MusicDirector& m = musicDirector();
  nlohmann::json beds = nlohmann::json::array();
  // Each sounding voice whose key is one of the music keys becomes one entry. Without a game the
  // list stays empty.
  if (Game* g = Sound.game())
    for (const VoiceInfo& v : g->sound().voices())
      for (const char* key : MUSIC_KEYS)
        if (v.key == key)
          beds.push_back({{"key", v.key}, {"volume", v.volume}, {"paused", v.paused},
                          {"position", v.position}});
  // An empty forced track is written as null.
  nlohmann::json forced = m.forcedTrack.empty() ? nlohmann::json() : nlohmann::json(m.forcedTrack);
  return {{"musicState", musicModeName(m.musicState)},
          {"currentTrack", currentTrack()},
          {"musicIntensity", m.musicIntensity},
          {"combatFade", m.combatFade},
          {"layerGains", {{"low", m.layerGains[0]}, {"mid", m.layerGains[1]},
                          {"high", m.layerGains[2]}}},
          {"shieldDuck", m.shieldDuck},
          {"forcedTrack", forced},
          {"beds", beds}};
}

nlohmann::json enemiesJson(const std::vector<Enemy>& enemies) {
  nlohmann::json out = nlohmann::json::array();
  for (const Enemy& e : enemies)
    out.push_back({{"id", e.id},
                   {"type", enemyTypeDef(e.type).type},
                   {"x", e.x},
                   {"y", e.y},
                   {"radius", e.radius},
                   {"speed", e.speed},
                   {"hp", e.hp},
                   {"score", e.score},
                   {"color", e.color},
                   {"age", e.age},
                   {"zigAmp", e.zigAmp},
                   {"zigPeriodMs", e.zigPeriodMs},
                   {"phase", e.phase},
                   {"spin", e.spin},
                   {"spinRadPerSec", e.spinRadPerSec},
                   {"dashMult", e.dashMult},
                   {"dashMs", e.dashMs},
                   {"dashCdMs", e.dashCdMs},
                   {"dashBurstMs", e.dashBurstMs},
                   {"dashCooldownMs", e.dashCooldownMs}});
  return out;
}

// The results screen's texts while it shows; null otherwise.
nlohmann::json resultsJson(const PlayScene& play) {
  // The results are null while the results root is missing or hidden. Focus 0 is reported as
  // "again" and any other value as "quit".
  if (!play.resultsRoot || !play.resultsRoot->visible) return nullptr;
  return {{"title", play.resultsTitle->text()},
          {"scoreLabel", play.resultsScoreLabel->text()},
          {"score", play.resultsScore->text()},
          {"best", play.resultsBest->text()},
          {"again", play.resultsAgain->text()},
          {"quit", play.resultsQuit->text()},
          {"focus", play.resultsFocus == 0 ? "again" : "quit"}};
}

// The rumble switch and the requests the pads were sent, newest last.
nlohmann::json rumbleJson() {
  nlohmann::json requests = nlohmann::json::array();
  // Pad requests are read through the game reached via Sound.
  const GamepadManager& pads = Sound.game()->input().gamepads;
  for (const RumbleRequest& r : pads.rumbleRequests())
    requests.push_back({{"pad", r.pad},
                        {"low", r.low},
                        {"high", r.high},
                        {"ms", r.ms},
                        {"delivered", r.delivered}});
  return {{"enabled", Sound.rumbleEnabled()},
          {"count", pads.rumbleCount()},
          {"requests", requests}};
}

void addDump(HostServices& host) {
  // Without a dump service, nothing is registered.
  if (!host.dump) return;
  // The callback runs at each dump. The game record, audio, mute label and rumble are always
  // written. The "play" key only exists when a play scene is active, because root["play"] is
  // created after the early return.
  host.dump->add([](nlohmann::json& root) {
    root["gameState"] = {{"bestScore", gameState().bestScore},
                         {"lastScore", gameState().lastScore}};
    root["audio"]["masterVolume"] = Sound.getMasterVolume();
    root["audio"]["music"] = musicJson();
    root["muteLabelVisible"] = g_muteLabel && g_muteLabel->visible;
    root["rumble"] = rumbleJson();
    PlayScene* play = activePlayScene();
    if (!play) return;
    nlohmann::json& p = root["play"];
    p["arena"] = {{"width", ARENA.width}, {"height", ARENA.height}};
    p["elapsedMs"] = play->elapsedMs;
    p["level"] = play->level();
    p["isPaused"] = play->isPaused;
    p["gameOver"] = play->gameOver;
    p["hexTrail"] = trailJson(play->hexTrail);
    // Only counts are written here, not the floaters or bursts themselves.
    p["floaters"] = play->floaters.size();
    p["bursts"] = play->bursts.size();
    // The player is written only when both the sprite and its body exist; the other play fields
    // are written either way.
    if (play->player && play->playerBody) {
      p["player"] = {{"x", play->player->x},
                     {"y", play->player->y},
                     {"vx", play->playerBody->velocity.x},
                     {"vy", play->playerBody->velocity.y}};
    }
    p["playerHp"] = play->playerHp;
    p["invulnMs"] = play->invulnMs;
    p["aimAngle"] = play->aimAngle;
    p["isAiming"] = play->isAiming;
    p["gunDisableMs"] = play->gunDisableMs;
    p["repairCooldownMs"] = play->repairCooldownMs;
    p["playerTravel"] = {{"x", play->playerTravel.x}, {"y", play->playerTravel.y}};
    p["fireCooldownMs"] = play->fireCooldownMs;
    p["projectiles"] = projectilesJson(play->projectiles);
    p["enemies"] = enemiesJson(play->enemies);
    p["spawnTimerMs"] = play->spawnTimerMs;
    p["score"] = play->score;
    p["combo"] = {{"multiplier", play->combo.multiplier}, {"timerMs", play->combo.timerMs}};
    p["resultsFocus"] = play->resultsFocus;
    // The results are null unless the results screen shows.
    p["results"] = resultsJson(*play);
  });
}

}  // namespace

void launchGame(Game& game, HostServices& host) {
  g_muteLabel = nullptr;
  // The globals are set before any scene or service is created.
  setGlobals(&game, &host);
  game.scenes().add(std::make_unique<LoadScene>());
  game.scenes().add(std::make_unique<BootScene>());
  game.scenes().add(std::make_unique<PlayScene>());
  attachAudio(game, host.store);
  attachMusic();
  // ensureMuteLabel installs Sound.showMuteLabel, so it must run before the next line calls it.
  ensureMuteLabel(game);
  Sound.showMuteLabel(Sound.isMuted());
  addDump(host);
  // These extra dump sections are added only when the host offers a dump.
  if (host.dump) {
    addWallZipperDump(*host.dump);
    addPowerDump(*host.dump);
    addPauseDump(*host.dump);
    addBootDump(*host.dump);
  }
  launchConsole(game, host);
  // A running play scene takes precedence over the title scene; with neither, the test command
  // only returns a message.
  host.testCommand = [](const std::vector<std::string>& args) -> std::string {
    if (PlayScene* play = activePlayScene()) return runPlayTestCommand(*play, args);
    if (BootScene* boot = activeBootScene()) return runBootTestCommand(*boot, args);
    return "neither the title nor the play scene is running";
  };
  attachTelemetry(game, host);
  // Only "load" is started, after every service and hook is in place; the other scenes are only
  // added. The self-update check runs after that.
  game.scenes().start("load");
  runSelfUpdate(host);
}

}  // namespace korv
