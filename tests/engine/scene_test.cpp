// Scene lifecycle, depth order, pointer dispatch, frame-delta sanitising and lockstep
// loading, run on the headless platform.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/display/container.h"
#include "engine/display/shapes.h"
#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/scene/clock.h"
#include "engine/scene/game.h"
#include "engine/scene/loader.h"
#include "engine/scene/scene_manager.h"
#include "engine/text/font_library.h"
#include "support/headless_game.h"

using namespace korv;

namespace {

// Counts lifecycle calls. Each create also adds one rectangle, so children().size() shows whether
// create has run since the scene was last stopped.
struct Probe : Scene {
  explicit Probe(std::string key) : Scene(std::move(key)) {}
  int creates = 0, updates = 0, shutdowns = 0;
  std::string next;
  void create() override {
    ++creates;
    shutdownSignal.connect([this] { ++shutdowns; });
    add<Rectangle>(10, 10, 4, 4, 0xFFFFFF);
  }
  void update(double, double) override {
    ++updates;
    // std::exchange empties next, so the scene change is asked for once and not on every later
    // update.
    if (!next.empty()) scene.start(std::exchange(next, ""));
  }
};

struct Fixture : ::testing::Test {
  // The platform, audio and game members below are references into this headless game, so tests
  // use them under short names.
  test::HeadlessGame headless{64, 48, 1};
  std::unique_ptr<Platform>& platform = headless.platform;
  std::unique_ptr<AudioEngine>& audio = headless.audio;
  Game& game = headless.game;
};

}  // namespace

