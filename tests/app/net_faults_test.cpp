// A collector that misbehaves while a run is played: the run goes on frame after frame, the
// post ends in its time-out or error, and game_start stays unsent for the next title visit.
#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "support/https_collector.h"
#include "support/run_program.h"

namespace {

using nlohmann::json;

TEST(NetFaultsRun, AHostileCollectorCostsNoFrameAndEndsInItsFailure) {
  struct Case {
    const char* fault;
    const char* error;  // in the warning the post leaves
    bool lasts;         // the post runs into its 5 s time-out
  };
  const Case cases[] = {
      {"hang", "Timeout was reached", true},
      {"trickle", "Timeout was reached", true},
      {"endless", "Timeout was reached", true},
      {"reset", "", false},
  };
  // The collector's answer is one setting of the shared server: each run gets its own server.
  std::vector<std::future<korv::test::ProgramRun>> runs;
  std::vector<std::unique_ptr<korv::test::HttpsCollector>> servers;
  for (const Case& c : cases) {
    auto& server = *servers.emplace_back(std::make_unique<korv::test::HttpsCollector>());
    ASSERT_EQ(server.error(), "");
    server.answerWith(c.fault);
    const std::string args = "--seed 5 --platform Win32 --telemetry-endpoint " +
                             server.eventsUrl() + " --ca-file " + server.caFile();
    runs.push_back(std::async(std::launch::async, [args] {
      return korv::test::runProgram(
          "store set korvanite.telemetry.consentAck 1\n"
          "store set korvanite.telemetry.friendlyName Neo\n"
          "test telemetry game_start\n" +
              korv::test::kStartRun +
              "stats\n"
              "dump\n"
              "settle 12000\n"
              "stats\n"
              "dump\n",
          args);
    }));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.fault);
    const auto r = runs[i].get();
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.out;
    const json& before = r.dumps[0];
    const json& after = r.dumps[2];
    const json& end = r.dumps[3];
    // settle plays frames at their pace until the post is over: the run went on meanwhile.
    const long long played = after["frames"].get<long long>() - before["frames"].get<long long>();
    if (c.lasts) {
      EXPECT_TRUE(r.dumps[1]["telemetry"]["gameStartInFlight"].get<bool>()) << "a run under way";
      EXPECT_GT(played, 0) << "frames went on while the post hung";
    }
    EXPECT_GE(end["play"]["elapsedMs"].get<double>(), (played - 1) * 1000.0 / 60)
        << "every frame of the wait was a frame of the run";
    const json& t = end["telemetry"];
    EXPECT_FALSE(t["gameStartSent"].get<bool>());
    EXPECT_FALSE(t["gameStartInFlight"].get<bool>());
    EXPECT_NE(r.err.find(std::string("[net] warning: POST ") + servers[i]->eventsUrl() +
                         " failed: " + c.error),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
