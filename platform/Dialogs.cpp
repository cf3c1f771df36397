/*
 * Keeps the process's current Dialogs and the application title. Until SetDialogs installs an
 * implementation, a silent one answers each box with its default button and each file dialog with
 * no name.
 */
#include "Dialogs.h"

namespace platform {

namespace {

class SilentDialogs : public Dialogs {
 public:
  void Beep() override {}
  MessageAnswer Message(MessageIcon, const std::string&, const std::string&,
                        MessageButtons buttons) override {
    switch (buttons) {
      case MessageButtons::OkCancel:
        return MessageAnswer::Cancel;
      case MessageButtons::YesNo:
        return MessageAnswer::No;
      case MessageButtons::Ok:
        break;
    }
    return MessageAnswer::Ok;
  }
  std::optional<std::string> OpenFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
};

SilentDialogs gSilent;
Dialogs* gCurrent = &gSilent;
std::string gTitle;

}  // namespace

Dialogs& CurrentDialogs() {
  return *gCurrent;
}

Dialogs* SetDialogs(Dialogs* dialogs) {
  // The silent one is reported as null, so passing the returned value back to SetDialogs restores
  // whatever was current before.
  Dialogs* previous = gCurrent == &gSilent ? nullptr : gCurrent;
  gCurrent = dialogs ? dialogs : &gSilent;
  return previous;
}

const std::string& ApplicationTitle() {
  return gTitle;
}
void SetApplicationTitle(const std::string& title) {
  gTitle = title;
}

}  // namespace platform
