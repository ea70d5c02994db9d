// HostServices: what the game may ask of the machine besides the engine — the key-value
// store, HTTPS posts, the modal prompt, identity, the shell's restart and self-update. The game
// reaches the platform only through this record.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace korv {

class KeyValueStore;
class HttpClient;
class PromptDialog;
class StateDump;
class Updater;

struct HostServices {
  KeyValueStore* store = nullptr;  ///< null when no store could be opened
  HttpClient* http = nullptr;
  PromptDialog* prompt = nullptr;
  std::string telemetryEndpoint;  ///< collector URL (https); empty: the built-in one
  std::string platformName;       ///< "Win32", "MacIntel", "Linux x86_64", ...
  bool insideShell = true;        ///< the native program is its own shell
  std::function<std::string()> randomUuid;
  /// Self-update (null: none in this build or run).
  Updater* updater = nullptr;
  /// Starts a new instance with the same arguments, then quits this one.
  std::function<void()> restart;
  /// The runner's state dump, where systems register what they show.
  StateDump* dump = nullptr;
  /// Types one line into the developer console and submits it; returns the reply lines.
  std::function<std::vector<std::string>(const std::string&)> console;
  /// The runner's `test ...` commands: words after "test"; returns an error or "".
  std::function<std::string(const std::vector<std::string>&)> testCommand;
  /// A warning line for the log (stderr).
  std::function<void(const std::string&)> warn;
};

}  // namespace korv
