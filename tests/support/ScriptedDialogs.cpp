/*
 * Stands in for the platform dialogs during a test: the constructor installs this object through
 * platform::SetDialogs and the destructor hands back whatever that call returned, so nested
 * instances must be destroyed in reverse order of creation. Each call is appended to its own
 * record (shown, fileDialogs, beeps) and to the shared log, and then answered from the queue the
 * test filled.
 */
#include "ScriptedDialogs.h"

namespace xbtest {

using platform::MessageAnswer;
using platform::MessageButtons;

ScriptedDialogs::ScriptedDialogs() : FPrevious(platform::SetDialogs(this)) {}

ScriptedDialogs::~ScriptedDialogs() {
  platform::SetDialogs(FPrevious);
}

void ScriptedDialogs::Beep() {
  ++beeps;
  log.push_back("beep");
}

MessageAnswer ScriptedDialogs::Message(platform::MessageIcon icon, const std::string& caption,
                                       const std::string& text, MessageButtons buttons) {
  shown.push_back({icon, caption, text, buttons});
  log.push_back("message: " + text);
  if (!answers.empty()) {
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // With an empty queue the cancelling button wins: OkCancel gives Cancel, YesNo gives No, and any
  // other set gives Ok.
  if (buttons == MessageButtons::OkCancel) return MessageAnswer::Cancel;
  if (buttons == MessageButtons::YesNo) return MessageAnswer::No;
  return MessageAnswer::Ok;
}

std::optional<std::string> ScriptedDialogs::OpenFile(const platform::FileDialogRequest& request) {
  // Open and save dialogs draw on the one fileAnswers queue; the save flag tells their records
  // apart.
  fileDialogs.push_back({false, request});
  log.push_back("open");
  // A queued nullopt also cancels, but it uses up its place in the queue.
  if (fileAnswers.empty()) return std::nullopt;
  auto answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::SaveFile(const platform::FileDialogRequest& request) {
  fileDialogs.push_back({true, request});
  log.push_back("save");
  if (fileAnswers.empty()) return std::nullopt;
  auto answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

}  // namespace xbtest
