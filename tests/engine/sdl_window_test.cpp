// The real window on a bare X server (Xvfb, 1920 x 1080, no window manager): where it opens,
// and the view size when a fullscreen switch is never carried out or is carried out late.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/input/input_event.h"
#include "engine/platform/platform.h"
#include "engine/scene/scale_manager.h"

// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korv {
namespace {

class BareX : public testing::Test {
 protected:
  // One Xvfb for the suite; it tells its display number through a pipe.
  static void SetUpTestSuite() {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = fork();
    if (server_ == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;  // up to the line's end: Xvfb stops when it cannot write all of it
    for (char c; read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  static void TearDownTestSuite() {
    if (display_) XCloseDisplay(display_);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  void SetUp() override {
    WindowSettings ws;
    ws.title = "korvanite window test";
    ws.renderer = RendererChoice::Cpu;
    std::string error;
    platform_ = createSdlPlatform(ws, error);
    ASSERT_TRUE(platform_) << error;
    scale_ = std::make_unique<ScaleManager>(*platform_);
    window_ = find(DefaultRootWindow(display_));
    ASSERT_NE(window_, 0u);
  }
  void TearDown() override {
    scale_.reset();
    platform_.reset();
  }

  // The window with the test's title, searched from `w` down.
  Window find(Window w) {
    char* name = nullptr;
    if (XFetchName(display_, w, &name) && name) {
      const bool found = std::string(name) == "korvanite window test";
      XFree(name);
      if (found) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window hit = 0;
    if (XQueryTree(display_, w, &root, &parent, &children, &count))
      for (unsigned i = 0; i < count && !hit; ++i) hit = find(children[i]);
    if (children) XFree(children);
    return hit;
  }

  // Lets events arrive for a while, as frames would, and lays out again when told to.
  void frames() {
    for (int i = 0; i < 20; ++i) {
      std::vector<InputEvent> events;
      PlatformEvents pe;
      platform_->pollEvents(events, pe);
      if (pe.resized) scale_->refresh();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The window's size as the X server has it, and the view's, "WxH / WxH".
  std::string sizes() {
    XWindowAttributes a;
    XGetWindowAttributes(display_, window_, &a);
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " / " +
           std::to_string(scale_->width()) + "x" + std::to_string(scale_->height());
  }

  static inline pid_t server_ = -1;
  static inline Display* display_ = nullptr;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<ScaleManager> scale_;
  Window window_ = 0;
};

TEST_F(BareX, TheWindowNamesNoPlaceOfItsOwn) {
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, window_, &hints, &supplied));
  EXPECT_EQ(hints.flags & (USPosition | PPosition), 0) << "a window manager would obey it";
  int x = -1, y = -1;
  Window child;
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

// F with no window manager changes nothing on the screen, so neither may it change the
// layout; when the window does change size (as a window manager does it, late), the layout
// follows.
TEST_F(BareX, TheViewIsTheWindowsRealSize) {
  frames();
  EXPECT_EQ(sizes(), "1280x720 / 1280x720");
  scale_->toggleFullscreen();
  frames();
  EXPECT_EQ(sizes(), "1280x720 / 1280x720") << "fullscreen nobody carried out";
  scale_->toggleFullscreen();
  frames();
  EXPECT_EQ(sizes(), "1280x720 / 1280x720") << "back from it";
  scale_->toggleFullscreen();
  XResizeWindow(display_, window_, 1920, 1080);
  XSync(display_, False);
  frames();
  EXPECT_EQ(sizes(), "1920x1080 / 1920x1080") << "fullscreen carried out late";
}

}  // namespace
}  // namespace korv
