// Scene: one screen of the game (loading, title, play, ...). One object per key lives for the
// whole program and is reused by every start; each start clears its display list, tweens,
// timers, physics bodies and listeners, then runs preload, loads, and runs create.
#pragma once
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/display/container.h"

namespace korv {

class Game;
class SceneManager;
class TweenManager;
class Clock;
class Camera;
class ArcadeWorld;
class Loader;
class Graphics;
class Text;
struct TextStyle;

/// What a scene uses to drive the scene manager; the calling scene is implicit.
class ScenePlugin {
 public:
  explicit ScenePlugin(class Scene& owner) : owner_(owner) {}
  /// Stops this scene and starts `key` (at the next step).
  void start(const std::string& key);
  /// Shuts this scene down and starts it again.
  void restart();
  /// Starts `key` alongside this scene (no-op when already running).
  void run(const std::string& key);
  /// Stops `key` (this scene when empty).
  void stop(const std::string& key = "");
  void bringToTop(const std::string& key = "");
  Scene* getScene(const std::string& key);
  bool isActive(const std::string& key);

 private:
  Scene& owner_;
};

class Scene {
 public:
  explicit Scene(std::string key);
  virtual ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& key() const { return key_; }

  virtual void preload() {}
  virtual void create() {}
  virtual void update(double timeMs, double deltaMs) {}

  // Systems, valid once the scene is added to a game.
  Game& game() { return *game_; }
  ScenePlugin scene{*this};
  DisplayList& children() { return children_; }
  TweenManager& tweens() { return *tweens_; }
  Clock& time() { return *clock_; }
  Camera& camera() { return *camera_; }
  ArcadeWorld& physics() { return *physics_; }
  Loader& load() { return *loader_; }

  // Factories: objects belong to the scene's display list.
  template <class T, class... Args>
  T* add(Args&&... args) {
    return children_.create<T>(std::forward<Args>(args)...);
  }
  Graphics* addGraphics();
  Text* addText(float x, float y, std::string text, const TextStyle& style);

  /// Listeners that are dropped when the scene shuts down.
  Connections& listeners() { return listeners_; }
  /// Fires when the scene stops or restarts, before its objects are cleared.
  Signal<> shutdownSignal;

 private:
  friend class SceneManager;
  std::string key_;
  Game* game_ = nullptr;
  DisplayList children_;
  std::unique_ptr<TweenManager> tweens_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Camera> camera_;
  std::unique_ptr<ArcadeWorld> physics_;
  std::unique_ptr<Loader> loader_;
  Connections listeners_;
};

}  // namespace korv
