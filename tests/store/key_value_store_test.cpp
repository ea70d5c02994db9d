// Key-value store: persistence, clearing, damaged files, unusable folders and two writers.
#include "host/store/key_value_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace korv {
namespace {
namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("korv-store-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  fs::path file() const { return dir_ / KeyValueStore::kFileName; }
  fs::path dir_;
};

TEST_F(StoreTest, ValuesSurviveReopenAndClearRemovesAll) {
  {
    auto store = KeyValueStore::open(dir_);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->get("missing"), std::nullopt);
    EXPECT_TRUE(store->set("surge.masterVolume", "0.5"));
    EXPECT_TRUE(store->set("surge.masterVolume", "0.25"));  // overwrite
    // Quotes and SQL in keys and values are plain text.
    EXPECT_TRUE(store->set("a'; DROP TABLE kv; --", "x\"y'z"));
    EXPECT_TRUE(store->set("empty", ""));
    EXPECT_TRUE(store->set("utf8", "Ace Pilo \xE2\x80\xA6"));
  }
  auto store = KeyValueStore::open(dir_);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->get("surge.masterVolume"), "0.25");
  EXPECT_EQ(store->get("empty"), "");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(store->all(), (Pairs{{"a'; DROP TABLE kv; --", "x\"y'z"},
                                 {"empty", ""},
                                 {"surge.masterVolume", "0.25"},
                                 {"utf8", "Ace Pilo \xE2\x80\xA6"}}));
  EXPECT_TRUE(store->clear());
  EXPECT_TRUE(store->all().empty());
  EXPECT_EQ(store->get("surge.masterVolume"), std::nullopt);
  EXPECT_TRUE(store->set("after", "clear"));
  store.reset();
  EXPECT_EQ(KeyValueStore::open(dir_)->all(), (Pairs{{"after", "clear"}}));
}

// Returns the files next to the store whose names mark them as moved aside.
std::vector<fs::path> asideFiles(const fs::path& dir) {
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
    TearDown();
    SetUp();
    if (c.validHeader) {
      auto store = KeyValueStore::open(dir_);
      ASSERT_NE(store, nullptr);
      for (int i = 0; i < 300; ++i) store->set("key" + std::to_string(i), std::string(50, 'v'));
    }
    {
      std::fstream f(file(), std::ios::binary | std::ios::in | std::ios::out |
                                 (c.validHeader ? std::ios::openmode{} : std::ios::trunc));
      f.seekp(c.validHeader ? 4096 : 0);
      const std::string junk(c.validHeader ? 4096 : 1000, '\xA5');
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    const std::string damaged = readAll(file());

    testing::internal::CaptureStderr();
    auto store = KeyValueStore::open(dir_);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(store->all().empty());
    EXPECT_TRUE(store->set("fresh", "1"));
    EXPECT_EQ(store->get("fresh"), "1");

    const auto aside = asideFiles(dir_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readAll(aside[0]), damaged);
  }
}

TEST_F(StoreTest, UnusableFolderMeansNoStore) {
  struct Case {
    const char* name;
    fs::path dir;
    bool needsNonRoot;  // chmod does not stop root from writing
  };
  std::ofstream(dir_ / "plain-file") << "x";
  const fs::path readOnly = dir_ / "ro";
  fs::create_directories(readOnly);
  {
    const fs::path withStore = dir_ / "ro-with-store";
    ASSERT_NE(KeyValueStore::open(withStore), nullptr);
  }
  for (const char* d : {"ro", "ro-with-store"}) {
    fs::permissions(dir_ / d, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const Case cases[] = {
      {"parent is a regular file", dir_ / "plain-file" / "data", false},
      {"empty path", fs::path(), false},
      {"read-only folder", readOnly, true},
      {"read-only folder holding a store", dir_ / "ro-with-store", true},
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
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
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
      int failures = store ? 0 : 100;
      for (int i = 0; i < kWrites && store; ++i) {
        const std::string v = std::to_string(w) + ":" + std::to_string(i);
        if (!store->set("w" + std::to_string(w) + "." + std::to_string(i), v)) ++failures;
        if (!store->set("shared", v)) ++failures;
      }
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
  EXPECT_EQ(store->all().size(), 2u * kWrites + 1);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_EQ(store->get("w" + std::to_string(w) + "." + std::to_string(i)),
                std::to_string(w) + ":" + std::to_string(i));
    }
  }
  const std::string last = store->get("shared").value_or("");
  EXPECT_TRUE(last == "0:" + std::to_string(kWrites - 1) ||
              last == "1:" + std::to_string(kWrites - 1))
      << last;
}

}  // namespace
}  // namespace korv
