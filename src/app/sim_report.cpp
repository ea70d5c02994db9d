// The simulator's outputs.
#include "app/sim_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "engine/core/utf8_path.h"
#include "engine/display/graphics.h"
#include "engine/display/text_object.h"
#include "engine/render/png.h"
#include "engine/render/render_queue.h"
#include "game/balance/balance.h"

namespace korv {
namespace {

// Five leading fields, one kill count per enemy kind, then cores, shields, walls and death: 9
// fixed columns plus the kinds.
constexpr size_t kColumns = 9 + kEnemyKindCount;

// Empty fields are kept: "a,,b" gives three fields, and an empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

template <class T>
bool number(const std::string& s, T& out) {
  // The whole field has to be read: "12" passes, while "12 " and an empty field fail.
  std::istringstream in(s);
  in >> out;
  return !in.fail() && in.eof();
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// 0% when the whole is zero, so an empty run list never divides by zero.
std::string percent(double part, double whole) {
  return fixed(whole > 0 ? 100.0 * part / whole : 0, 1) + "%";
}

std::string kindName(size_t k) {
  return std::string(enemyTypeDef(static_cast<EnemyKind>(k)).type);
}

// "1 run, bot kiter", "20 runs, bot stander"
std::string runCount(const std::vector<RunResult>& runs) {
  return std::to_string(runs.size()) + (runs.size() == 1 ? " run" : " runs") +
         (runs.empty() ? "" : ", bot " + runs.front().bot);
}

std::string spread(const std::vector<double>& v, double scale, int digits, const char* unit,
                   const char* most) {
  // The 1.0 quantile is the largest value.
  auto f = [&](double q) { return fixed(quantile(v, q) / scale, digits) + unit; };
  return "median " + f(0.5) + ", quartiles " + f(0.25) + " to " + f(0.75) + ", " + most + " " +
         f(1.0);
}

// The share of runs that reached each level, ten levels a line ("  11-20: 98.0% 97.5% ...").
void reachedLevels(std::ostream& out, const std::vector<RunResult>& runs, int maxLevel) {
  const double n = static_cast<double>(runs.size());
  out << "reached level (share of runs):\n";
  // Ten levels a row, with a shorter last row: a max level of 23 gives 1-10, 11-20 and 21-23.
  for (int first = 1; first <= maxLevel; first += 10) {
    const int last = std::min(maxLevel, first + 9);
    const std::string range =
        std::to_string(first) + (last > first ? "-" + std::to_string(last) : "") + ":";
    // The range is right-aligned in 8 columns: "11-20:" gets 2 spaces.
    out << std::string(8 - std::min<size_t>(range.size(), 7), ' ') << range;
    for (int level = first; level <= last; ++level) {
      // A run counts as reaching every level up to its own, so the shares never rise along a row.
      const auto reached = std::count_if(runs.begin(), runs.end(),
                                         [level](const RunResult& r) { return r.level >= level; });
      const std::string share = percent(static_cast<double>(reached), n);
      // Each share is right-aligned in 7 columns: "98.0%" gets 2 spaces, "100.0%" gets 1.
      out << std::string(7 - std::min<size_t>(share.size(), 6), ' ') << share;  // in columns
    }
    out << "\n";
  }
}

}  // namespace

// Linear interpolation between sorted neighbours: {10,20,30,40} at 0.25 gives pos 0.75 and 17.5.
// The parameter is a copy, so the sort leaves the caller's vector as it was.
double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double pos = std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const size_t i = static_cast<size_t>(pos);
  const double frac = pos - static_cast<double>(i);
  // At the top index there is no next value, so the last one is returned.
  return i + 1 < values.size() ? values[i] + (values[i + 1] - values[i]) * frac : values[i];
}

std::string csvHeader() {
  std::string h = "seed,bot,score,run_time_ms,level";
  for (size_t k = 0; k < kEnemyKindCount; ++k) h += ",kills_" + kindName(k);
  return h + ",cores,shields,walls,death";
}

std::string csvRow(const RunResult& r) {
  std::string row = std::to_string(r.seed) + "," + r.bot + "," + std::to_string(r.score) + "," +
                    fixed(r.runMs, 3) + "," + std::to_string(r.level);
  for (int k : r.kills) row += "," + std::to_string(k);
  return row + "," + std::to_string(r.cores) + "," + std::to_string(r.shields) + "," +
         std::to_string(r.walls) + "," + r.death;
}

std::optional<RunResult> parseCsvRow(const std::string& line) {
  std::vector<std::string> f = split(line);
  // A row with the wrong number of fields is rejected.
  if (f.size() != kColumns) return std::nullopt;
  RunResult r;
  bool ok = number(f[0], r.seed) && number(f[2], r.score) && number(f[3], r.runMs) &&
            number(f[4], r.level);
  for (size_t k = 0; k < kEnemyKindCount; ++k) ok = ok && number(f[5 + k], r.kills[k]);
  const size_t rest = 5 + kEnemyKindCount;
  ok = ok && number(f[rest], r.cores) && number(f[rest + 1], r.shields) &&
       number(f[rest + 2], r.walls);
  r.bot = f[1];
  r.death = f[rest + 3];
  // Every number has to parse and bot and death must be non-empty; otherwise the row is rejected.
  if (!ok || r.bot.empty() || r.death.empty()) return std::nullopt;
  return r;
}

std::string summarize(const std::vector<RunResult>& runs) {
  std::ostringstream out;
  const double n = static_cast<double>(runs.size());
  std::vector<double> times, scores;
  // Starts at 1, so the level table has a row even when no run reached further.
  int maxLevel = 1;
  std::map<std::string, int> deaths;
  std::array<double, kEnemyKindCount> kills{};
  double cores = 0, shields = 0, walls = 0;
  for (const RunResult& r : runs) {
    times.push_back(r.runMs);
    scores.push_back(static_cast<double>(r.score));
    maxLevel = std::max(maxLevel, r.level);
    // The map keeps causes in key order, which is the order they are printed in.
    ++deaths[r.death];
    for (size_t k = 0; k < kEnemyKindCount; ++k) kills[k] += r.kills[k];
    cores += r.cores, shields += r.shields, walls += r.walls;
  }
  out << runCount(runs);
  if (runs.size() == 1) out << ", seed " << runs.front().seed;
  if (runs.size() > 1) out << ", seeds " << runs.front().seed << " to " << runs.back().seed;
  out << "\nrun time: " << spread(times, 1000, 1, " s", "longest") << "\n";
  out << "score: " << spread(scores, 1, 0, "", "best") << "\n";
  reachedLevels(out, runs, maxLevel);
  out << "ended by:";
  for (auto& [cause, count] : deaths) out << " " << cause << " " << percent(count, n) << ",";
  // Steps back over the trailing comma, so the newline written next replaces it.
  out.seekp(-1, std::ios::cur);
  out << "\nkills per run:";
  for (size_t k = 0; k < kEnemyKindCount; ++k)
    out << " " << kindName(k) << " " << fixed(n > 0 ? kills[k] / n : 0, 2);
  out << "\nper run: cores " << fixed(n > 0 ? cores / n : 0, 2) << ", shields "
      << fixed(n > 0 ? shields / n : 0, 2) << ", walls " << fixed(n > 0 ? walls / n : 0, 2)
      << "\n";
  return out.str();
}

// Tries 1, 2, 5, 10, 20, 50 … levels per step and takes the first giving at most maxLines lines:
// with a 600 s span, 30 s levels and 10 lines, 30 s needs 20 lines and 60 s needs 10, so 60 s is
// chosen.
double survivalGridStep(double spanS, double levelS, int maxLines) {
  for (double scale = 1;; scale *= 10)
    for (double k : {1.0, 2.0, 5.0})
      if (spanS / (levelS * k * scale) <= maxLines) return levelS * k * scale;
}

bool writeSurvivalPlot(const std::vector<RunResult>& runs, FontLibrary& fonts,
                       const std::filesystem::path& path) {
  constexpr int kW = 960, kH = 540;
  constexpr float kLeft = 80, kRight = 30, kTop = 60, kBottom = 60;
  const float plotW = kW - kLeft - kRight, plotH = kH - kTop - kBottom;
  std::vector<double> times;
  for (const RunResult& r : runs) times.push_back(r.runMs / 1000);
  std::sort(times.begin(), times.end());
  const double levelS = LEVELS.intervalMs / 1000;
  // Rounded up to whole levels and at least one: a longest run of 95 s with 30 s levels gives 120
  // s.
  const double maxS = std::max(levelS, std::ceil((times.empty() ? 0 : times.back()) / levelS) * levelS);
  const double step = survivalGridStep(maxS, levelS);
  auto px = [&](double s) { return kLeft + static_cast<float>(s / maxS) * plotW; };
  auto py = [&](double f) { return kTop + static_cast<float>(1 - f) * plotH; };

  Graphics g;
  g.lineStyle(1, 0x1E3A4A, 1);
  // The 1e-9 allowance keeps the line at maxS despite summing drift.
  for (double s = 0; s <= maxS + 1e-9; s += step) g.lineBetween(px(s), py(0), px(s), py(1));
  for (double f = 0; f <= 1.0001; f += 0.25) g.lineBetween(px(0), py(f), px(maxS), py(f));
  // The share of runs still going: a step down at every run's end.
  std::vector<Vec2> curve{{px(0), py(1)}};
  const double n = static_cast<double>(times.size());
  // Each run's end drops the curve by 1/n at its time: with 4 runs, each drop is 25 points; the
  // last point then runs flat to the right edge.
  for (size_t i = 0; i < times.size(); ++i) {
    curve.push_back({px(times[i]), py(1 - i / n)});
    curve.push_back({px(times[i]), py(1 - (i + 1) / n)});
  }
  curve.push_back({px(maxS), curve.back().y});
  g.lineStyle(3, 0x35F2FF, 1).strokePoints(curve, false);

  TextStyle style;
  style.fontFamily = "'Exo 2', sans-serif";
  style.fontSize = 16;
  style.color = 0x9FB4C8;
  std::vector<std::unique_ptr<Text>> labels;
  // ox sets the horizontal origin (0 left, 0.5 centre, 1 right), and each label is centred
  // vertically on y.
  auto label = [&](float x, float y, const std::string& s, float ox, float size = 16) {
    TextStyle st = style;
    st.fontSize = size;
    labels.push_back(std::make_unique<Text>(fonts, x, y, s, st));
    labels.back()->setOrigin(ox, 0.5f);
  };
  label(kLeft, 24, "Runs still going (" + runCount(runs) + ")", 0, 22);
  for (double f = 0; f <= 1.0001; f += 0.25) label(kLeft - 10, py(f), fixed(f * 100, 0) + "%", 1);
  // Levels name their band when every level has a line, else the line where they start.
  for (double s = 0; s <= maxS + 1e-9; s += step) {
    label(px(s), kH - kBottom + 16, fixed(s, 0) + " s", 0.5f);
    // The level that starts at grid time s: 0 s gives L1, and 60 s with 30 s levels gives L3.
    const std::string level = "L" + std::to_string(static_cast<int>(std::lround(s / levelS)) + 1);
    // With steps wider than a level, names sit on the lines; otherwise each is centred in its
    // level's band, and a band that would pass maxS gets none.
    if (step > levelS)
      label(px(s), kTop - 10, level, 0.5f, 13);
    else if (s + levelS <= maxS + 1e-9)
      label(px(s + levelS / 2), kTop - 10, level, 0.5f, 13);
  }
  RenderQueue queue;
  queue.setThreadCount(1);
  queue.begin(kW, kH, 0x03050A);
  g.render(queue, g.localTransform(), 1);
  // Labels are queued after the graphics, so they draw over the grid and curve.
  for (auto& t : labels) t->render(queue, t->localTransform(), 1);
  Image image;
  queue.flush(image);
  return writePng(image, utf8FromPath(path));
}

}  // namespace korv
