// What the simulator writes: the CSV of runs, the summary and the survival curve.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/bots/bot_run.h"

namespace korv {

class FontLibrary;

std::string csvHeader();
std::string csvRow(const RunResult& r);
/// Parses a row csvRow made; nullopt for anything else.
std::optional<RunResult> parseCsvRow(const std::string& line);

/// Median, quartiles, survival per level, causes of death and kills, as text.
std::string summarize(const std::vector<RunResult>& runs);
/// The fraction of runs still going over run time, drawn by our renderer; false on failure.
bool writeSurvivalPlot(const std::vector<RunResult>& runs, FontLibrary& fonts,
                       const std::filesystem::path& path);

/// Seconds between the survival plot's grid lines: whole levels (`levelS` long), 1, 2 or 5
/// times a power of ten of them, so that at most `maxLines` fit in `spanS`.
double survivalGridStep(double spanS, double levelS, int maxLines = 10);

/// The q-quantile (0..1) with linear interpolation; 0 for no values.
double quantile(std::vector<double> values, double q);

}  // namespace korv
