// BootScene: the title screen. The game's name over a drifting hex field, the input status,
// the OPTIONS / START / READ hexes, fullscreen, version and credits, and the machinery of the
// panels that slide in over it. Starts a run in `play`.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/scene/tween.h"
#include "game/balance/palette.h"
#include "game/utils/input.h"

namespace korv {

class Container;
class Rectangle;

/// Vertical layout: offsets from the view's centre with no panel open, from the top with one.
struct BootLayout {
  float titleY = -118, subY = -54, statusY = 48, hintY = 248;  ///< px from the centre
  float titleTopY = 48, subTopY = 92;                          ///< px from the top
};
inline constexpr BootLayout BOOT_LAYOUT{};

/// The menu hexes and the panel transitions.
struct BootMenuTable {
  float hexRadius = 78;       ///< px
  float sideDx = 117;         ///< px, 1.5 * radius: side hexes from START
  float sideDy = 67.55f;      ///< px, sqrt(3)/2 * radius
  float targetSize = 156;     ///< px, square pointer target of a hex
  float ringRadius = 84;      ///< px, focus ring round a hex
  double openMs = 420;        ///< panel slide-in
  double chromeFadeMs = 273;  ///< menu fades out while a panel opens (0.65 * openMs)
  double closeMs = 300;       ///< panel slide-out
  float slideFrac = 0.55f;    ///< panels slide from/to this fraction of the view width
  double capPollMs = 400;     ///< input-status poll
  double pulseMs = 700;       ///< START pulse, each way
};
inline constexpr BootMenuTable BOOT_MENU_TABLE{};

/// Focus indexes of the menu.
inline constexpr std::array<std::string_view, 3> BOOT_MENU{"options", "start", "read"};

/// Item reached from an item by a direction.
struct BootNavRow {
  std::string_view from, left, right, up, down;
};
inline constexpr std::array<BootNavRow, 3> BOOT_NAV{{
    {"start", "options", "read", "start", "options"},
    {"options", "read", "start", "start", "options"},
    {"read", "start", "options", "start", "read"},
}};

inline constexpr const char* INPUT_HINT_TEXT =
    "You can play with a keyboard (WASD+Arrows),\n"
    "but a dual-axis gamepad is the best way to play.\n"
    "\n"
    "If you have a gamepad connected,\n"
    "press any button to activate it.";
inline constexpr const char* LOCKED_TEXT =
    "LOCKED\nConnect a dual-axis gamepad or keyboard to play.";
inline constexpr const char* GAMEPAD_READY_TEXT = "GAMEPAD READY";

/// The title's keys.
struct BootKeys {
  KeyBinding up, down, left, right;                      ///< W, S, A, D
  KeyBinding upArrow, downArrow, leftArrow, rightArrow;  ///< arrow keys
  KeyBinding confirm, space, mute, fullscreen, back;     ///< Enter, Space, M, F, Esc
};

class BootScene : public Scene {
 public:
  BootScene() : Scene("boot") {}
  void create() override;
  void update(double timeMs, double deltaMs) override;

  // ---- layout and background (scenes/boot_scene.cpp) -------------------------------------
  /// Centre of the START hex.
  Vec2 menuAnchor(float width, float height) const;
  void layoutMenuHexes(float width, float height);
  void layoutBoot(float width, float height);
  /// Lays out again now, next tick and after 50 ms: the view settles late.
  void reflowBootForFullscreen();
  void rebuildBootHexLayer(float width, float height);
  void drawBootBase(float width, float height);
  void drawBootFx(float width, float height, double timeMs);
  void scrollBootHex(double timeMs);
  float titleHomeY(float height) const;
  float subHomeY(float height) const;

  // ---- menu (scenes/boot_menu.cpp) ---------------------------------------------------------
  /// Probes the input devices: status line, START shown or locked.
  void refreshInputStatus();
  void setBootFocusId(std::string_view id);
  /// "left", "right", "up" or "down", through BOOT_NAV; START is skipped while locked.
  void moveBootFocus(std::string_view direction);
  void syncBootFocusUi();
  void activateBootFocus();
  void startGame();
  void toggleBootFullscreen();
  void syncFullscreenLabel();
  /// Asks telemetry for the `game_start` event on the next tick.
  void scheduleGameStartOnMenu();
  void updateBootMenuInput();
  /// The focused item's id.
  std::string_view focusId() const { return BOOT_MENU[bootFocus]; }
  /// True while the developer console is open: menu input is ignored then.
  bool consoleBlocksMenu() const;

