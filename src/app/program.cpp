// Program assembly: fonts, store, audio, game, host services and the state dump.
#include "app/program.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/renderer_choice.h"
#include "app/runner.h"
#include "app/script.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/core/utf8_path.h"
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
#include "host/renderer_memo.h"
#include "host/restart.h"
#include "host/state_dump.h"
#include "host/store/key_value_store.h"
#include "host/system/system.h"
#include "host/update/updater.h"

namespace korv {
namespace {

// The same colour fills the window and the game's background.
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

}  // namespace

void loadFonts(FontLibrary& fonts) {
  // Each face is loaded on its own, so a missing or rejected file costs only that face and a
  // warning.
  for (const FontFile& f : kFonts) {
    auto bytes = loadAsset(f.path);
    if (!bytes || !fonts.addFont(f.family, f.weight, std::move(*bytes)))
      std::cerr << "warning: font " << f.path << " is missing\n";
  }
  // The fallback list is set after every face has been tried, naming two of the families listed
  // above.
  fonts.setFallbackFamily("'Exo 2', 'DejaVu Sans'");
}

namespace {

void addCoreDump(StateDump& dump, Game& game, AudioEngine& audio, KeyValueStore* store,
                 PromptDialog& prompt) {
  // The lambda keeps references to the game, audio and prompt, so these must outlive the dump; a
  // null store gives an empty "store" object.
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
    // A closed prompt is written as JSON null rather than left out.
    root["prompt"] = prompt.isOpen() ? nlohmann::json{{"message", prompt.message()},
                                                      {"text", prompt.text()}}
                                     : nlohmann::json(nullptr);
  });
}

/// The build's update settings; headless test runs may name another server and signer.
UpdateSettings updateSettings(const Options& options) {
  UpdateSettings s = defaultUpdateSettings(options.args);
  // A given endpoint replaces the whole endpoint list: a non-empty URL becomes the only server, an
  // empty one leaves none.
  if (options.updateEndpoint) {
    s.endpoints.clear();
    if (!options.updateEndpoint->empty()) s.endpoints.push_back(*options.updateEndpoint);
  }
  if (options.updatePubkey) s.publicKey = *options.updatePubkey;
  return s;
}

std::optional<std::string> readScript(const std::string& path) {
  std::stringstream ss;
  // "-" reads all of stdin and cannot fail here; a file that cannot be opened yields nullopt,
  // which runScriptFile turns into exit code 2.
  if (path == "-") {
    ss << std::cin.rdbuf();
    return ss.str();
  }
  std::ifstream f(pathFromUtf8(path));
  if (!f) return std::nullopt;
  ss << f.rdbuf();
  return ss.str();
}

std::filesystem::path dataDirOf(const Options& options) {
  // Without --data-dir the default data folder is used; a given folder is converted from UTF-8.
  return options.dataDir.empty() ? defaultDataDir() : pathFromUtf8(options.dataDir);
}

}  // namespace

std::unique_ptr<Platform> openPlatform(const Options& options, bool headless,
                                       RendererPlan* planOut) {
  std::filesystem::path dir = dataDirOf(options);
  // The stored setting counts only for a window without --renderer.
  const bool settingMatters = !headless && options.renderer.empty();
  RendererPlan plan = planRenderer(options.renderer,
                                   settingMatters ? storedRenderer(dir) : std::nullopt, dir,
                                   headless);
  // The plan is handed out before the platform is made, so the caller has it even when the window
  // fails.
  if (planOut) *planOut = plan;
  if (headless) return createHeadlessPlatform(options.width, options.height, plan.choice);
  WindowSettings ws;
  ws.renderer = plan.choice;
  ws.width = options.width, ws.height = options.height, ws.background = kBackground;
  ws.title = product::kName;
  ws.appId = product::kIdentifier;
  std::string error;
  std::unique_ptr<Platform> platform = createSdlPlatform(ws, error);
  // Returns null with an explanation on stderr; the caller decides what to do next.
  if (!platform)
    std::cerr << "korvanite: " << error << "\n"
              << "korvanite: a display is needed; without one, run it as "
                 "`xvfb-run -a korvanite` or use `korvanite --headless --script FILE`\n";
  return platform;
}

