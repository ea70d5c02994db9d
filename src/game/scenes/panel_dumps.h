// The title panels' parts of the runner's dump, each written beside its panel.
#pragma once
#include <nlohmann/json.hpp>

namespace korv {

class BootScene;

/// Position and fade of the open panel's container.
nlohmann::json panelSlideJson(const BootScene& boot);
/// The options panel's focus and texts; null while it is not open.
nlohmann::json optionsPanelJson(const BootScene& boot);
/// The reading panel's section, focus, body and enemy; null while it is not open.
nlohmann::json readPanelJson(const BootScene& boot);
/// The consent panel's focus and whether PLAY takes a press; null while it is not open.
nlohmann::json consentPanelJson(const BootScene& boot);

}  // namespace korv
