// The console's cheat commands and their texts.
#pragma once
#include <optional>
#include <string_view>

#include "game/console/commands.h"

namespace korv {

inline constexpr std::string_view COW_LINES[] = {
    "There is no cow level.", "There is still no cow level.", "Seriously. No cow level.", "..."};

inline constexpr std::string_view COW_ART[] = {
    R"(        \   ^__^)",         R"(         \  (oo)\_______)", R"(            (__)\       )\/\)",
    R"(               ||----w |)", R"(               ||     ||)",
};

/// Registers the cheats (god ... bfg9000) in their order.
void addCheatCommands(CommandTable& table);

/// A typed number read the way the browser's Number() does: trimmed, empty is 0, decimal with
/// an exponent, 0x/0o/0b integers, Infinity; none for anything else.
std::optional<double> parseNumber(std::string_view text);

}  // namespace korv
