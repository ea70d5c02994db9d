// Scene lifecycle: start (shutdown, preload, load, create), stop, order and stepping.
#include "engine/scene/scene_manager.h"

#include <algorithm>

#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/loader.h"
#include "engine/scene/scale_manager.h"
#include "engine/scene/tween.h"

namespace korv {

SceneManager::SceneManager(Game& game) : game_(game) {}
SceneManager::~SceneManager() = default;

Scene* SceneManager::add(std::unique_ptr<Scene> scene, bool start) {
  std::string key = scene->key();
  scene->game_ = &game_;
  // Each scene gets its own loader, built from the game's audio loader and lockstep setting at the
  // moment it is added.
  scene->loader_ = std::make_unique<Loader>(game_.audioLoader());
  scene->loader_->setLockstep(game_.config().lockstepLoading);
  Entry& e = entries_[key];
  e.scene = std::move(scene);
  if (start) this->start(key);
  return e.scene.get();
}

SceneManager::Entry* SceneManager::find(const std::string& key) {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

Scene* SceneManager::get(const std::string& key) {
  Entry* e = find(key);
  return e ? e->scene.get() : nullptr;
}

bool SceneManager::isActive(const std::string& key) const {
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.state == State::Running;
}

std::vector<std::string> SceneManager::activeKeys() const {
  std::vector<std::string> out;
  for (auto& k : order_)
    if (isActive(k)) out.push_back(k);
  return out;
}

void SceneManager::start(const std::string& key, Scene* caller) {
  // No caller, or a caller starting itself, leaves callerKey empty. Then only the target is
  // stopped and started again.
  std::string callerKey = caller && caller->key() != key ? caller->key() : "";
  pending_.push_back([this, key, callerKey] {
    // Keys are looked up when the request runs, not when it is made; an unknown key does nothing.
    if (!callerKey.empty())
      if (Entry* c = find(callerKey)) doStop(*c);
    if (Entry* e = find(key)) doStart(*e);
  });
}

void SceneManager::restart(const std::string& key) {
  pending_.push_back([this, key] {
    if (Entry* e = find(key)) doStart(*e);
  });
}

void SceneManager::run(const std::string& key) {
  pending_.push_back([this, key] {
    Entry* e = find(key);
    // Only a stopped scene starts, so a scene that is loading or running is left as it is.
    if (e && e->state == State::Stopped) doStart(*e);
  });
}

void SceneManager::stop(const std::string& key) {
  pending_.push_back([this, key] {
    if (Entry* e = find(key)) doStop(*e);
  });
}

void SceneManager::stopAll() {
  pending_.push_back([this] {
    // Iterates a copy, because doStop erases each key from order_.
    for (std::string key : std::vector<std::string>(order_))
      if (Entry* e = find(key)) doStop(*e);
  });
}

void SceneManager::bringToTop(const std::string& key) {
  pending_.push_back([this, key] {
    // Scenes that are not running or loading are absent from order_ and are ignored. topKey_ is
    // not consulted here.
    auto it = std::find(order_.begin(), order_.end(), key);
    if (it == order_.end()) return;
    order_.erase(it);
    order_.push_back(key);
  });
}

void SceneManager::doStop(Entry& e) {
  if (e.state == State::Stopped) return;
  Scene& s = *e.scene;
  // The signal fires while objects, tweens and listeners still exist, so handlers can still use
  // them.
  s.shutdownSignal.emit();
  s.listeners_.reset();
  s.tweens_->killAll();
  s.clock_->clear();
  s.physics_->clear();
  s.loader_->reset();
  s.children_.clear();
  e.state = State::Stopped;
  // After this the scene is neither drawn nor stepped.
  std::erase(order_, s.key());
}

void SceneManager::doStart(Entry& e) {
  // Stopping first makes start and restart identical and resets every subsystem before preload.
  doStop(e);
  Scene& s = *e.scene;
  *s.camera_ = Camera();
  s.camera_->setSize(game_.scale().width(), game_.scale().height());
  s.physics_->resume();
  s.clock_->setPaused(false);
  order_.push_back(s.key());
  auto top = std::find(order_.begin(), order_.end(), topKey_);
  // The new key was appended, then the keep-on-top scene is rotated past it. With order [A, C],
  // topKey C and B starting, [A, C, B] becomes [A, B, C].
  if (top != order_.end() && s.key() != topKey_) std::rotate(top, top + 1, order_.end());
  e.state = State::Loading;
  s.preload();
  s.loader_->start();
  // With nothing queued, this poll fires complete at once and create runs in the same call.
  // Otherwise step() polls once per frame.
  if (!s.loader_->isLoading() || s.loader_->queued() == 0) {
    s.loader_->poll();
    finishCreate(e);
  }
}

void SceneManager::finishCreate(Entry& e) {
  e.state = State::Running;
  // The signal fires before create(), so listeners see the scene before it builds its objects.
  creating.emit(*e.scene);
  e.scene->create();
}

void SceneManager::applyPending() {
  while (!pending_.empty()) {
    // Requests made while a batch runs, such as a create() starting another scene, land in the
    // emptied pending_. The loop applies them before the step goes on.
    auto batch = std::move(pending_);
    pending_.clear();
    for (auto& fn : batch) fn();
  }
}

void SceneManager::step(double timeMs, double deltaMs) {
  applyPending();
  // Copy: updates may request scene changes (applied next step).
  for (std::string key : std::vector<std::string>(order_)) {
    Entry* e = find(key);
    if (!e) continue;
    if (e->state == State::Loading) {
      // A scene whose loading ends runs create() here but gets its first update only on the next
      // step.
      if (!e->scene->loader_->poll()) finishCreate(*e);
      continue;
    }
    if (e->state != State::Running) continue;
    Scene& s = *e->scene;
    // Per scene: timers, then tweens, then physics, then the scene's own update, then the camera.
    s.clock_->update(deltaMs);
    s.tweens_->update(deltaMs);
    s.physics_->step(deltaMs);
    s.update(timeMs, deltaMs);
    s.camera_->update(deltaMs, game_.random());
  }
}

std::vector<Scene*> SceneManager::runningTopFirst() {
  std::vector<Scene*> out;
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if (isActive(*it)) out.push_back(get(*it));
  return out;
}

void SceneManager::sweep() {
  for (auto& key : order_) {
    Entry* e = find(key);
    // Loading scenes are swept too, since they may already hold objects added in preload.
    if (e && e->state != State::Stopped) e->scene->children_.sweep();
  }
}

void SceneManager::render(RenderQueue& queue, const Affine& device) {
  for (auto& key : order_) {
    Entry* e = find(key);
    if (!e || e->state == State::Stopped) continue;  // a loading scene shows its progress
    Scene& s = *e->scene;
    for (GameObject* obj : s.children_.sorted()) {
      // Hidden, inactive or fully transparent objects are skipped, children included.
      if (!obj->visible || !obj->active || obj->alpha <= 0) continue;
      Affine view = s.camera_->viewTransform(obj->scrollFactorX, obj->scrollFactorY);
      // Device, then the camera view scaled by the object's scroll factors, then the object's own
      // transform. A scroll factor of 0 keeps the object fixed to the screen.
      obj->render(queue, device * view * obj->localTransform(), 1.0f);
    }
  }
}

}  // namespace korv
