// The game's one look: the shared shape palette COLORS, the fonts, the colour vocabulary of
// texts, the drop-shadow and glow text styles, the version string and the credits block.
#pragma once
#include <optional>
#include <string_view>

#include "engine/core/math.h"
#include "engine/text/text.h"

namespace korv {

class Scene;
class Text;

/// Shape colours (0xRRGGBB); alpha is given where they are drawn.
struct Colors {
  // Backdrop and arena.
  Rgb bg = 0x03050A;
  Rgb arena = 0x0A101C;
  Rgb arenaStroke = 0x243552;
  Rgb arenaGrid = 0x152038;
  Rgb arenaHp2 = 0x1A1008;
  Rgb arenaStrokeHp2 = 0x5A3820;
  Rgb arenaGridHp2 = 0x4A2810;
  Rgb arenaHp1 = 0x1A080A;
  Rgb arenaStrokeHp1 = 0x5A1820;
  Rgb arenaGridHp1 = 0x4A1018;
  Rgb arenaGlow = 0x1A3A55;
  Rgb brand = 0xDEE3E7;

  // Ship.
  Rgb player = 0x7CF5FF;
  Rgb playerGlow = 0x2EC8E8;
  Rgb playerCore = 0xE8FFFF;
  Rgb shipHp2 = 0xFF9A2E;
  Rgb shipHp2Glow = 0xFF6A00;
  Rgb shipHp1 = 0xFF3344;
  Rgb shipHp1Glow = 0xFF1020;
  Rgb shipUltimate = 0xDEE3E7;
  Rgb shipUltimateGlow = 0xB8C0C8;
  Rgb gun = 0x0A0E18;
  Rgb gunEdge = 0x6EC8FF;
  Rgb repair = 0x5CFF9A;
  Rgb repairGlow = 0x2A8A55;

  // Shots: beam, Core (centre dot), Glow (halo, wide trail), Hot (inner streak, gun accent).
  Rgb projectile = 0x3D9DFF;
  Rgb projectileCore = 0xE8F4FF;
  Rgb projectileGlow = 0x1A5CFF;
  Rgb projectileHot = 0x7CF5FF;
  Rgb projectileRate = 0x5CFF9A;
  Rgb projectileRateCore = 0xE8FFF2;
  Rgb projectileRateGlow = 0x1A8A4A;
  Rgb projectileRateHot = 0xB8FFD4;
  Rgb projectileTri = 0xFF3B4A;
  Rgb projectileTriCore = 0xFFE0E4;
  Rgb projectileTriGlow = 0xB01020;
  Rgb projectileTriHot = 0xFF8A94;
  Rgb projectileCombo = 0xFFE14A;
  Rgb projectileComboCore = 0xFFF6C8;
  Rgb projectileComboGlow = 0xB88810;
  Rgb projectileComboHot = 0xFFF0A0;
  Rgb projectileBounce = 0x4A8FFF;
  Rgb projectileBounceCore = 0xDCE9FF;
  Rgb projectileBounceGlow = 0x1A4AAA;
  Rgb projectileBounceHot = 0x9EC2FF;
  Rgb projectileBounceRate = 0x3DFFE0;
  Rgb projectileBounceRateCore = 0xE8FFFB;
  Rgb projectileBounceRateGlow = 0x1A8A7A;
  Rgb projectileBounceRateHot = 0xB0FFF4;
  Rgb projectileBounceTri = 0xC44DFF;
  Rgb projectileBounceTriCore = 0xF0E0FF;
  Rgb projectileBounceTriGlow = 0x6A20A0;
  Rgb projectileBounceTriHot = 0xE0A8FF;
  Rgb projectileUltimate = 0xDEE3E7;
  Rgb projectileUltimateCore = 0xFFFFFF;
  Rgb projectileUltimateGlow = 0x8A9298;
  Rgb projectileUltimateHot = 0xF4F6F8;
  Rgb projectileBfg = 0x44FF44;
  Rgb projectileBfgCore = 0xFFFFFF;
  Rgb projectileBfgGlow = 0x1A991A;
  Rgb projectileBfgHot = 0xCCFFCC;

