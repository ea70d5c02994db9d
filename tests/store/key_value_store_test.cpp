// Key-value store: persistence, clearing, damaged files, unusable folders, two writers and a
// writer killed mid-write.
#include "host/store/key_value_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace korv {
namespace {
namespace fs = std::filesystem;

// Each test gets its own folder under the system temp path. The folder name carries a random
// number so that runs do not collide.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("korv-store-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are added back first, because some tests leave folders read-only and
    // remove_all could not delete inside them. The error code swallows failures, so teardown never
    // throws.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path file() const { return dir_ / KeyValueStore::kFileName; }
  fs::path dir_;
};

TEST_F(StoreTest, ValuesSurviveReopenAndClearRemovesAll) {
  {
    // This store is destroyed at the end of the block. The second open therefore reads the values
    // back from disk.
    auto store = KeyValueStore::open(dir_);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get("missing"), std::nullopt);
    EXPECT_TRUE(store->set("surge.masterVolume", "0.5"));
    EXPECT_TRUE(store->set("surge.masterVolume", "0.25"));  // overwrite
    // Quotes and SQL in keys and values are plain text.
    EXPECT_TRUE(store->set("a'; DROP TABLE kv; --", "x\"y'z"));
    // An empty value must come back as an empty string, not as nullopt.
    EXPECT_TRUE(store->set("empty", ""));
    EXPECT_TRUE(store->set("utf8", "Ace Pilo \xE2\x80\xA6"));
  }
  auto store = KeyValueStore::open(dir_);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("surge.masterVolume"), "0.25");
  EXPECT_EQ(store->get("empty"), "");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // all() returns the pairs in key byte order, which is why the apostrophe key comes before
  // "empty".
  EXPECT_EQ(store->all(), (Pairs{{"a'; DROP TABLE kv; --", "x\"y'z"},
                                 {"empty", ""},
                                 {"surge.masterVolume", "0.25"},
                                 {"utf8", "Ace Pilo \xE2\x80\xA6"}}));
  // clear empties the store but leaves it usable. The write after it persists, as the final reopen
  // shows.
  EXPECT_TRUE(store->clear());
  EXPECT_TRUE(store->all().empty());
  EXPECT_EQ(store->get("surge.masterVolume"), std::nullopt);
  EXPECT_TRUE(store->set("after", "clear"));
  // Resetting closes the store before it is reopened.
  store.reset();
  EXPECT_EQ(KeyValueStore::open(dir_)->all(), (Pairs{{"after", "clear"}}));
}