TEST(FrameDelta, StallsAndNegativesBecomeATypicalFrame) {
  // Deltas from 0 to 250 ms pass through unchanged; above 250 (250.1, 5000) or below 0 (-3) they
  // are replaced by the typical frame given, 16.
  struct Case {
    double raw, expect;
  } cases[] = {{16.7, 16.7}, {0, 0}, {250, 250}, {250.1, 16.0}, {5000, 16.0}, {-3, 16.0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(sanitizeDelta(c.raw, 16.0), c.expect) << c.raw;
}

TEST_F(Fixture, StartStopsTheCallerAndReusesTheSceneObject) {
  // The true argument makes "a" active from the first tick; "b" is only registered.
  auto* a = static_cast<Probe*>(game.scenes().add(std::make_unique<Probe>("a"), true));
  auto* b = static_cast<Probe*>(game.scenes().add(std::make_unique<Probe>("b")));
  // The first tick runs a's create.
  game.tick(16);
  EXPECT_EQ(game.scenes().activeKeys(), std::vector<std::string>{"a"});
  a->next = "b";
  game.tick(16);  // a asks for b during its update
  game.tick(16);  // applied at the start of this step
  EXPECT_EQ(game.scenes().activeKeys(), std::vector<std::string>{"b"});
  EXPECT_EQ(a->shutdowns, 1);
  EXPECT_EQ(a->children().size(), 0u) << "a stopped scene keeps no objects";
  b->next = "a";
  game.tick(16);
  game.tick(16);
  // The same object comes back by key, and its create runs a second time, so it again holds
  // exactly one rectangle.
  EXPECT_EQ(game.scenes().get("a"), a);
  EXPECT_EQ(a->creates, 2);
  EXPECT_EQ(a->children().size(), 1u);
}

// Objects destroyed in a game that is never drawn (headless runs, simulations) are freed all
// the same, in containers too: an hour of short-lived score floaters must not pile up.
TEST_F(Fixture, DestroyedObjectsAreFreedWithoutDrawing) {
  // Each update creates and at once destroys rectangles at the top level, in box and, on odd
  // frames, in inner. It also builds a loose container that already holds one destroyed and one
  // live rectangle, then moves it into inner.
  struct Churn : Scene {
    Churn() : Scene("churn") {}
    Container *box = nullptr, *inner = nullptr;
    int frame = 0;
    void create() override {
      box = add<Container>();
      inner = box->create<Container>();
    }
    void update(double, double) override {
      add<Rectangle>(1, 1, 2, 2, 0xFFFFFF)->destroy();
      box->create<Rectangle>(1, 1, 2, 2, 0xFFFFFF)->destroy();
      // ++frame % 2 is nonzero on odd frames, so this runs 500 times in 1000 ticks.
      if (++frame % 2) inner->create<Rectangle>(1, 1, 2, 2, 0xFFFFFF)->destroy();
      // A container that already holds a destroyed object, moved in after the destroy.
      auto* loose = add<Container>();
      loose->create<Rectangle>(1, 1, 2, 2, 0xFFFFFF)->destroy();
      loose->create<Rectangle>(1, 1, 2, 2, 0xFFFFFF);
      inner->add(loose);
    }
  };
  auto* churn = static_cast<Churn*>(game.scenes().add(std::make_unique<Churn>(), true));
  for (int i = 0; i < 1000; ++i) game.tick(16);
  EXPECT_EQ(churn->children().size(), 1u) << "only the container is left";
  EXPECT_EQ(churn->box->children().size(), 1u) << "only the inner container is left";
  ASSERT_EQ(churn->inner->children().size(), 1000u) << "the moved containers";
  // Each moved container keeps only its live rectangle; the one destroyed before the move is gone
  // as well.
  for (auto* c : churn->inner->children().sorted())
    EXPECT_EQ(static_cast<Container*>(c)->children().size(), 1u);
}

TEST_F(Fixture, RestartRunsCreateAgainAndDropsTimers) {
  auto* a = static_cast<Probe*>(game.scenes().add(std::make_unique<Probe>("a"), true));
  game.tick(16);
  bool fired = false;
  // The timer is set for 100 ms, and the 20 ticks of 16 ms below cover 320 ms, so it would fire if
  // it survived the restart.
  a->time().delayedCall(100, [&] { fired = true; });
  a->scene.restart();
  for (int i = 0; i < 20; ++i) game.tick(16);
  // create ran again after the restart.
  EXPECT_EQ(a->creates, 2);
  EXPECT_FALSE(fired);
}

TEST_F(Fixture, RunAddsASceneOnTopAndDrawsInOrder) {
  game.scenes().add(std::make_unique<Probe>("under"), true);
  game.scenes().add(std::make_unique<Probe>("over"));
  // run starts "over" without stopping "under", which stays active beneath it.
  game.scenes().run("over");
  game.tick(16);
  // activeKeys lists scenes from the bottom up, which is the order they are drawn in.
  EXPECT_EQ(game.scenes().activeKeys(), (std::vector<std::string>{"under", "over"}));
  // bringToTop moves "under" to the end of the list, above "over".
  game.scenes().bringToTop("under");
  game.tick(16);
  EXPECT_EQ(game.scenes().activeKeys(), (std::vector<std::string>{"over", "under"}));
}

TEST_F(Fixture, AKeptOnTopSceneStaysAboveScenesStartedLater) {
  auto* under = static_cast<Probe*>(game.scenes().add(std::make_unique<Probe>("under"), true));
  game.scenes().add(std::make_unique<Probe>("next"));
  game.scenes().add(std::make_unique<Probe>("over"));
  // keepOnTop is set before "over" runs; scenes started later must still go beneath it.
  game.scenes().keepOnTop("over");
  game.scenes().run("over");
  game.tick(16);
  under->next = "next";  // a scene change under the overlay
  game.tick(16);
  // The start asked for during the previous tick is applied here.
  game.tick(16);
  EXPECT_EQ(game.scenes().activeKeys(), (std::vector<std::string>{"next", "over"}));
  // A restart of the lower scene keeps "over" on top as well.
  game.scenes().restart("next");
  game.tick(16);
  EXPECT_EQ(game.scenes().activeKeys(), (std::vector<std::string>{"next", "over"}));
}

TEST(DisplayList, HigherDepthDrawsLaterAndTiesKeepInsertionOrder) {
  DisplayList list;
  auto* a = list.create<Rectangle>(0, 0, 1, 1, 0);
  auto* b = list.create<Rectangle>(0, 0, 1, 1, 0);
  auto* c = list.create<Rectangle>(0, 0, 1, 1, 0);
  a->setDepth(5);
  // The list is sorted by ascending depth. Depth 5 puts a after b and c, which both stay at 0 and
  // keep their insertion order.
  EXPECT_EQ(list.sorted(), (std::vector<GameObject*>{b, c, a}));
  c->setDepth(-1);
  EXPECT_EQ(list.sorted(), (std::vector<GameObject*>{c, b, a}));
  b->destroy();
  // A destroyed object leaves the sorted order at once.
  EXPECT_EQ(list.sorted(), (std::vector<GameObject*>{c, a}));
}

TEST_F(Fixture, PointerDownReachesTheTopmostInteractiveObject) {
  auto* s = game.scenes().add(std::make_unique<Probe>("a"), true);
  game.tick(16);
  // Added after the first tick, once create has run.
  auto* low = s->add<Rectangle>(20, 20, 20, 20, 0);
  auto* box = s->add<Container>();
  box->setPosition(10, 0);
  auto* high = box->create<Rectangle>(20, 20, 20, 20, 0);  // world centre (30, 20)
  // Taking the hit areas as 20 px squares around each centre, low covers 10..30 on both axes and
  // high covers 20..40 by 10..30. The point (22, 22) lies in both, and (12, 12) lies only in low.
  low->setInteractive(-10, -10, 20, 20);
  high->setInteractive(-10, -10, 20, 20);
  int lowHits = 0, highHits = 0;
  low->on("pointerdown", [&](const PointerEvent&) { ++lowHits; });
  high->on("pointerdown", [&](const PointerEvent&) { ++highHits; });
  platform->inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, 22, 22));
  game.tick(16);
  // high is inside a container added after low, so it is topmost and takes the press alone; low
  // does not also receive it.
  EXPECT_EQ(highHits, 1);
  EXPECT_EQ(lowHits, 0);
  platform->inject(InputEvent::pointerEvent(InputEvent::Type::PointerDown, 12, 12));
  game.tick(16);
  EXPECT_EQ(lowHits, 1);
}

