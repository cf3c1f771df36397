// The window's tests: the four ledger tables made in a temporary directory, the window opened
// over them on the offscreen platform, its dialogs answered by a script.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedDialogs.h"
#include "TFrmMain.h"
#include "TLedger.h"
#include "TestSupport.h"

namespace xbtest {

class FrmMainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> made;
    std::string error;
    ASSERT_TRUE(TLedger::CreateMissingTables(Dir.path(), made, error)) << error;
  }
  // The window over Dir, shown and exposed.
  std::unique_ptr<TFrmMain> Open() {
    auto window = std::make_unique<TFrmMain>(Dir.path());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  const std::string Sample = std::string(XB_SOURCE_DIR) + "/samples/clinic/";
  TempDir Dir;
  ScriptedDialogs Dialogs;
};

}  // namespace xbtest
