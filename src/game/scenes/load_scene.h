// LoadScene: loads every sound, then hands over to the boot scene.
#pragma once
#include "engine/scene/scene.h"

namespace korv {

class LoadScene : public Scene {
 public:
  LoadScene() : Scene("load") {}
  void preload() override;
  void create() override;
};

/// BootScene: the title screen's place. Until the title menu exists it starts a run at once.
class BootScene : public Scene {
 public:
  BootScene() : Scene("boot") {}
  void create() override;
};

}  // namespace korv
