// The reading panel's sections, labels and texts, and the bestiary's order and names.
#pragma once
#include <array>
#include <string_view>

#include "game/balance/balance.h"

namespace korv {

inline constexpr std::array<std::string_view, 7> READ_SECTIONS{"game",   "enemy", "code",  "author",
                                                               "spoons", "life",  "quotes"};
/// The sections, then BACK: the panel's focus order.
inline constexpr std::array<std::string_view, 8> READ_ITEMS{"game",   "enemy", "code",   "author",
                                                            "spoons", "life",  "quotes", "back"};
/// Button labels by READ_ITEMS index.
inline constexpr std::array<std::string_view, 8> READ_LABELS{"GAME",   "ENEMY", "CODE",  "WHO",
                                                             "SPOONS", "LIFE",  "QUOTE", "BACK"};

/// The bestiary's order, and each enemy's title.
inline constexpr std::array<EnemyKind, 5> ENEMY_ORDER{
    EnemyKind::Chaser, EnemyKind::Zigzag, EnemyKind::Tank, EnemyKind::Dasher, EnemyKind::Brute};
inline constexpr std::array<std::string_view, 5> ENEMY_TITLES{"CHASER", "ZIGZAG", "TANK", "DASHER",
                                                              "BRUTE"};

/// The plain sections' texts.
struct ReadTexts {
  std::string_view game, code, author, spoons, life;
};
extern const ReadTexts READ_TEXTS;
/// Eight quotations: the quote in curly quotes, then "— " and its source.
extern const std::array<std::string_view, 8> QUOTES;
/// Bestiary texts by ENEMY_ORDER index.
extern const std::array<std::string_view, 5> ENEMY_BLURBS;

/// The reading panel's layout.
struct ReadTable {
  float btnRadius = 48;      ///< px, section button hex
  float btnDx = 72;          ///< px, 1.5 * radius: the zig-zag's step across
  float btnDy = 41.57f;      ///< px, sqrt(3)/2 * radius: its step down
  float targetSize = 96;     ///< px, square pointer target of a button
  float focusRadius = 54;    ///< px, focus hex round a button
  float maxBodyWidth = 520;  ///< px
  double dashLookMs = 120;   ///< the dasher's preview dash
};
inline constexpr ReadTable READ_TABLE{};

}  // namespace korv
