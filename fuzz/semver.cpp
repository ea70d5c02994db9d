// Semantic versions: the parser against the grammar, and precedence as a total order.
// Input: up to three versions, one a line.
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/update/semver.h"

namespace {

// The grammar as semver.org writes it.
const std::regex& grammar() {
  static const std::regex re(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*))"
      R"((?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?)"
      R"((?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)",
      std::regex::ECMAScript | std::regex::optimize);
  return re;
}

bool hasHugeNumber(const std::string& s) {
  size_t run = 0;
  for (char c : s) {
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    if (run >= 20) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korv;
  if (size > 512) return 0;  // the grammar check recurses per character
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<SemVer> versions;
  for (std::string line; versions.size() < 3 && std::getline(in, line);) {
    auto v = SemVer::parse(line);
    const bool grammatical = std::regex_match(line, grammar());
    // Numbers past 64 bits are grammatical but no version we can compare.
    fuzz::check(v.has_value() == grammatical || (grammatical && hasHugeNumber(line)),
                "parse disagrees with the grammar:", line);
    if (!v) continue;
    fuzz::check(*v == *v, "a version differs from itself", line);
    SemVer noBuild = *v;
    noBuild.build.clear();
    fuzz::check(*v == noBuild, "build metadata changed the order", line);
    versions.push_back(*v);
  }
  for (const SemVer& a : versions)
    for (const SemVer& b : versions) {
      fuzz::check((a <=> b) == (0 <=> (b <=> a)), "the order is not antisymmetric");
      for (const SemVer& c : versions)
        if (a < b && b < c) fuzz::check(a < c, "the order is not transitive");
    }
  return 0;
}
