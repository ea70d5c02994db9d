// Program: the engine, host services and game built on a platform from the options — shared by
// the window, the headless runner, replays and the simulator.
#pragma once
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "app/renderer_choice.h"
#include "engine/audio/audio_engine.h"
#include "engine/scene/game.h"
#include "engine/text/font_library.h"
#include "host/host.h"
#include "host/net/http_client.h"
#include "host/prompt.h"
#include "host/state_dump.h"
#include "host/store/key_value_store.h"

namespace korv {

class Platform;
class RendererProbeProcess;
class Updater;

class Program {
 public:
  /// Builds everything on `platform` and launches the game (its first scene is pending).
  /// A run that is not live (a replay, a simulation) draws only when asked and never
  /// reaches the network, so replayed runs send no telemetry.
  Program(const Options& options, Platform& platform, bool headless, bool live = true);
  ~Program();

  /// The headless runner on a script file ("-" for stdin); returns its exit code.
  int runScriptFile(const std::string& path);
  /// The headless runner's commands on this program (benchmarks drive the window with them).
  int runScript(const std::string& text, std::ostream& out = std::cout);
  /// The window's frame loop until it closes.
  void runWindow();
  /// Like the runner's `scene start`: every scene stops and `key` starts at the next tick.
  void startScene(const std::string& key);
  /// Acts on how the window's drawing path was chosen: a remembered GPU that the window did
  /// not get is remembered as none; with nothing known the driver is probed in a child
  /// process once the first frame is out, for the next start.
  void settleRenderer(const RendererPlan& plan);
  /// True while that probe runs (benchmarks wait for it outside their timing).
  bool rendererProbeRunning();

  std::filesystem::path dataDir;
  std::unique_ptr<KeyValueStore> store;
  std::unique_ptr<AudioEngine> audio;
  FontLibrary fonts;
  std::unique_ptr<Game> game;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<PromptDialog> prompt;
  std::unique_ptr<Updater> updater;
  StateDump dump;
  HostServices host;
  bool restartRequested = false;

 private:
  Platform& platform_;
  const Options& options_;
  std::unique_ptr<RendererProbeProcess> rendererProbe_;
};

/// The game's fonts from the embedded assets; a missing one is a warning.
void loadFonts(FontLibrary& fonts);

/// Opens the window (or the headless platform); on failure says why and returns null.
/// `plan` gets how the drawing path was chosen (for Program::settleRenderer).
std::unique_ptr<Platform> openPlatform(const Options& options, bool headless,
                                       RendererPlan* plan = nullptr);

}  // namespace korv