  // ---- panels (scenes/boot_panels.cpp) ------------------------------------------------------
  /// Makes the container of a panel sliding in from `side` ("left" or "right") and moves
  /// the title up and the menu out.
  Container* beginPanelTransition(std::string_view side);
  /// Slides the open panel out and brings the menu back.
  void closePanel();
  /// The same end state at once.
  void clearPanel();
  void destroyPanelNodes();
  void killPanelTweens();
  std::vector<GameObject*> menuChromeTargets();
  void setMenuChromeInteractive(bool on);
  float panelSlideFromX(std::string_view side);
  void updatePanelInput();
  /// An empty panel for `id` ("options" or "read") until its own contents exist.
  void openPlaceholderPanel(std::string_view id);
  void layoutPanel();

  // Fields, reset by create.
  bool _started = false;
  double _bootTime = 0;  ///< ms the scene has run; drives the animations
  InputCaps _caps;
  int bootFocus = 1;  ///< index into BOOT_MENU
  int _menuPadYLatch = 0, _bootPadXLatch = 0;
  bool _menuConfirmLatch = true;   ///< A was down last frame; a held A waits for a release
  bool _bootConfirmArmed = false;  ///< set by a frame with no confirm input held
  std::string _panel;              ///< "", "options", "read" or "telemetry"
  bool _panelClosing = false;
  Container* _panelRoot = nullptr;
  std::vector<GameObject*> _panelNodes;    ///< destroyed when the panel goes
  Connections _panelListeners;             ///< a panel's own input listeners
  double _capPollMs = 0;                   ///< ms since the last input-status poll
  float _bootHexDx = 60, _bootHexDy = 70;  ///< px, cell spacing of the hex layer
  /// Test set-ups: replaces the device probe when set.
  std::optional<InputCaps> capsOverride;

  Graphics* bgGfx = nullptr;          ///< depth 0
  Graphics* hexGfx = nullptr;         ///< depth 0.5, moved to drift
  Graphics* bootFxGfx = nullptr;      ///< depth 1, the pulsing outlines
  Graphics* menuHexGfx = nullptr;     ///< depth 1.4
  Graphics* bootFocusRing = nullptr;  ///< depth 1.5
  Text* title = nullptr;
  Text* sub = nullptr;
  Text* statusText = nullptr;
  Text* hint = nullptr;  ///< "START" in the START hex
  Text* optionsLabel = nullptr;
  Text* readLabel = nullptr;
  Text* navHint = nullptr;
  Text* fsBtn = nullptr;
  Rectangle* hintHit = nullptr;
  Rectangle* optionsHit = nullptr;
  Rectangle* readHit = nullptr;
  Rectangle* fsHit = nullptr;
  CreditsBlock credits;
  TweenId hintTween = 0;  ///< the START pulse, 0 while held
  std::vector<TweenId> _panelTweens;
  BootKeys bootKeys;
  bool _panelBackLatch = true;  ///< B was down last frame (panels)
  /// The empty panel's objects, inside _panelRoot.
  struct PlaceholderPanel {
    Graphics* box = nullptr;
    Text* heading = nullptr;
    Text* back = nullptr;
  } _placeholder;

 private:
  /// Title and sub home at scale 1, the menu shown and pressable.
  void restoreMenuChrome();
  void createTexts(float width, float height);
  void wireInput();
  /// Runs or holds the START pulse.
  void setStartPulse(bool running);
  bool startPulseWanted() const;
  Rectangle* addTarget(float w, float h, std::string_view id);
};

/// The title scene while it runs; otherwise null.
BootScene* activeBootScene();
/// Registers the title's part of the runner's dump.
void addBootDump(class StateDump& dump);
/// Runs one title "test" command (args[0] is its name); "" on success, else the error.
std::string runBootTestCommand(BootScene& boot, const std::vector<std::string>& args);

}  // namespace korv
