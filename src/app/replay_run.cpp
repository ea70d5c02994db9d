// Playing and verifying replays.
#include "app/replay_run.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/program.h"
#include "engine/display/text_object.h"
#include "engine/input/input_event.h"
#include "engine/replay/replay_platform.h"
#include "engine/scene/scene_manager.h"
#include "game/replay/run_replays.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

constexpr double kSpeeds[] = {1, 2, 4, 8};  // keys 1 to 4

std::string secondsText(double ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f s", ms / 1000);
  return buf;
}

// Differing fields of a checkpoint, comma-separated.
std::string differingFields(const StateHash& now, const std::vector<uint32_t>& recorded) {
  std::string out;
  for (size_t i = 0; i < now.values.size() && i < recorded.size(); ++i)
    if (now.values[i] != recorded[i]) out += (out.empty() ? "" : ", ") + now.names[i];
  return out;
}

// Plays frames into a program whose play scene starts at the next tick.
class Playback {
 public:
  Playback(Program& program, ReplayPlayer& player) : program_(program), player_(player) {
    program.game->scenes().creating.connect([this](Scene& s) {
      if (s.key() != "play" || !armed_) return;
      armed_ = false;
      started_ = true;
      player_.beginRun(*program_.game);
    });
  }
  void begin() {
    program_.startScene("play");
    armed_ = true;
  }
  size_t frame() const { return next_; }
  size_t frames() const { return player_.replay().frames.size(); }
  bool done() const { return next_ >= frames(); }
  double playedMs() const { return playedMs_; }
  const std::string& divergence() const { return divergence_; }

  /// Plays the next frame; false once the run diverged (the first time only).
  bool step() {
    const ReplayFrame& f = player_.replay().frames[next_];
    player_.prepareFrame(next_);
    program_.audio->advance(f.deltaMs);  // headless: sounds end and are freed as in play
    program_.game->tick(f.deltaMs);
    playedMs_ += f.deltaMs;
    ++next_;
    if (!started_) {
      divergence_ = "the run did not start";
      return false;
    }
    if (f.checkpoint.empty() || !divergence_.empty()) return true;
    StateHash now = hashRunState(*program_.game);
    if (now.values == f.checkpoint) {
      lastMatch_ = next_ - 1;
      return true;
    }
    divergence_ = "the replay diverges at frame " + std::to_string(next_ - 1) + " (run time " +
                  secondsText(playedMs_) + "; it matched at frame " +
                  (lastMatch_ ? std::to_string(*lastMatch_) : std::string("0, the start")) +
                  "): " + differingFields(now, f.checkpoint);
    return false;
  }

 private:
  Program& program_;
  ReplayPlayer& player_;
  bool armed_ = false, started_ = false;
  size_t next_ = 0;
  double playedMs_ = 0;
  std::optional<size_t> lastMatch_;
  std::string divergence_;
};

// Plays the whole replay headless. Verifying stops at the first divergence (exit 3); plain
// playback reports it and plays on to the end, then gives the score the replay reached.
int playHeadless(Program& program, ReplayPlayer& player, bool verifying) {
  Playback playback(program, player);
  playback.begin();
  size_t checkpoints = 0;
  long long score = 0;
  while (!playback.done()) {
    checkpoints += !player.replay().frames[playback.frame()].checkpoint.empty();
    if (!playback.step()) {
      std::cerr << "korvanite: " << playback.divergence() << "\n";
      if (verifying) return 3;
    }
    if (const PlayScene* play = activePlayScene()) score = play->score;
  }
  if (verifying)
    std::cout << "replay verified: " << playback.frames() << " frames, " << checkpoints
              << " state checks, run time " << secondsText(playback.playedMs()) << ", score "
              << player.replay().header.score << "\n";
  else
    std::cout << "replay played: " << playback.frames() << " frames, run time "
              << secondsText(playback.playedMs()) << ", score " << score << "\n";
  return 0;
}