Program::Program(const Options& options, Platform& platform, bool headless, bool live)
    : platform_(platform), options_(options) {
  // Order matters: the data folder comes before the store, and the audio engine and fonts must
  // exist before the game, which takes them by reference.
  dataDir = dataDirOf(options);
  store = KeyValueStore::open(dataDir);
  audio = headless ? AudioEngine::createHeadless() : AudioEngine::createDevice();
  // Headless output is kept only when a script asks for it (`audio FILE`).
  if (headless) audio->setRecording(false);
  loadFonts(fonts);

  GameConfig config;
  config.backgroundColor = kBackground;
  config.lockstepLoading = headless;
  // Only a live window draws on every tick; headless runs and runs that are not live draw only
  // when asked.
  config.drawEveryTick = !headless && live;
  game = std::make_unique<Game>(config, platform, *audio, fonts, globalRandom());
  // The loader reports false when the asset is missing or the audio cache rejects its bytes.
  game->setAudioLoader([this](const std::string& key, const std::string& path) {
    auto bytes = loadAsset(path);
    return bytes && audio->cache().addFromBytes(key, bytes->data(), bytes->size());
  });

  http = std::make_unique<HttpClient>(HttpClientOptions{.caFile = options.caFile});
  prompt = std::make_unique<PromptDialog>(*game);
  host.store = store.get();
  // The HTTP client is always built and polled, but a run that is not live hands the game no
  // client, so nothing it does reaches the network.
  host.http = live ? http.get() : nullptr;
  host.prompt = prompt.get();
  host.telemetryEndpoint = options.telemetryEndpoint;
  host.platformName = platformName();
  host.insideShell = insideShell();
  host.randomUuid = randomUuidV4;
  host.dump = &dump;
  host.warn = [](const std::string& line) { std::cerr << line << "\n"; };
  // A restart only sets a flag and asks the game to quit; the destructor starts the new process
  // after the teardown.
  host.restart = [this] {
    restartRequested = true;
    game->requestQuit();
  };
  // Post-tick hooks run in the order they are added: HTTP polling, then the updater, then the
  // renderer probe when settleRenderer adds it.
  game->postTick.push_back([this](double) { http->poll(); });
  addCoreDump(dump, *game, *audio, store.get(), *prompt);
  addRendererDump(dump, *game);

  // Once the installer runs the program exits through the normal teardown (store, audio).
  updater = std::make_unique<Updater>(*http, updateSettings(options), [this] { game->requestQuit(); });
  updater->addDump(dump);
  host.updater = live ? updater.get() : nullptr;
  game->postTick.push_back([this](double) { updater->poll(); });

  // The game is launched last, once every host service is filled in.
  launchGame(*game, host);
}

Program::~Program() {
  // The updater, built on the HTTP client, goes first, then the client shuts down; the restart is
  // spawned last, and the members are destroyed after this body.
  updater.reset();
  http->shutdown();
  if (restartRequested && !spawnSelf(options_.args)) std::cerr << "korvanite: restart failed\n";
}

int Program::runScriptFile(const std::string& path) {
  auto text = readScript(path);
  if (!text) {
    std::cerr << "korvanite: cannot read script " << path << "\n";
    return 2;
  }
  return runScript(*text);
}

int Program::runScript(const std::string& text, std::ostream& out) {
  // busy reports outstanding HTTP requests or updater work; the console and test command are
  // passed on only when the launched game set them.
  RunnerContext ctx{*game, platform_, *audio, store.get(), *prompt, dump, options_.dtMs, {}, {}, {}};
  ctx.busy = [this] { return http->pending() > 0 || updater->busy(); };
  if (host.console) ctx.console = host.console;
  if (host.testCommand)
    ctx.testCommand = [this](const ScriptCommand& c) { return host.testCommand(c.args); };
  return korv::runScript(text, ctx, out, std::cerr);
}

void Program::runWindow() {
  // runFrame returns false when the window should close.
  while (game->runFrame()) {
  }
}

void Program::settleRenderer(const RendererPlan& plan) {
  // A remembered CPU choice is explained on stderr, naming the device or saying no accelerated
  // renderer was found.
  if (plan.remembered && plan.choice == RendererChoice::Cpu)
    std::cerr << "korvanite: drawing on the CPU (no graphics hardware: "
              << (plan.device.empty() ? "no accelerated renderer" : plan.device) << ")\n";
  // The memo said GPU (Auto), yet the window got no GPU: it is rewritten as no GPU, so the next
  // start plans the CPU.
  if (plan.remembered && plan.choice == RendererChoice::Auto && !platform_.gpu())
    writeRendererMemo(dataDir, plan.identity, {false, "not on graphics hardware in the window"});
  // The probe runs only when nothing was known for this driver.
  if (!plan.probe) return;
  game->postTick.push_back([this](double) {
    // The first frame is drawn after the first tick: the probe starts once it is out.
    if (!rendererProbe_ && game->frameCount() == 2) {
      rendererProbe_ = RendererProbeProcess::start(dataDir);
      if (!rendererProbe_) std::cerr << "korvanite: cannot start the renderer probe\n";
    }
    // Polled on every tick so the child's end is noticed.
    if (rendererProbe_) rendererProbe_->poll();
  });
}

bool Program::rendererProbeRunning() {
  // Running while a probe exists and its poll does not yet report it done.
  return rendererProbe_ && !rendererProbe_->poll();
}

void Program::startScene(const std::string& key) {
  // Applying the pending start-up scene first lets stopAll stop it too, so only `key` runs.
  game->scenes().applyPending();  // a scene asked for at start-up counts as running
  game->scenes().stopAll();
  game->scenes().start(key);
}

}  // namespace korv
