// The product's settings, as the window, the data folder, the installer and the updater know
// them.
#pragma once

namespace korv::product {

inline constexpr const char* kName = "Korvanite";
#ifdef KORV_VERSION
inline constexpr const char* kVersion = KORV_VERSION;  // a release build of another version
#else
inline constexpr const char* kVersion = "1.1.0";
#endif
inline constexpr const char* kIdentifier = "com.quillfern.korvanite";
inline constexpr const char* kDescription = "Korvanite arena survival game";
/// The installer kind releases ship as; the updater asks for it.
inline constexpr const char* kInstallerKind = "nsis";

}  // namespace korv::product
