// SceneManager: owns the scenes by key, keeps the running ones in draw order (bottom first)
// and applies start/stop/restart requests at the start of the next step, as frameworks do,
// so a scene never disappears under its own running update.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace korv {

class RenderQueue;

class SceneManager {
 public:
  explicit SceneManager(Game& game);
  ~SceneManager();

  /// Adds a scene without starting it (unless `start`).
  Scene* add(std::unique_ptr<Scene> scene, bool start = false);
  Scene* get(const std::string& key);
  bool isActive(const std::string& key) const;
  /// Running scenes' keys, bottom to top.
  std::vector<std::string> activeKeys() const;

  // Requests, applied at the start of the next step (or now with `applyNow`).
  void start(const std::string& key, Scene* caller = nullptr);
  void restart(const std::string& key);
  void run(const std::string& key);
  void stop(const std::string& key);
  /// Stops every scene, loading ones included.
  void stopAll();
  void bringToTop(const std::string& key);
  /// Keeps that scene above every scene started after it (an overlay such as a console).
  void keepOnTop(const std::string& key) { topKey_ = key; }

  /// Applies pending requests, then updates every running scene, bottom to top.
  void step(double timeMs, double deltaMs);
  /// Frees the objects the running scenes destroyed.
  void sweep();
  void applyPending();
  /// Draws running and loading scenes, bottom first, under the device transform.
  void render(RenderQueue& queue, const Affine& device);
  /// Fires as a scene's create is about to run (a run's start, for replays).
  Signal<Scene&> creating;

  /// Running scenes, top first (for input dispatch).
  std::vector<Scene*> runningTopFirst();

 private:
  enum class State { Stopped, Loading, Running };
  struct Entry {
    std::unique_ptr<Scene> scene;
    State state = State::Stopped;
  };
  void doStart(Entry& e);
  void doStop(Entry& e);
  void finishCreate(Entry& e);
  Entry* find(const std::string& key);

  Game& game_;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> order_;  ///< running or loading, bottom to top
  std::vector<std::function<void()>> pending_;
  std::string topKey_;  ///< see keepOnTop
};

}  // namespace korv
