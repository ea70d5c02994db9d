// TextureManager: named textures, including ones baked from a Graphics object.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/display/shapes.h"

namespace korv {

class Graphics;

class TextureManager {
 public:
  bool exists(const std::string& key) const { return textures_.count(key) > 0; }
  std::shared_ptr<const Texture> get(const std::string& key) const;
  void add(const std::string& key, std::shared_ptr<const Texture> texture);
  /// Draws `g` (its own transform ignored) into a w x h texture at `resolution` px per px.
  std::shared_ptr<const Texture> generate(const std::string& key, Graphics& g, int w, int h,
                                          float resolution = 2);
  void remove(const std::string& key) { textures_.erase(key); }

 private:
  std::map<std::string, std::shared_ptr<const Texture>> textures_;
};

}  // namespace korv