TEST_F(Fixture, FrameHasTheViewSizeAndFollowsResize) {
  game.tick(16);
  // frame() is read after render; the resize below is picked up by the next tick and shown in the
  // render after it.
  game.render();
  EXPECT_EQ(game.frame().width, 64);
  platform->resize(30, 20);
  game.tick(16);
  game.render();
  EXPECT_EQ(game.frame().width, 30);
  EXPECT_EQ(game.frame().height, 20);
}

// Lockstep: however far the worker has got, each poll reports exactly one more file, and a
// failed file shows in failed() only once it has been reported.
TEST(Loader, LockstepReportsOneFilePerPoll) {
  std::atomic<int> loaded{0};
  // The load callback runs on a worker thread, hence the atomic counter. Returning false marks "b"
  // as failed.
  Loader loader([&](const std::string& key, const std::string&) {
    ++loaded;
    return key != "b";
  });
  loader.setLockstep(true);
  std::vector<float> progress;
  int completes = 0;
  loader.progressSignal.connect([&](float f) { progress.push_back(f); });
  loader.completeSignal.connect([&] { ++completes; });
  // Four files, so each reported file adds 0.25 to progress.
  for (const char* key : {"a", "b", "c", "d"}) loader.audio(key, std::string(key) + ".mp3");
  loader.start();
  while (loaded < 4) std::this_thread::yield();  // the worker is done with every file
  std::vector<std::vector<std::string>> failed;
  // The wait before this loop lets the worker finish all four files, yet each poll still reports
  // exactly one, and true means more remain.
  for (int poll = 1; poll <= 3; ++poll) {
    EXPECT_TRUE(loader.poll()) << poll;
    EXPECT_EQ(progress.size(), size_t(poll));
    // Although "b" failed on the worker before any poll, failed() lists it only from the second
    // poll, the one that reports "b".
    failed.push_back(loader.failed());
  }
  EXPECT_EQ(completes, 0);
  // The fourth poll reports the last file, returns false and fires completeSignal exactly once.
  EXPECT_FALSE(loader.poll());
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(progress, (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
  using Keys = std::vector<std::string>;
  EXPECT_EQ(failed, (std::vector<Keys>{{}, {"b"}, {"b"}}));
  EXPECT_EQ(loader.failed(), Keys{"b"});
}

// Workers load files side by side, so a later file may finish first; progress still follows
// the queue: nothing is reported past a file that is still loading.
TEST(Loader, ReportsInQueueOrderWhenFilesFinishOutOfOrder) {
  // "a" blocks until release is set; "b" sets laterDone when it loads.
  std::atomic<bool> laterDone{false}, release{false};
  Loader loader([&](const std::string& key, const std::string&) {
    while (key == "a" && !release) std::this_thread::yield();
    if (key == "b") laterDone = true;
    return true;
  });
  std::vector<float> progress;
  loader.progressSignal.connect([&](float f) { progress.push_back(f); });
  loader.audio("a", "a.mp3");
  loader.audio("b", "b.mp3");
  loader.start();
  // With two workers "b" finishes while "a" still loads; with one it never starts.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!laterDone && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  // After at most two seconds of waiting, which keeps a single-worker run from hanging, nothing
  // may be reported while "a" is still loading, even if "b" is done.
  EXPECT_TRUE(loader.poll());
  EXPECT_TRUE(progress.empty());
  release = true;
  while (loader.poll()) std::this_thread::yield();
  // Once "a" is released, both files are reported in queue order.
  EXPECT_EQ(progress, (std::vector<float>{0.5f, 1}));
}
