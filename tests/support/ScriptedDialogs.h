// ScriptedDialogs: the dialogs of a test. Every box and file dialog is recorded; answers come
// from queues the test fills, and an empty queue answers as the silent dialogs do (the default
// button, a cancelled file dialog). Installed for its lifetime.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Dialogs.h"

namespace xbtest {

class ScriptedDialogs : public platform::Dialogs {
 public:
  struct Shown {
    platform::MessageIcon icon;
    std::string caption;
    std::string text;
    platform::MessageButtons buttons;
  };
  struct FileAsked {
    bool save;
    platform::FileDialogRequest request;
  };

  ScriptedDialogs();
  ~ScriptedDialogs() override;

  std::deque<platform::MessageAnswer> answers;
  std::deque<std::optional<std::string>> fileAnswers;
  std::vector<Shown> shown;
  std::vector<FileAsked> fileDialogs;
  int beeps = 0;
  // Every call in order: "beep", "message: TEXT", "open", "save".
  std::vector<std::string> log;

  void Beep() override;
  platform::MessageAnswer Message(platform::MessageIcon icon, const std::string& caption,
                                  const std::string& text,
                                  platform::MessageButtons buttons) override;
  std::optional<std::string> OpenFile(const platform::FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const platform::FileDialogRequest& request) override;

 private:
  platform::Dialogs* FPrevious;
};

}  // namespace xbtest
