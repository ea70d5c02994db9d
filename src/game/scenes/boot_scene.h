// BootScene: the title screen. The game's name over a drifting hex field, the input status,
// the OPTIONS / START / READ hexes, fullscreen, version and credits, and the machinery of the
// panels that slide in over it. Starts a run in `play`.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/scene/tween.h"
#include "game/balance/balance.h"
#include "game/balance/palette.h"
#include "game/utils/input.h"

namespace korv {

class Circle;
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

/// The options panel's rows, top to bottom.
inline constexpr std::array<std::string_view, 4> OPTIONS_ITEMS{"volume", "callsign", "fullscreen",
                                                               "back"};

/// The options panel's volume slider.
struct OptionsTable {
  float trackW = 220, trackH = 10;  ///< px
  float knobRadius = 8;             ///< px
  double keyStep = 0.05;            ///< of full volume, per press
  double stickStep = 0.02;          ///< of full volume, per frame at full stick
};
inline constexpr OptionsTable OPTIONS_TABLE{};

/// The modal prompt's message for the callsign, shared by both panels that ask for it.
inline constexpr const char* CALLSIGN_PROMPT = "Callsign (telemetry)";

/// One frame's menu steps.
struct BootSteps {
  bool up = false, down = false, left = false, right = false;  ///< keys or pad
  bool keyLeft = false, keyRight = false;                      ///< A/left, D/right keys only
};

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
  /// The open panel's input, each frame.
  void updatePanelInput();
  /// Lays the open panel out again.
  void layoutPanel();
  /// This frame's menu steps from the keys and the pad (latches updated).
  BootSteps readBootSteps();
  /// ENTER or SPACE just pressed, or A pressed now and not last frame (latch updated).
  bool readPanelConfirm();
  /// The open panel's focused item, or "" with none.
  std::string_view panelFocusId() const;
  /// Panel pointer presses count only while the panel is not closing and the console is shut.
  bool panelTakesPointer() const;
  /// Asks for the callsign with the current one as default; `then` runs after an answer.
  void askCallsign(std::function<void()> then);

  // ---- options panel (scenes/options_panel.cpp) ---------------------------------------------
  void openOptionsPanel();
  void layoutOptionsPanel();
  void syncOptVolumeUi();
  void syncOptCallsignUi();
  void syncOptFocusUi();
  /// Volume from a pointer's view x over the track, wherever the track is drawn.
  void applyOptVolumeFromPointer(float pointerX);
  void setOptVolume(double value);
  void promptOptCallsign();
  void updateOptionsInput(const BootSteps& steps);

  // ---- reading panel (scenes/read_panel.cpp) -------------------------------------------------
  void openReadPanel();
  /// Centre of button `index` of the zig-zag column.
  Vec2 readBtnPos(int index, float left, float top) const;
  EnemyKind currentEnemyType() const;
  std::string readBodyText(std::string_view section) const;
  void syncReadEnemyTitle();
  void showReadSection(std::string_view section);
  void activateReadSection(std::string_view section);
  void cycleReadEnemy(int step);
  void layoutReadPanel();
  void redrawReadEnemyPreview();
  void syncReadFocusUi();
  void updateReadInput(const BootSteps& steps);

  // ---- telemetry consent panel (scenes/consent_panel.cpp) ------------------------------------
  void openTelemetryConsentPanel();
  void promptTelemetryCallsign();
  void syncTelemetryConsentUi();
  void layoutTelemetryConsentPanel();
  void dismissTelemetryConsent();
  void updateConsentInput(const BootSteps& steps);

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

  // Options panel.
  struct OptionsObjects {
    Text *title, *volLabel, *volPct, *callsignLabel, *callsignValue, *fsBtn, *backBtn;
    Rectangle *volTrackBg, *volFill, *volHit, *callsignHit, *fsHit, *backHit;
    Circle* volKnob;
    Graphics* focusGfx;
  };
  std::optional<OptionsObjects> _opt;
  int _optFocus = 0;  ///< index into OPTIONS_ITEMS
  bool _volDragging = false;
  float _volTrackLeft = 0, _volTrackY = 0;  ///< px, the track's left end and centre line

  // Reading panel.
  struct ReadObjects {
    Graphics *hexGfx, *enemyGfx, *focusGfx;
    Text *enemyTitle, *body, *backBtn;
    std::vector<Text*> sectionBtns;
    std::vector<Rectangle*> sectionHits;
    Rectangle* backHit;
  };
  std::optional<ReadObjects> _read;
  int _readFocus = 0;  ///< index into READ_ITEMS
  std::string _readSection = "game";
  int _quoteIndex = 0, _enemyIndex = 0;
  std::vector<Vec2> _readPositions;  ///< button centres by item
  Vec2 _readEnemyPos;                ///< preview centre

  // Telemetry consent panel.
  struct ConsentObjects {
    Rectangle *dim, *nameHit, *okHit;
    Text *title, *body, *nameBtn, *okBtn;
    Graphics* focusGfx;
  };
  std::optional<ConsentObjects> _telemetry;
  int _telemetryFocus = 0;  ///< 0 NAME, 1 PLAY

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

/// Sets a text's colour only when it changes (a new colour lays the text out again).
void recolor(Text* text, Rgb color);

/// The title scene while it runs; otherwise null.
BootScene* activeBootScene();
/// Registers the title's part of the runner's dump.
void addBootDump(class StateDump& dump);
/// Runs one title "test" command (args[0] is its name); "" on success, else the error.
std::string runBootTestCommand(BootScene& boot, const std::vector<std::string>& args);

}  // namespace korv
