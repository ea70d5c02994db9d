// The product's settings, as the window, the data folder, the installer and the updater know
// them.
#pragma once
#include <string_view>

namespace korv::product {

inline constexpr const char* kName = "Korvanite";
/// The running version: "1.1.0", or the one a release build of another version was given.
std::string_view version();
inline constexpr const char* kIdentifier = "com.quillfern.korvanite";
inline constexpr const char* kDescription = "Korvanite arena survival game";
/// The installer kind releases ship as; the updater asks for it.
inline constexpr const char* kInstallerKind = "nsis";

}  // namespace korv::product
