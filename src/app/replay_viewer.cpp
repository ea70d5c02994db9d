// The replay viewer: its keys, its two text lines and the results screen at the end.
#include "app/replay_viewer.h"

#include <cstdio>

#include "app/program.h"
#include "engine/display/text_object.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "game/balance/balance.h"
#include "game/scenes/globals.h"
#include "game/scenes/play_scene.h"

namespace korv {
namespace {

// Indexed by the digit minus '1': Digit3 gives index 2, which is 4x.
constexpr double kSpeeds[] = {1, 2, 4, 8};  // keys 1 to 4
constexpr float kMargin = 16;               // px from the view's left edge
constexpr float kBandInset = 4;             // px from the top and bottom edges

constexpr const char* kPlayingHelp = "SPACE PAUSE    RIGHT STEP    1-4 SPEED    ESC LEAVE";
constexpr const char* kResultsHelp = "AGAIN WATCHES IT AGAIN    QUIT OR ESC LEAVES";
constexpr const char* kEndHelp = "ESC LEAVES";

// Both lines sit in the bands outside the arena's frame, clear of its lines.
Text* addLine(Program& program) {
  TextStyle s;
  s.fontFamily = "'Exo 2', sans-serif";
  s.fontWeight = 600;
  s.fontSize = 14;
  s.color = 0x9FE8FF;
  s.shadow = {0, 2, 0x001018, 1, 3, false, true};
  Text* t = program.game->overlay().create<Text>(program.fonts, kMargin, kBandInset, "", s);
  t->setDepth(30);
  return t;
}

}  // namespace

ReplayViewer::ReplayViewer(Program& program, ReplayPlayer& player, Platform& window)
    : program_(program), player_(player), window_(window), playback_(program, player) {
  // The sum of every frame's recorded delta; the label shows it as the total time.
  for (const ReplayFrame& f : player.replay().frames) totalMs_ += f.deltaMs;
  // Past the end only the results screen can start a scene: QUIT the title, AGAIN the run.
  program.game->scenes().creating.connect([this](Scene& s) {
    if (!begun_ || !playback_.done()) return;
    if (s.key() == "boot") leaving_ = true;
    if (s.key() == "play") again_ = true;
  });
}

// Escape always quits. Before the run begins and after it ends, every other event goes to rest;
// during playback, events that are not the viewer's keys are dropped.
void ReplayViewer::poll(std::vector<InputEvent>& rest, PlatformEvents& pe) {
  std::vector<InputEvent> events;
  window_.pollEvents(events, pe);
  quit_ |= pe.quit;
  const bool playing = begun_ && !playback_.done();
  for (const InputEvent& e : events) {
    const bool press = e.type == InputEvent::Type::Key && e.key.isDown() && !e.key.repeat;
    const std::string& c = e.key.code;
    if (press && c == "Escape") {
      quit_ = true;
    } else if (!playing) {
      rest.push_back(e);
    } else if (press && c == "Space") {
      paused_ = !paused_;
    } else if (press && c == "ArrowRight") {
      // Pauses and asks for exactly one frame; advance plays it without taking its time from
      // owed_.
      paused_ = stepOnce_ = true;
    } else if (press && c.size() == 6 && c.rfind("Digit", 0) == 0 && c[5] >= '1' && c[5] <= '4') {
      speed_ = kSpeeds[c[5] - '1'];
    }
  }
}

bool ReplayViewer::onResults() const {
  const PlayScene* play = activePlayScene();
  return play && play->gameOver;
}

void ReplayViewer::advance(double realMs) {
  const auto& frames = player_.replay().frames;
  // Real time is scaled into owed_: 16 ms at 4x owes 64 ms, which plays three frames of 16.7 ms
  // (50 ms) and leaves 14 ms for the next pass.
  if (!paused_) owed_ += realMs * speed_;
  while (!playback_.done() &&
         (stepOnce_ || (!paused_ && owed_ >= frames[playback_.frame()].deltaMs))) {
    if (!stepOnce_) owed_ -= frames[playback_.frame()].deltaMs;
    stepOnce_ = false;
    if (!playback_.step()) std::fprintf(stderr, "korvanite: %s\n", playback_.divergence().c_str());
  }
  // Leftover time is dropped at the end, so a restart through AGAIN starts owing nothing.
  if (playback_.done()) owed_ = 0;
}

bool ReplayViewer::frame(double realMs) {
  Game& game = *program_.game;
  std::vector<InputEvent> rest;
  PlatformEvents pe;
  poll(rest, pe);
  if (quit_ || game.quitRequested()) return false;
  // Until begun the game ticks live, so the load scene runs; playback begins on the first pass
  // where it is no longer active.
  if (!begun_) {
    // Sounds load first, as in a normal start; then the run starts from its recorded state.
    game.tick(realMs);
    if (game.scenes().isActive("load")) return true;
    playback_.begin();
    label_ = addLine(program_);
    help_ = addLine(program_);
    begun_ = true;
  } else if (!playback_.done()) {
    advance(realMs);
  } else if (onResults()) {
    player_.feedLive(rest, pe);
    game.tick(realMs);
    if (leaving_ || game.quitRequested()) return false;
    if (again_) {
      again_ = false;
      paused_ = false;
      // Restarts from the first frame, unpaused and at the chosen speed.
      playback_.begin();
    }
  }
  updateTexts();
  game.render();
  return true;
}

void ReplayViewer::updateTexts() {
  const bool done = playback_.done();
  char speed[16];
  std::snprintf(speed, sizeof speed, "%gx", speed_);
  std::string text = std::string("REPLAY  ") +
                     (done      ? "END"
                      : paused_ ? "PAUSED"
                                : "PLAYING") +
                     "  " + speed + "  " + secondsText(playback_.playedMs()) + " / " +
                     secondsText(totalMs_);
  if (player_.replay().header.cheated) text += "  CHEATS";
  if (!playback_.divergence().empty()) text += "  DIVERGED";
  // The text is set only when it changed.
  if (label_->text() != text) label_->setText(text);
  const char* help = !done ? kPlayingHelp : onResults() ? kResultsHelp : kEndHelp;
  if (help_->text() != help) help_->setText(help);
  // Repositioned on every pass so the help line follows the view's bottom edge after a resize.
  help_->setOrigin(0, 1);
  help_->setPosition(kMargin, float(program_.game->scale().height()) - kBandInset);
}

}  // namespace korv
