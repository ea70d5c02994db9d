// The reading panel's texts: how to play, how the game is made, its author, two wellbeing
// notes, the quotations and the bestiary's blurbs. Lines are joined with newlines.
#include "game/scenes/read_texts.h"

namespace korv {

// Each field of READ_TEXTS is one string: adjacent literals join at compile time, so the
// string_view fields point at static storage that lasts for the whole program. C++20 designated
// initializers must follow the declared field order of ReadTexts (game, code, author, spoons,
// life), so reordering that struct means reordering this list. The controls, timings and score
// step in .game (7s shield, every 5,000 score, 90s wall) are typed text only. Nothing here reads
// them from the balance constants, so any balance change has to be copied here by hand.
const ReadTexts READ_TEXTS{
    .game =
        "MOVE — WASD / left stick\n"
        "AIM + FIRE — arrows / right stick\n"
        "SHIELD — auto-charges with all 3 cores; deploys for 7s when full\n"
        "WALL — Space / Y  (every 5,000 score; lasts 90s)\n"
        "REPAIR — Shift / L2 / R2\n"
        "PAUSE — Esc / Start\n"
        "MUTE — M    FULLSCREEN — F\n"
        "\n"
        "Grab cores. Stack charge. White shield = invulnerable ramming.\n"
        "Fly over yellow ZIPPER hexes for a stacking speed boost.\n"
        "Open ENEMY for the bestiary.",
    .code =
        "Built with C++20, SDL2, FreeType, HarfBuzz, libpng, SQLite, libcurl, libsodium, "
        "Brotli, libzip, mpg123 and nlohmann/json.\n"
        "\n"
        "Open Source — read it, fork it, learn from it.\n"
        "Modular src/ layout — scenes, play systems,\n"
        "pure utils, and balance constants.\n"
        "\n"
        "Open the console with ` for cheats,\n"
        "volume, mute, and version.\n"
        "\n"
        "Hex arena. Graphics-first. No asset bloat.",
    .author =
        "Made by Quillfern\n"
        "in one evening.\n"
        "\n"
        "Thank you — truly — for spending time here.\n"
        "If this landed for you, there is more at\n"
        "quillfern.com\n"
        "\n"
        "Come say hello sometime.",
    .spoons =
        "Spoon theory, by Christine Miserandino.\n"
        "\n"
        "Imagine you wake up with a limited handful\n"
        "of spoons — each one a unit of energy.\n"
        "\n"
        "Getting dressed. A conversation. Errands.\n"
        "A hard day. Each costs spoons. When they\n"
        "are gone, they are gone — rest is how you\n"
        "earn a few back.\n"
        "\n"
        "Some people start with fewer spoons.\n"
        "That is not laziness. It is capacity.\n"
        "\n"
        "Spend them kindly — on yourself too.",
    .life =
        "If you are having a hard time:\n"
        "\n"
        "• You are allowed to rest. Rest is not quitting.\n"
        "• Tell one person you trust how you feel.\n"
        "• Drink water. Eat something. Step outside.\n"
        "• One small next step beats a perfect plan.\n"
        "• Feeling broken does not mean you are broken.\n"
        "\n"
        "If you may hurt yourself, please reach out now —\n"
        "local emergency services, or someone nearby.\n"
        "Find a helpline wherever you are:\n"
        "findahelpline.com\n"
        "befrienders.org\n"
        "\n"
        "You matter. Stay.",
};

// The array size must match the extern declaration of 8 in the header. Each entry joins two or
// three literals: the quotation's lines, then a line with "— " and its source. The curly quotes,
// apostrophes and dash are multi-byte UTF-8, so byte lengths here are larger than the visible
// character counts.
const std::array<std::string_view, 8> QUOTES{
    "“The best way out is always through.”\n"
    "— Robert Frost, A Servant to Servants",
    "“Fall seven times, stand up eight.”\n"
    "— Japanese proverb",
    "“A journey of a thousand miles\n"
    "begins with a single step.”\n"
    "— Laozi, Tao Te Ching",
    "“Hope is the thing with feathers\n"
    "that perches in the soul.”\n"
    "— Emily Dickinson",
    "“The mind is its own place, and in itself\n"
    "can make a Heav’n of Hell, a Hell of Heav’n.”\n"
    "— John Milton, Paradise Lost",
    "“Well done is better than well said.”\n"
    "— Benjamin Franklin, Poor Richard’s Almanack",
    "“The unexamined life is not worth living.”\n"
    "— Socrates, in Plato’s Apology",
    "“Not all those who wander are lost.”\n"
    "— J. R. R. Tolkien, The Fellowship of the Ring",
};

// Entry i describes ENEMY_ORDER[i] and carries the title ENEMY_TITLES[i]: chaser, zigzag, tank,
// dasher, brute. Each entry is a description, a blank line, then a stats line with HP, speed and
// the first level it appears. Those stats are plain text and are not read from the game's balance
// data. The fixed size of 5 ties this array to ENEMY_ORDER, ENEMY_TITLES and the extern
// declaration, so a new enemy means growing all four together.
const std::array<std::string_view, 5> ENEMY_BLURBS{
    "Common hunter. Homes in on you in a\n"
    "straight line.\n"
    "\n"
    "HP 1 · Speedy · From the start",
    "Sinuous flanker. Weaves side to side\n"
    "while closing distance.\n"
    "\n"
    "HP 2 · Faster · From the start",
    "Spinning brick. Slow, thick, and hungry\n"
    "for shots.\n"
    "\n"
    "HP 9 · Slow · From the start",
    "Lunges in short bursts. Keep moving or\n"
    "get clipped.\n"
    "\n"
    "HP 2 · Burst speed · Level 6+",
    "Dense hex slab. Takes a magazine and\n"
    "keeps coming.\n"
    "\n"
    "HP 16 · Very slow · Level 6+",
};

}  // namespace korv
