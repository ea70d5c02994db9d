// Script execution for the headless runner.
#include "app/runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/flash_meter.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/utf8_path.h"
#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/render/png.h"
#include "engine/scene/game.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/scene_manager.h"
#include "host/prompt.h"
#include "host/store/key_value_store.h"
#include "host/system/process_memory.h"

namespace korv {
namespace {

// Every pad command uses this id, so at most one virtual pad exists at a time.
constexpr int kPadId = 1000;  // the runner's one virtual pad

// The DOM `key` text a US layout gives for a code, enough for scripted typing.
std::string keyTextForCode(const std::string& code) {
  // "KeyA" becomes 'A' plus the ASCII case offset, "a", so letters are typed in lower case;
  // "Digit7" gives "7".
  if (code.size() == 4 && code.rfind("Key", 0) == 0) return std::string(1, char(code[3] + 32));
  if (code.size() == 6 && code.rfind("Digit", 0) == 0) return code.substr(5);
  if (code == "Space") return " ";
  if (code == "Backquote") return "`";
  if (code == "Minus") return "-";
  if (code == "Equal") return "=";
  // The left and right variants ("ShiftLeft", "ShiftRight") give the same key text.
  if (code.rfind("Shift", 0) == 0) return "Shift";
  if (code.rfind("Control", 0) == 0) return "Control";
  if (code.rfind("Alt", 0) == 0) return "Alt";
  return code;  // Enter, Escape, ArrowUp, Tab, Backspace, F1 ... are their own names
}

/// Wall time the frames took: totals for the run, the longest and mean since the last take().
class FrameMeter {
 public:
  // frames_ and gameMs_ are run totals; the window figures cover only the frames since the last
  // take().
  void add(std::chrono::steady_clock::duration took, double gameMs) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    ++frames_;
    gameMs_ += gameMs;
    ++windowFrames_;
    windowMs_ += ms;
    longestMs_ = std::max(longestMs_, ms);
  }
  nlohmann::json take() {
    nlohmann::json j = {{"frames", frames_},
                        {"gameMs", gameMs_},
                        {"windowFrames", windowFrames_},
                        {"longestFrameMs", longestMs_},
                        {"meanFrameMs", windowFrames_ ? windowMs_ / windowFrames_ : 0.0}};
    // Resets only the window figures; the run totals keep growing.
    windowFrames_ = 0;
    windowMs_ = longestMs_ = 0;
    return j;
  }

 private:
  long long frames_ = 0, windowFrames_ = 0;
  double gameMs_ = 0, windowMs_ = 0, longestMs_ = 0;
};

class Runner {
 public:
  Runner(RunnerContext& ctx, std::ostream& out, std::ostream& err)
      : ctx_(ctx), out_(out), err_(err) {}

  std::string run(const ScriptCommand& c);

 private:
  // Each frame moves audio and game on by the same fixed dtMs. The meter times only those two
  // calls; rendering happens only while flash is measuring and is left out of the frame time.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ctx_.audio.advance(ctx_.dtMs);
      ctx_.game.tick(ctx_.dtMs);
      meter_.add(std::chrono::steady_clock::now() - start, ctx_.dtMs);
      if (flash_) {
        ctx_.game.render();
        flash_->add(ctx_.game.frame(), ctx_.game.timeMs());
      }
    }
  }
  void inject(const InputEvent& e) { ctx_.platform.inject(e); }
  float num(const std::string& s) { return std::stof(s); }
  std::string pad(const ScriptCommand& c);
  std::string settle(const ScriptCommand& c);
  std::string dump(const ScriptCommand& c);
  std::string stats();
  std::string flash(const ScriptCommand& c);

  RunnerContext& ctx_;
  FrameMeter meter_;
  std::ostream& out_;
  std::ostream& err_;
  bool padConnected_ = false;
  std::optional<FlashMeter> flash_;
};

