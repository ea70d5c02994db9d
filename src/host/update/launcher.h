// What installing asks of the operating system: a private folder for the installer and
// starting the installer. Windows and the other systems each have their own file.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace korv {

/// Creates a new folder under `root` that only this user can enter; empty on failure, with
/// `error` set.
std::filesystem::path makePrivateDir(const std::filesystem::path& root, std::string& error);

/// Starts `command` (program first) through the shell's "open" verb in a normal window.
/// "" when it started (the caller then exits), else why not.
std::string launchInstaller(const std::vector<std::string>& command);

}  // namespace korv
