// Run replays: where a recording starts and ends, and what goes into its header.
#include "game/replay/run_replays.h"

#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "game/balance/palette.h"
#include "game/console/game_console.h"
#include "game/play/state_hash.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"
#include "host/product.h"

namespace korv {

// Returns the product version as a string; checkReplayCompatible compares it with a replay's
// header text exactly.
std::string replayVersion() {
  return std::string(product::version());
}

StateHash hashRunState(Game& game) {
  return hashPlayState(activePlayScene(), game.random());
}

// The version is checked before the recorded field set, so a replay from another version reports
// only the version mismatch. An empty string means the replay can be played.
std::string checkReplayCompatible(const ReplayHeader& header) {
  if (header.version != replayVersion())
    return "this replay was recorded by version " + header.version + "; this is version " +
           replayVersion() + ", which cannot play it";
  if (header.fields != playStateFields())
    return "this replay was recorded by another build of version " + header.version +
           " (it checks other state); it cannot be played here";
  return "";
}

namespace {

// Start flags that mark a run as cheated just by being on; kStartCheatsEnabled alone is left out,
// so having sv_cheats on does not mark a run.
constexpr uint32_t kStartCheatModes = kStartGod | kStartCarMode | kStartArsenalMode | kStartBfgMode;

long long cheatsRun() {
  const GameConsole* console = gameConsole();
  // With no console the count is 0 both at a run's start and at its end, so it never flags a run
  // as cheated.
  return console ? console->state.cheatsRun : 0;
}

}  // namespace

uint32_t runStartFlags(const PlayScene& play) {
  const GameConsole* console = gameConsole();
  return (console && console->state.cheatsEnabled ? kStartCheatsEnabled : 0) |
         (play._consoleGod ? kStartGod : 0) | (play._consoleCarMode ? kStartCarMode : 0) |
         (play._consoleArsenalMode ? kStartArsenalMode : 0) |
         (play._consoleBfgMode ? kStartBfgMode : 0);
}

void restoreRunStartFlags(PlayScene& play, uint32_t flags) {
  if (GameConsole* console = gameConsole())
    console->state.cheatsEnabled = flags & kStartCheatsEnabled;
  play._consoleGod = flags & kStartGod;
  play._consoleCarMode = flags & kStartCarMode;
  play._consoleArsenalMode = flags & kStartArsenalMode;
  play._consoleBfgMode = flags & kStartBfgMode;
}

RunReplays::RunReplays(Game& game, ReplayRecorder& recorder, Save save)
    : game_(game), recorder_(recorder), save_(std::move(save)) {
  // Each creation of the "play" scene starts a new recording; the start flags and the cheat count
  // are taken at that point, before the run plays any frame.
  game.scenes().creating.connect([this](Scene& scene) {
    if (scene.key() != "play") return;
    // A restart mid-run: the old run's objects are gone, so its last state goes unhashed.
    if (recorder_.recording()) finishRun(false);
    recorder_.beginRun(game_, playStateFields());
    score_ = 0;
    startFlags_ = runStartFlags(static_cast<PlayScene&>(scene));
    cheatsAtStart_ = cheatsRun();
  });
  game.preTick.push_back([this](double deltaMs) { recorder_.frameStart(deltaMs); });
  game.postTick.push_back([this](double) {
    // Taken before frameEnd, so the end-of-run check only runs on frames that came in while
    // recording.
    const bool wasRecording = recorder_.recording();
    recorder_.frameEnd([this] { return hashRunState(game_); });
    if (!wasRecording) return;
    const PlayScene* play = activePlayScene();
    if (play) score_ = play->score;
    // The score is kept from the last frame on which the scene existed. A missing scene or a game
    // over both end the run with a final hash.
    if (!play || play->gameOver) finishRun(true);
  });
}

void RunReplays::close() {
  if (recorder_.recording()) finishRun(true);
}

void RunReplays::finishRun(bool withHash) {
  std::function<StateHash()> hash;
  // With withHash false an empty function goes to finish, so no final state hash is taken.
  if (withHash) hash = [this] { return hashRunState(game_); };
  Replay replay = recorder_.finish(hash);
  replay.header.version = replayVersion();
  // A negative score is clamped before the unsigned cast, so -5 is stored as 0.
  replay.header.score = static_cast<uint64_t>(std::max(0LL, score_));
  replay.header.startFlags = startFlags_;
  // A run is cheated if a cheat mode was on at its start or the console's cheat count moved during
  // it. For example, 3 at the start and 4 now gives cheated.
  replay.header.cheated = (startFlags_ & kStartCheatModes) || cheatsRun() != cheatsAtStart_;
  // Runs with no frames, or with no save callback, are dropped. A cheated run is saved but may not
  // be kept as the best.
  if (!replay.frames.empty() && save_)
    save_(encodeReplay(replay), replay.header.score, !replay.header.cheated);
}

}  // namespace korv
