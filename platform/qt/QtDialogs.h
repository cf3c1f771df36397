// QtDialogs: the desktop's dialogs with Qt's own widgets (never the native ones, so that they
// look and behave alike everywhere and a test can answer them).
#pragma once

#include "Dialogs.h"

class QString;

namespace platform {

class QtDialogs : public Dialogs {
 public:
  void Beep() override;
  MessageAnswer Message(MessageIcon icon, const std::string& caption, const std::string& text,
                        MessageButtons buttons) override;
  std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
};

// Field or message bytes as a Qt string (see FieldText.h), and a file name back to the bytes
// the file system takes.
QString ToQString(const std::string& bytes);
std::string FromQString(const QString& text);
std::string FileNameFromQString(const QString& name);

}  // namespace platform