// Returns the files next to the store whose names mark them as moved aside.
std::vector<fs::path> asideFiles(const fs::path& dir) {
  // Matches on the filename prefix alone, so every moved-aside copy is counted whatever suffix it
  // carries.
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("store.sqlite3.corrupt-")) out.push_back(e.path());
  }
  return out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(StoreTest, DamagedFileIsMovedAsideAndKept) {
  struct Case {
    const char* name;
    bool validHeader;  // false: not a database at all; true: a database with a smashed page
  };
  for (Case c : {Case{"garbage", false}, Case{"smashed page", true}}) {
    SCOPED_TRACE(c.name);
    // Runs TearDown and SetUp by hand, so each case starts in a new, empty folder.
    TearDown();
    SetUp();
    if (c.validHeader) {
      auto store = KeyValueStore::open(dir_);
      ASSERT_NE(store, nullptr);
      // 300 values of 50 bytes make the file extend well past offset 4096.
      for (int i = 0; i < 300; ++i) store->set("key" + std::to_string(i), std::string(50, 'v'));
    }
    {
      // The valid-header case opens without trunc and overwrites 4096 bytes starting at offset
      // 4096, which keeps the first 4096 bytes intact. The garbage case truncates the file and
      // writes 1000 junk bytes.
      std::fstream f(file(), std::ios::binary | std::ios::in | std::ios::out |
                                 (c.validHeader ? std::ios::openmode{} : std::ios::trunc));
      f.seekp(c.validHeader ? 4096 : 0);
      const std::string junk(c.validHeader ? 4096 : 1000, '\xA5');
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // The damaged bytes are kept so the moved-aside copy can be checked byte for byte.
    const std::string damaged = readAll(file());

    testing::internal::CaptureStderr();
    // Opening must still succeed, write exactly one line to stderr, and give an empty store that
    // accepts writes.
    auto store = KeyValueStore::open(dir_);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(store->all().empty());
    EXPECT_TRUE(store->set("fresh", "1"));
    EXPECT_EQ(store->get("fresh"), "1");

    // Exactly one aside file must exist, holding the damaged bytes unchanged.
    const auto aside = asideFiles(dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readAll(aside[0]), damaged);
  }
}

TEST_F(StoreTest, UnusableFolderMeansNoStoreAndAReadOnlyOneIsReadOnce) {
  struct Case {
    const char* name;
    fs::path dir;
    bool needsNonRoot;  // chmod does not stop root from writing
    bool readable;      // a store is there to read
  };
  // Using a regular file as a parent folder makes the store path impossible to create.
  std::ofstream(dir_ / "plain-file") << "x";
  const fs::path readOnly = dir_ / "ro";
  fs::create_directories(readOnly);
  {
    // The store is created and filled before its folder is locked, so the last case has a saved
    // value to read.
    auto store = KeyValueStore::open(dir_ / "ro-with-store");
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->set("surge.masterVolume", "0.5"));
  }
  for (const char* d : {"ro", "ro-with-store"}) {
    // Both folders become owner read and execute only: they can be listed and read but not
    // written.
    fs::permissions(dir_ / d, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const Case cases[] = {
      {"parent is a regular file", dir_ / "plain-file" / "data", false, false},
      {"empty path", fs::path(), false, false},
      {"read-only folder", readOnly, true, false},
      {"read-only folder holding a store", dir_ / "ro-with-store", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsNonRoot && geteuid() == 0) {
      std::printf("skipping '%s': running as root, where folder permissions do not apply\n",
                  c.name);
      continue;
    }
    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(c.dir);
    std::string err = testing::internal::GetCapturedStderr();
    // Every case, whether it yields no store or a read-only one, writes exactly one line while
    // opening.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (!c.readable) {
      EXPECT_EQ(store, nullptr);
      continue;
    }
    ASSERT_NE(store, nullptr);
    // A read-only store reports itself unwritable but still serves the value saved earlier.
    EXPECT_FALSE(store->writable());
    EXPECT_EQ(store->get("surge.masterVolume"), "0.5");
    testing::internal::CaptureStderr();
    // set returns false, yet the new value is kept in memory for the session and produces no
    // second warning.
    EXPECT_FALSE(store->set("surge.masterVolume", "0.25"));  // not saved, but kept
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "the opening already warned";
    EXPECT_EQ(store->get("surge.masterVolume"), "0.25");
    // clear also reports failure, but it empties the in-memory view, as all() shows.
    EXPECT_FALSE(store->clear());
    EXPECT_TRUE(store->all().empty());
  }
}

// The disk fills up under an open store (a file-size limit stands in for it): the failed
// write warns once, and its value is kept for the session; earlier values stay saved.
TEST_F(StoreTest, WriteThatFailsOnAnOpenStoreIsKeptForTheSession) {
  // The file-size limit and the ignored signal are applied in a forked child, so the test process
  // is left untouched. The child reports which step went wrong through exit codes 10 to 15.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = KeyValueStore::open(dir_);
    if (!store || !store->set("saved", "1")) _exit(10);
    // With SIGXFSZ ignored, growing a file past the limit fails with an error instead of killing
    // the process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{0, RLIM_INFINITY};
    limit.rlim_cur = 0;  // no file may grow any more
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(11);
    const std::string big(100000, 'b');
    if (store->set("big", big)) _exit(12);  // cannot be saved
    // The value that could not be saved is still readable in this session.
    if (store->get("big") != big) _exit(13);
    if (store->set("later", "2")) _exit(14);
    // The two writes that failed stay in memory along with "saved", which makes three keys.
    if (store->all().size() != 3) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  auto store = KeyValueStore::open(dir_);
  ASSERT_NE(store, nullptr);
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // A fresh open sees only the value saved before the limit was set.
  EXPECT_EQ(store->all(), (Pairs{{"saved", "1"}}));
}

// Two processes write at once, then die without closing: every committed write is there.
TEST_F(StoreTest, TwoWritingProcessesLoseNothing) {
  constexpr int kWrites = 200;
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      auto store = KeyValueStore::open(dir_);
      // A failed open counts as 100 failures, so the exit status reports it.
      int failures = store ? 0 : 100;
      for (int i = 0; i < kWrites && store; ++i) {
        const std::string v = std::to_string(w) + ":" + std::to_string(i);
        if (!store->set("w" + std::to_string(w) + "." + std::to_string(i), v)) ++failures;
        if (!store->set("shared", v)) ++failures;
      }
      // Capping at 100 keeps the count below 256, so the 8-bit exit status cannot wrap round to 0.
      _exit(std::min(failures, 100));  // no destructor: the connection is never closed
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in one writer";
  }
  auto store = KeyValueStore::open(dir_);
  ASSERT_NE(store, nullptr);
  // Two writers times 200 own keys, plus "shared", gives 401 keys.
  EXPECT_EQ(store->all().size(), 2u * kWrites + 1);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_EQ(store->get("w" + std::to_string(w) + "." + std::to_string(i)),
                std::to_string(w) + ":" + std::to_string(i));
    }
  }
  // shared holds the final value of whichever writer committed last. Both writers end with index
  // kWrites-1.
  const std::string last = store->get("shared").value_or("");
  EXPECT_TRUE(last == "0:" + std::to_string(kWrites - 1) ||
              last == "1:" + std::to_string(kWrites - 1))
      << last;
}