std::string Runner::pad(const ScriptCommand& c) {
  if (c.name == "pad connect") {
    if (padConnected_) return "a pad is already connected";
    // With no argument the pad has 4 axes.
    int axes = c.args.empty() ? 4 : std::stoi(c.args[0]);
    inject(InputEvent::padConnected(kPadId, "Runner Pad", axes));
    padConnected_ = true;
    return "";
  }
  // The other pad commands need a connected pad; the final else handles "pad axis", the only other
  // pad name the script table holds.
  if (!padConnected_) return "no pad connected";
  if (c.name == "pad disconnect") {
    inject(InputEvent::padDisconnected(kPadId));
    padConnected_ = false;
  } else if (c.name == "pad button") {
    inject(InputEvent::padButton(kPadId, std::stoi(c.args[0]), num(c.args[1])));
  } else {
    inject(InputEvent::padAxis(kPadId, std::stoi(c.args[0]), num(c.args[1])));
  }
  return "";
}

// Background work runs in real time, so frames follow the wall clock until it is done.
std::string Runner::settle(const ScriptCommand& c) {
  using Clock = std::chrono::steady_clock;
  // 10000 ms when no limit is given.
  const auto limit = std::chrono::milliseconds(c.args.empty() ? 10000 : std::stoi(c.args[0]));
  const auto end = Clock::now() + limit;
  auto next = Clock::now();
  // Without a busy callback settle returns at once.
  while (ctx_.busy && ctx_.busy()) {
    if (Clock::now() >= end) return "still busy after " + std::to_string(limit.count()) + " ms";
    // The deadline moves by dtMs a pass (16.667 ms gives 16666 µs), pacing frames to the wall
    // clock; when a frame runs late, sleep_until returns at once and the frames catch up.
    next += std::chrono::microseconds(static_cast<int64_t>(ctx_.dtMs * 1000));
    std::this_thread::sleep_until(next);
    frames(1);
  }
  return "";
}

std::string Runner::dump(const ScriptCommand& c) {
  std::string text = ctx_.dump.build().dump(2);
  if (c.args.empty()) {
    out_ << text << "\n";
    out_.flush();
    return "";
  }
  // With a path the dump goes to that file instead, and the stream state after the write decides
  // the error.
  std::ofstream f(pathFromUtf8(c.args[0]));
  f << text << "\n";
  return f ? "" : "cannot write " + c.args[0];
}

// One JSON line: run totals, resident and heap memory, and the frame times since the last
// `stats`.
std::string Runner::stats() {
  // take() resets the window figures, so each stats line covers the frames since the previous one.
  nlohmann::json j = meter_.take();
  j["rssKb"] = residentMemoryKb();
  j["heapKb"] = heapInUseKb();
  out_ << j.dump() << "\n";
  out_.flush();
  return "";
}

nlohmann::json flashJson(const FlashFigures& f) {
  return {{"transitions", f.transitions},
          {"atMs", f.atMs},
          {"largestShare", f.largest},
          {"largestAtMs", f.largestAtMs}};
}

// `flash start` draws and measures every frame from now on; `flash stop` prints the figures
// as one JSON line.
std::string Runner::flash(const ScriptCommand& c) {
  if (c.name == "flash start") {
    if (flash_) return "already measuring";
    // The current frame is measured at once, so measuring starts from the state at the moment of
    // the command.
    flash_.emplace();
    ctx_.game.render();
    flash_->add(ctx_.game.frame(), ctx_.game.timeMs());
    return "";
  }
  // Every flash command other than start reaches this point; the script table has only "flash
  // stop".
  if (!flash_) return "not measuring";
  const FlashReport& r = flash_->report();
  nlohmann::json j = {{"frames", r.frames},
                      {"general", flashJson(r.general)},
                      {"red", flashJson(r.red)},
                      {"breaksRule", r.breaksRule()}};
  out_ << j.dump() << "\n";
  out_.flush();
  // Measuring ends after the report, so a later "flash start" is accepted again.
  flash_.reset();
  return "";
}

