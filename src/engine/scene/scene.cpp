// Scene construction and the scene plugin's requests.
#include "engine/scene/scene.h"

#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "engine/physics/arcade.h"
#include "engine/scene/camera.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/loader.h"
#include "engine/scene/tween.h"

namespace korv {

Scene::Scene(std::string key)
    : key_(std::move(key)),
      tweens_(std::make_unique<TweenManager>()),
      clock_(std::make_unique<Clock>()),
      camera_(std::make_unique<Camera>()),
      physics_(std::make_unique<ArcadeWorld>()) {
  // When the display list frees an object, its tweens are marked dead and its physics bodies
  // removed, so neither touches freed memory afterwards.
  children_.setFreeHook([this](GameObject* obj) {
    tweens_->killTweensOf(obj);
    physics_->destroyBodiesOf(obj);
  });
}

Scene::~Scene() = default;

Graphics* Scene::addGraphics() { return add<Graphics>(); }

Text* Scene::addText(float x, float y, std::string text, const TextStyle& style) {
  // Needs game(), which is only valid after SceneManager::add has set the scene's game.
  return add<Text>(game().fonts(), x, y, std::move(text), style);
}

// Passing the owner makes the manager stop this scene when the request is applied. Passing this
// scene's own key leaves it to a single restart.
void ScenePlugin::start(const std::string& key) { owner_.game().scenes().start(key, &owner_); }
void ScenePlugin::restart() { owner_.game().scenes().restart(owner_.key()); }
void ScenePlugin::run(const std::string& key) { owner_.game().scenes().run(key); }
void ScenePlugin::stop(const std::string& key) {
  // An empty key means the calling scene itself; bringToTop below follows the same rule.
  owner_.game().scenes().stop(key.empty() ? owner_.key() : key);
}
void ScenePlugin::bringToTop(const std::string& key) {
  owner_.game().scenes().bringToTop(key.empty() ? owner_.key() : key);
}
Scene* ScenePlugin::getScene(const std::string& key) { return owner_.game().scenes().get(key); }
bool ScenePlugin::isActive(const std::string& key) {
  return owner_.game().scenes().isActive(key);
}

}  // namespace korv
