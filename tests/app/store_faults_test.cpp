// The store on a bad day, seen from the program: a full disk, a read-only folder and a damaged
// file each leave the game playable with a warning, the values it could read in use, changes
// kept for the session, and the damaged file kept aside. The full and read-only folders are small
// tmpfs mounts in a private mount namespace, so they behave as they do for a player even when the
// tests run as root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/store/key_value_store.h"
#include "support/run_program.h"

namespace {
namespace fs = std::filesystem;
using korv::KeyValueStore;
using nlohmann::json;

/// `unshare` words that give a private mount namespace where tmpfs may be mounted; empty
/// when the machine allows none.
std::string mountNamespace() {
  for (const char* words : {"unshare -rm", "unshare -m"}) {
    const std::string probe =
        std::string(words) + " sh -c 'mount -t tmpfs -o size=64k tmpfs /mnt' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return words;
  }
  return "";
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Start a run, play a while, write a setting (the callsign) and dump to `file`.
std::string script(const fs::path& file) {
  return korv::test::kStartRun +
         "frames 120\n"
         "console telemetry name Ace\n"
         "key press Backquote\n"
         "frames 60\n"
         "dump " +
         file.string() + "\n";
}

TEST(StoreFaults, FullReadOnlyOrDamagedStoreLeavesTheGamePlayable) {
  const std::string ns = mountNamespace();
  if (ns.empty()) GTEST_SKIP() << "no mount namespace for tmpfs here (unshare -m refused)";
  const fs::path root = korv::test::freshTempDir("store-faults");
  const fs::path staged = root / "staged";
  {
    auto store = KeyValueStore::open(staged);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->set("surge.masterVolume", "0.5"));
    ASSERT_TRUE(store->set("korvanite.telemetry.friendlyName", "Rook"));
  }
  const std::string garbage(3000, '\x5a');
  struct Case {
    const char* name;
    const char* prepare;  // shell, in the namespace; DATA is the data folder, STAGED the store
    bool mounted;
    double volume;  // what the game read
    bool asideKept;
  };
  const Case cases[] = {
      {"full disk",
       "mount -t tmpfs -o size=256k tmpfs DATA && cp -a STAGED/. DATA/ && "
       "(dd if=/dev/zero of=DATA/fill bs=4k 2>/dev/null; true)",
       true, 0.5, false},
      {"read-only folder",
       "mount -t tmpfs -o size=256k tmpfs DATA && cp -a STAGED/. DATA/ && "
       "mount -o remount,ro DATA",
       true, 0.5, false},
      {"damaged file", "", false, 1.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = root / (std::string("data-") + (c.mounted ? "m" : "f"));
    fs::remove_all(data);
    fs::create_directories(data);
    std::string wrapper;
    if (c.mounted) {
      std::string prep = c.prepare;
      for (auto [word, path] : {std::pair{"DATA", data}, std::pair{"STAGED", staged}})
        for (size_t at; (at = prep.find(word)) != std::string::npos;)
          prep.replace(at, std::string(word).size(), path.string());
      wrapper = ns + " sh -c '" + prep + " && exec \"$0\" \"$@\"'";
    } else {
      std::ofstream(data / KeyValueStore::kFileName, std::ios::binary) << garbage;
    }
    const fs::path dumped = root / "dump.json";
    fs::remove(dumped);
    const auto run =
        korv::test::runProgram(script(dumped), "--seed 4 --data-dir " + data.string(), wrapper);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("[store] warning"), std::string::npos) << run.err;
    const json d = json::parse(readAll(dumped));
    EXPECT_GT(d["play"]["elapsedMs"].get<double>(), 2000) << "the run went on";
    EXPECT_EQ(d["audio"]["masterVolume"], c.volume);
    // The new callsign holds for the session, saved or not.
    EXPECT_EQ(d["store"].value("korvanite.telemetry.friendlyName", ""), "Ace");
    EXPECT_EQ(d["telemetry"]["callsign"], "Ace");
    if (c.asideKept) {
      bool kept = false;
      for (const auto& e : fs::directory_iterator(data))
        kept |= e.path().filename().string().starts_with("store.sqlite3.corrupt-") &&
                readAll(e.path()) == garbage;
      EXPECT_TRUE(kept) << "the damaged file is kept beside the fresh store";
    }
  }
  fs::remove_all(root);
}

}  // namespace
