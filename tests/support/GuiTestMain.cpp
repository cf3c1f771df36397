// The main of the GUI tests: a QApplication on the offscreen platform unless a display is set
// (so the same tests run under Xvfb with real windows), then GoogleTest.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GuiTestSupport.h"

namespace {

// Delivers events as the application does, with one catch for what a handler raises; a test
// that wants to see those errors as the user would holds an xbtest::TEventErrors.
class TGuiTestApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      if (!xbtest::KeepEventError(e.what())) throw;
      return false;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    std::string dir = (std::filesystem::temp_directory_path() / "xbgui-XXXXXX").string();
    if (::mkdtemp(dir.data())) ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  TGuiTestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