// A writer killed at random points, many times over: the store always opens, sound, with
// every value as it was before or after the write under way.
TEST_F(StoreTest, WriterKilledMidWriteLeavesEveryValueBeforeOrAfter) {
  constexpr int kKeys = 8;
  constexpr int kKills = 60;
  // Values of very different sizes, so a write spans one page or many.
  auto valueFor = [](int key, long gen) {
    // Every fifth generation writes 200000 bytes, and the others write 20 to 319 bytes. For
    // example, generation 7 gives 27 bytes, padded with 'h'.
    const size_t size = (gen % 5 == 0) ? 200000 : 20 + static_cast<size_t>(gen % 300);
    // The key:gen: prefix makes each value show which generation wrote it.
    std::string v = std::to_string(key) + ":" + std::to_string(gen) + ":";
    v.resize(size, static_cast<char>('a' + gen % 26));
    return v;
  };
  // Every key is written before the first kill, so each one exists from the start.
  std::vector<std::string> expected(kKeys);  // last value known to be committed
  {
    auto store = KeyValueStore::open(dir_);
    ASSERT_NE(store, nullptr);
    for (int k = 0; k < kKeys; ++k) ASSERT_TRUE(store->set("k" + std::to_string(k), expected[k]));
  }
  // A fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 rng(12345);
  long gen = 1;
  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    int fds[2];
    // The pipe carries the number of each generation whose set returned true. The parent reads
    // these numbers after the kill.
    ASSERT_EQ(pipe(fds), 0);
    const long first = gen;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      auto store = KeyValueStore::open(dir_);
      if (!store) _exit(3);
      // Generation g writes key g % kKeys; each committed write is reported by its number.
      for (long g = first;; ++g) {
        // Generations continue from the previous round, so each round writes values that have not
        // been seen before.
        if (!store->set("k" + std::to_string(g % kKeys), valueFor(int(g % kKeys), g))) _exit(4);
        // A number is sent only after set succeeds, so every number the parent reads was
        // committed.
        if (write(fds[1], &g, sizeof g) != sizeof g) _exit(5);
      }
    }
    close(fds[1]);
    // Waits a random delay of up to 40 ms before the SIGKILL.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child loops until something fails, so a normal exit means a set or a pipe write failed.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << WEXITSTATUS(status);
    long done = first - 1;
    // The last fully read number is the highest committed generation. It stays at first-1 if
    // nothing arrived.
    for (long g; read(fds[0], &g, sizeof g) == sizeof g;) done = g;
    close(fds[0]);
    // Replays the committed generations in order, so each key ends up with the newest committed
    // value.
    for (long g = first; g <= done; ++g) expected[g % kKeys] = valueFor(int(g % kKeys), g);
    const long inFlight = done + 1;  // maybe committed before the kill, maybe not

    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    // Reopening after a kill must print nothing and must move nothing aside.
    EXPECT_EQ(err, "");
    EXPECT_TRUE(asideFiles(dir_).empty());
    for (int k = 0; k < kKeys; ++k) {
      const std::string got = store->get("k" + std::to_string(k)).value_or("(missing)");
      // The in-flight key may hold either its new value or its last committed one. If it holds the
      // new value, that becomes the expected value from now on.
      if (k == inFlight % kKeys && got == valueFor(k, inFlight)) {
        expected[k] = got;
        continue;
      }
      // The first 40 bytes are compared before the full compare, so a mismatch is first reported
      // with a short, readable prefix.
      ASSERT_EQ(got.substr(0, 40), expected[k].substr(0, 40)) << "key " << k;
      ASSERT_EQ(got, expected[k]) << "key " << k;
    }
    // The next round starts after the in-flight generation, so that generation's value is never
    // written again.
    gen = inFlight + 1;
  }
}

}  // namespace
}  // namespace korv