std::string Runner::run(const ScriptCommand& c) {
  const std::string& n = c.name;
  if (n == "frames") {
    frames(std::stoi(c.args[0]));
  } else if (n == "ms") {
    // Rounds up to whole frames: 20 ms at 16.667 is 1.2, giving 2 frames. The small epsilon keeps
    // a result a hair over a whole number, such as 3.0000000001, at 3.
    frames(static_cast<int>(std::ceil(std::stod(c.args[0]) / ctx_.dtMs - 1e-9)));
  } else if (n == "key down" || n == "key up" || n == "key press") {
    const std::string& code = c.args[0];
    // key press sends down, one frame, then up, so the game sees the key held for exactly one
    // frame; key down and key up send only their own half.
    if (n != "key up") inject(InputEvent::keyDown(code, keyTextForCode(code)));
    if (n == "key press") frames(1);
    if (n != "key down") inject(InputEvent::keyUp(code, keyTextForCode(code)));
  } else if (n == "text") {
    inject(InputEvent::textInput(c.rest));
  } else if (n.rfind("pointer", 0) == 0) {
    using T = InputEvent::Type;
    // Any other pointer name is pointer up, the third of the three in the table.
    T t = n == "pointer move"   ? T::PointerMove
          : n == "pointer down" ? T::PointerDown
                                : T::PointerUp;
    inject(InputEvent::pointerEvent(t, num(c.args[0]), num(c.args[1])));
  } else if (n.rfind("pad ", 0) == 0) {
    return pad(c);
  } else if (n == "focus lost") {
    inject(InputEvent::focusLost());
  } else if (n == "resize") {
    ctx_.platform.resize(std::stoi(c.args[0]), std::stoi(c.args[1]));
  } else if (n == "fullscreen") {
    ctx_.game.scale().toggleFullscreen();
  } else if (n == "prompt answer" || n == "prompt cancel") {
    if (!ctx_.prompt.isOpen()) return "no prompt is open";
    if (n == "prompt answer")
      ctx_.prompt.answer(c.rest);
    else
      ctx_.prompt.cancel();
  } else if (n == "store set" || n == "store clear") {
    if (!ctx_.store) return "no store";
    bool ok = n == "store clear"
                  ? ctx_.store->clear()
                  : ctx_.store->set(c.args[0],
                                    c.rest.substr(std::min(c.rest.size(), c.args[0].size() + 1)));
    if (!ok) return "store write failed";
  } else if (n == "scene start") {
    if (!ctx_.game.scenes().get(c.args[0])) return "no scene '" + c.args[0] + "'";
    ctx_.game.scenes().applyPending();  // a scene asked for at start-up counts as running
    // Every scene is stopped before the named one starts, so only it runs.
    ctx_.game.scenes().stopAll();
    ctx_.game.scenes().start(c.args[0]);
  } else if (n == "console") {
    if (!ctx_.console) return "no console";
    for (const std::string& line : ctx_.console(c.rest)) out_ << line << "\n";
    out_.flush();
  } else if (n == "settle") {
    return settle(c);
  } else if (n == "dump") {
    return dump(c);
  } else if (n == "stats") {
    return stats();
  } else if (n.rfind("flash ", 0) == 0) {
    return flash(c);
  } else if (n == "screenshot") {
    ctx_.game.render();
    if (!writePng(ctx_.game.frame(), c.args[0])) return "cannot write " + c.args[0];
  } else if (n == "audio") {
    // The file holds mixed sound only because runScript turned recording on for scripts that use
    // "audio".
    if (!ctx_.audio.writeWav(c.args[0])) return "cannot write " + c.args[0];
  } else if (n == "test") {
    return ctx_.testCommand ? ctx_.testCommand(c) : "no test commands";
  }
  return "";
}

}  // namespace

int runScript(const std::string& scriptText, RunnerContext& ctx, std::ostream& out,
              std::ostream& err) {
  // The whole script is parsed first; a parse error returns 2 before any command runs.
  std::optional<ScriptError> error;
  auto commands = parseScript(scriptText, error);
  if (error) {
    err << "script line " << error->line << ": " << error->message << "\n";
    return 2;
  }
  // The mixed sound is kept only for a script that saves it: an hour of it is 1.4 GB.
  ctx.audio.setRecording(std::any_of(commands.begin(), commands.end(),
                                     [](const ScriptCommand& c) { return c.name == "audio"; }));
  Runner runner(ctx, out, err);
  for (const auto& c : commands) {
    std::string problem = runner.run(c);
    // The first failing command ends the script with 2; later commands don't run, and earlier ones
    // have already taken effect.
    if (!problem.empty()) {
      err << "script line " << c.line << ": " << c.name << ": " << problem << "\n";
      return 2;
    }
  }
  return 0;
}

}  // namespace korv
