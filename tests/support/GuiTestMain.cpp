// The main of the GUI tests: a QApplication on the offscreen platform unless a display is set
// (so the same tests run under Xvfb with real windows), then GoogleTest.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CatchingApplication.h"
#include "GuiTestSupport.h"

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    std::string dir = (std::filesystem::temp_directory_path() / "xbgui-XXXXXX").string();
    if (::mkdtemp(dir.data())) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  // Events are delivered as the programs deliver them, with one catch for what a handler
  // raises; a test that wants to see those errors as the user would holds an
  // xbtest::TEventErrors, and without one they go on to the test.
  platform::CatchingApplication app(
      argc, argv, [](const std::exception& error) { return xbtest::KeepEventError(error.what()); });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