// Real-window events: Space pauses, Right steps one frame, 1-4 set the speed.
struct Controls {
  bool quit = false, paused = false, stepOnce = false;
  double speed = 1;

  void poll(Platform& window) {
    std::vector<InputEvent> events;
    PlatformEvents pe;
    window.pollEvents(events, pe);
    quit |= pe.quit;
    for (const InputEvent& e : events) {
      if (e.type != InputEvent::Type::Key || !e.key.isDown() || e.key.repeat) continue;
      const std::string& c = e.key.code;
      if (c == "Space") paused = !paused;
      if (c == "ArrowRight") paused = true, stepOnce = true;
      if (c.size() == 6 && c.rfind("Digit", 0) == 0 && c[5] >= '1' && c[5] <= '4')
        speed = kSpeeds[c[5] - '1'];
    }
  }
};

Text* addStatusLabel(Program& program) {
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = 600;
  s.fontSize = 18;
  s.color = 0x9FE8FF;
  s.shadow = {0, 2, 0x001018, 1, 3, false, true};
  Text* label = program.game->overlay().create<Text>(program.fonts, 16.f, 12.f, "REPLAY", s);
  label->setDepth(30);
  return label;
}

void updateLabel(Text& label, const Playback& playback, const Controls& c, double totalMs) {
  std::string state = playback.done() ? "END" : c.paused ? "PAUSED" : "PLAYING";
  char speed[16];
  std::snprintf(speed, sizeof speed, "%gx", c.speed);
  std::string text = "REPLAY  " + state + "  " + speed + "  " + secondsText(playback.playedMs()) +
                     " / " + secondsText(totalMs);
  if (!playback.divergence().empty()) text += "  DIVERGED";
  if (label.text() != text) label.setText(text);
}

void showInWindow(Program& program, ReplayPlayer& player, Platform& window) {
  Playback playback(program, player);
  Game& game = *program.game;
  double totalMs = 0;
  for (const ReplayFrame& f : player.replay().frames) totalMs += f.deltaMs;
  Controls controls;
  Text* label = nullptr;
  bool begun = false;
  double last = window.nowMs(), owed = 0;
  while (!controls.quit && !game.quitRequested()) {
    controls.poll(window);
    const double now = window.nowMs();
    const double real = std::clamp(now - last, 0.0, 250.0);
    last = now;
    if (window.isMinimized()) {
      window.idle(50);
      continue;
    }
    if (!begun) {
      // Sounds load first, as in a normal start; then the run starts from its recorded state.
      game.tick(real);
      if (!game.scenes().isActive("load")) {
        playback.begin();
        label = addStatusLabel(program);
        begun = true;
      }
      continue;
    }
    if (!controls.paused) owed += real * controls.speed;
    while (!playback.done() && (controls.stepOnce || (!controls.paused &&
                                owed >= player.replay().frames[playback.frame()].deltaMs))) {
      if (!controls.stepOnce) owed -= player.replay().frames[playback.frame()].deltaMs;
      controls.stepOnce = false;
      if (!playback.step()) std::cerr << "korvanite: " << playback.divergence() << "\n";
    }
    if (playback.done()) owed = 0;
    updateLabel(*label, playback, controls, totalMs);
    game.render();
  }
}

}  // namespace

int runReplay(const Options& options) {
  std::string error;
  std::optional<Replay> replay = readReplayFile(options.replay, error);
  if (replay) error = checkReplayCompatible(replay->header);
  if (!error.empty()) {
    std::cerr << "korvanite: cannot play " << options.replay << ": " << error << "\n";
    return 2;
  }
  Options o = options;
  o.width = replay->header.view.width, o.height = replay->header.view.height;
  std::unique_ptr<Platform> window = openPlatform(o, o.headless);
  if (!window) return 101;
  ReplayPlayer player(*window, *replay);
  Program program(o, player, o.headless, false);
  if (o.headless) return playHeadless(program, player, o.verify);
  showInWindow(program, player, *window);
  return 0;
}

}  // namespace korv
