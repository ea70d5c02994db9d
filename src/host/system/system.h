// Small facts about the machine the game runs on: random install ids, the platform name, the
// per-user data folder and whether we run inside the desktop shell.
#pragma once
#include <filesystem>
#include <string>

namespace korv {

/// A random UUID version 4 in lower-case 8-4-4-4-12 form, drawn from the system's secure source.
std::string randomUuidV4();

/// "Win32", "MacIntel", "Linux x86_64" or another "Linux <machine>" text; the override wins.
std::string platformName();

/// Replaces what platformName() reports (the --platform test option); empty restores the real one.
void setPlatformNameOverride(std::string name);

/// Always true natively: the game always runs inside its own shell.
bool insideShell();

/// Per-user data folder of the game (XDG data home, %APPDATA% or Application Support, plus
/// "com.quillfern.korvanite"), created when missing. Empty when no home folder can be found.
std::filesystem::path defaultDataDir();

/// The graphics driver's identity on this machine: what decides which renderer SDL gets (the
/// display, the graphics devices and their drivers, the variables that steer GL or Direct3D).
/// Cheap: no driver is loaded. One implementation per operating system.
std::string graphicsDriverIdentity();

/// Lowers this process's scheduling priority (work that must not slow the game down).
void lowerOwnPriority();

/// Ends this process after `seconds`, whatever it is doing then (a helper process stuck in a
/// broken driver must not stay behind).
void limitOwnLife(int seconds);

}  // namespace korv
