// Texture registry and baking of vector graphics into textures.
#include "engine/scene/textures.h"

#include "engine/display/graphics.h"
#include "engine/render/render_queue.h"

namespace korv {

std::shared_ptr<const Texture> TextureManager::get(const std::string& key) const {
  auto it = textures_.find(key);
  return it == textures_.end() ? nullptr : it->second;
}

void TextureManager::add(const std::string& key, std::shared_ptr<const Texture> texture) {
  textures_[key] = std::move(texture);
}

std::shared_ptr<const Texture> TextureManager::generate(const std::string& key, Graphics& g,
                                                        int w, int h, float resolution) {
  auto tex = std::make_shared<Texture>();
  tex->resolution = resolution;
  int pw = std::max(1, static_cast<int>(w * resolution + 0.5f));
  int ph = std::max(1, static_cast<int>(h * resolution + 0.5f));
  RenderQueue queue;
  queue.begin(pw, ph, 0);
  g.render(queue, Affine::scale(resolution, resolution), 1.0f);
  queue.flush(tex->image);
  // The queue clears to an opaque colour; a texture starts transparent.
  add(key, tex);
  return tex;
}

}  // namespace korv
