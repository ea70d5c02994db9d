// Program assembly and the two ways to run it.
#include "app/app.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/runner.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/input/input_system.h"
#include "engine/platform/platform.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "game/launch.h"
#include "host/assets/assets.h"
#include "host/host.h"
#include "host/net/http_client.h"
#include "host/product.h"
#include "host/prompt.h"
#include "host/restart.h"
#include "host/state_dump.h"
#include "host/store/key_value_store.h"
#include "host/system/system.h"
#include "host/update/updater.h"

namespace korv {
namespace {

constexpr Rgb kBackground = 0x03050A;

struct FontFile {
  const char* family;
  int weight;
  const char* path;
};
constexpr FontFile kFonts[] = {
    {"Orbitron", 500, "/fonts/Orbitron_500Medium.ttf"},
    {"Orbitron", 700, "/fonts/Orbitron_700Bold.ttf"},
    {"Exo 2", 500, "/fonts/Exo2_500Medium.ttf"},
    {"Exo 2", 600, "/fonts/Exo2_600SemiBold.ttf"},
    {"Exo 2", 700, "/fonts/Exo2_700Bold.ttf"},
    {"DejaVu Sans", 700, "/fonts/DejaVuSans-Bold.ttf"},  // arrows the other faces lack
    {"Share Tech Mono", 400, "/fonts/ShareTechMono_400Regular.ttf"},
};

void loadFonts(FontLibrary& fonts) {
  for (const FontFile& f : kFonts) {
    auto bytes = loadAsset(f.path);
    if (!bytes || !fonts.addFont(f.family, f.weight, std::move(*bytes)))
      std::cerr << "warning: font " << f.path << " is missing\n";
  }
  fonts.setFallbackFamily("'Exo 2', 'DejaVu Sans'");
}

void addCoreDump(StateDump& dump, Game& game, AudioEngine& audio, KeyValueStore* store,
                 PromptDialog& prompt) {
  dump.add([&game, &audio, store, &prompt](nlohmann::json& root) {
    root["scenes"] = game.scenes().activeKeys();
    root["view"] = {{"width", game.scale().width()},
                    {"height", game.scale().height()},
                    {"fullscreen", game.scale().isFullscreen()}};
    root["frame"] = game.frameCount();
    root["timeMs"] = game.timeMs();
    nlohmann::json kv = nlohmann::json::object();
    if (store)
      for (auto& [k, v] : store->all()) kv[k] = v;
    root["store"] = kv;
    nlohmann::json played = nlohmann::json::array();
    for (auto& p : audio.takePlayed()) played.push_back({{"key", p.key}, {"volume", p.volume}});
    root["audio"]["muted"] = audio.muted();
    root["audio"]["played"] = played;
    root["prompt"] = prompt.isOpen() ? nlohmann::json{{"message", prompt.message()},
                                                      {"text", prompt.text()}}
                                     : nlohmann::json(nullptr);
  });
}

/// The build's update settings; headless test runs may name another server and signer.
UpdateSettings updateSettings(const Options& options) {
  UpdateSettings s = defaultUpdateSettings(options.args);
  if (options.updateEndpoint) {
    s.endpoints.clear();
    if (!options.updateEndpoint->empty()) s.endpoints.push_back(*options.updateEndpoint);
  }
  if (options.updatePubkey) s.publicKey = *options.updatePubkey;
  return s;
}

std::optional<std::string> readScript(const std::string& path) {
  std::stringstream ss;
  if (path == "-") {
    ss << std::cin.rdbuf();
    return ss.str();
  }
  std::ifstream f(path);
  if (!f) return std::nullopt;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

int runProgram(const Options& options) {
  if (options.seed) seedGlobalRandom(*options.seed);
  if (!options.platformName.empty()) setPlatformNameOverride(options.platformName);

  std::unique_ptr<Platform> platform;
  if (options.headless) {
    platform = createHeadlessPlatform(options.width, options.height);
  } else {
    WindowSettings ws;
    ws.width = options.width, ws.height = options.height, ws.background = kBackground;
    ws.title = product::kName;
    std::string error;
    platform = createSdlPlatform(ws, error);
    if (!platform) {
      std::cerr << "korvanite: " << error << "\n"
                << "korvanite: a display is needed; without one, run it as "
                   "`xvfb-run -a korvanite` or use `korvanite --headless --script FILE`\n";
      return 101;
    }
  }

  std::filesystem::path dataDir =
      options.dataDir.empty() ? defaultDataDir() : std::filesystem::path(options.dataDir);
  std::unique_ptr<KeyValueStore> store = KeyValueStore::open(dataDir);
  auto audio = options.headless ? AudioEngine::createHeadless() : AudioEngine::createDevice();
  FontLibrary fonts;
  loadFonts(fonts);

  GameConfig config;
  config.backgroundColor = kBackground;
  config.lockstepLoading = options.headless;
  config.drawEveryTick = !options.headless;
  Game game(config, *platform, *audio, fonts, globalRandom());
  game.setAudioLoader([&audio](const std::string& key, const std::string& path) {
    auto bytes = loadAsset(path);
    return bytes && audio->cache().addFromBytes(key, bytes->data(), bytes->size());
  });

  HttpClient http(HttpClientOptions{.caFile = options.caFile});
  PromptDialog prompt(game);
  StateDump dump;
  bool restartRequested = false;
  HostServices host;
  host.store = store.get();
  host.http = &http;
  host.prompt = &prompt;
  host.telemetryEndpoint = options.telemetryEndpoint;
  host.platformName = platformName();
  host.insideShell = insideShell();
  host.randomUuid = randomUuidV4;
  host.dump = &dump;
  host.warn = [](const std::string& line) { std::cerr << line << "\n"; };
  host.restart = [&] {
    restartRequested = true;
    game.requestQuit();
  };
  game.postTick.push_back([&http](double) { http.poll(); });
  addCoreDump(dump, game, *audio, store.get(), prompt);

  // Once the installer runs the program exits through the normal teardown (store, audio).
  Updater updater(http, updateSettings(options), [&game] { game.requestQuit(); });
  updater.addDump(dump);
  host.updater = &updater;
  game.postTick.push_back([&updater](double) { updater.poll(); });

  launchGame(game, host);

  int code = 0;
  if (options.headless) {
    if (options.script.empty()) {
      std::cerr << "korvanite: --headless needs --script FILE (or - for stdin)\n";
      return 2;
    }
    auto text = readScript(options.script);
    if (!text) {
      std::cerr << "korvanite: cannot read script " << options.script << "\n";
      return 2;
    }
    RunnerContext ctx{game, *platform, *audio, store.get(), prompt, dump, options.dtMs, {}, {}, {}};
    ctx.busy = [&] { return http.pending() > 0 || updater.busy(); };
    if (host.console) ctx.console = host.console;
    if (host.testCommand)
      ctx.testCommand = [&host](const ScriptCommand& c) { return host.testCommand(c.args); };
    code = runScript(*text, ctx, std::cout, std::cerr);
  } else {
    while (game.runFrame()) {
    }
  }
  http.shutdown();
  if (restartRequested && !spawnSelf(options.args))
    std::cerr << "korvanite: restart failed\n";
  return code;
}

}  // namespace korv