  // HUD and effects.
  Rgb combo = 0xFFD56A;
  Rgb danger = 0xFF4466;
  Rgb dangerDim = 0x4A1820;
  Rgb siphon = 0x7CF5FF;
  Rgb siphonHot = 0xFF4FD8;
};
inline constexpr Colors COLORS{};

/// CSS font-family lists of the two typefaces.
struct Fonts {
  const char* display = "Orbitron, sans-serif";  ///< titles, big numbers, consent buttons
  const char* ui = "\"Exo 2\", sans-serif";      ///< every other text
};
inline constexpr Fonts FONTS{};

/// Text colours by role.
struct TextColors {
  Rgb title = 0x7CF5FF;       ///< titles and headings, the label style
  Rgb focused = 0xE8F4FF;     ///< focused menu items, values, percentages
  Rgb muted = 0x9EB6CC;       ///< unfocused items, field labels, subtitles
  Rgb hint = 0x6A7F94;        ///< navigation hints, version and credit lines
  Rgb link = 0x8AA0B4;        ///< the credit link line
  Rgb disabled = 0x6A7A8C;    ///< a disabled button
  Rgb body = 0xC5D4E4;        ///< long body text of the reading panels
  Rgb gold = 0xFFD56A;        ///< status messages, score floaters, combo
  Rgb goldShadow = 0x2A1A00;  ///< drop shadow of gold texts
  Rgb positive = 0x5CFF9A;    ///< a positive status
  Rgb blocking = 0xFF4466;    ///< a blocking status, the MUTED label
  Rgb emphasis = 0xFFFFFF;    ///< the most emphasised button
  Rgb titleGlow = 0x2EC8E8;   ///< glow of the game title
  Rgb shadow = 0x03050A;      ///< default drop shadow
};
inline constexpr TextColors TEXT_COLORS{};

/// A glow: shadow offset (0, 0) with a blur, cast by both stroke and fill.
struct GlowStyle {
  Rgb color = 0;
  float blur = 0;  ///< px
};

/// The glows in use, one per heading.
struct GlowHeadings {
  GlowStyle titleScreen{0x2EC8E8, 18};   ///< game title on the title screen
  GlowStyle loadingTitle{0x2EC8E8, 14};  ///< game title on the loading screen
  GlowStyle resultsTitle{0x2EC8E8, 16};  ///< game title on the results screen
  GlowStyle optionsTitle{0x7CF5FF, 12};  ///< options panel title
  GlowStyle pauseTitle{0x7CF5FF, 14};    ///< pause title
  GlowStyle resultsAgain{0xFFFFFF, 8};   ///< the results screen's AGAIN
};
inline constexpr GlowHeadings GLOW_HEADINGS{};


struct Credits {
  std::string_view developedBy = "Developed by Quillfern";
  std::string_view url = "quillfern.com";
};
inline constexpr Credits CREDITS{};

/// Parses "#rgb" or "#rrggbb" (the '#' optional); 0 for anything else.
Rgb cssColor(std::string_view css);

/// Drop shadow 0 px across, 2 px down, blur 3, cast by the fill only. Returns the text.
Text& applyTextShadow(Text& text, Rgb color = TEXT_COLORS.shadow);
Text* applyTextShadow(Text* text, Rgb color = TEXT_COLORS.shadow);
/// The same shadow on a style, for texts not yet created.
TextStyle withTextShadow(TextStyle style, Rgb color = TEXT_COLORS.shadow);

/// A glow in place of the drop shadow. Returns the text.
Text& applyTextGlow(Text& text, const GlowStyle& glow);

/// A plain text look: family list, size (px), colour and letter spacing (px).
TextStyle makeTextStyle(const char* font, float size, Rgb color, float letterSpacing = 0);

/// The label look: UI font, 26 px, weight 600, title colour, letter spacing 3.
TextStyle makeLabelTextStyle();
inline const TextStyle LABEL_TEXT_STYLE = makeLabelTextStyle();

/// Sets the label look over the text's own style (its alignment and wrapping stay), then
/// the default drop shadow. Returns the text.
Text& applyLabelStyle(Text& text);

/// The three credit lines; the scene owns them.
struct CreditsBlock {
  Text* versionText = nullptr;
  Text* creditBy = nullptr;
  Text* creditUrl = nullptr;
};

struct CreditsOptions {
  float depth = 2;
  std::optional<float> scrollFactor;  ///< set on all three when given (results screen: 0)
};

/// Creates the version, developer and link lines, anchored at their bottom-left corner.
CreditsBlock createCredits(Scene& scene, const CreditsOptions& options = {});
/// Stacks the lines at the bottom-left: link lowest, version on top.
void layoutCredits(const CreditsBlock& credits, float height, float left = 24, float bottom = 24);

}  // namespace korv
