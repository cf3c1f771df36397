// Dialogs: the modal messages, file dialogs and the beep of the desktop, behind one interface
// with no toolkit in it. The window installs the Qt implementation (platform/qt/QtDialogs.h);
// tests install a scripted one that records what was asked and answers from a queue, so no
// test ever waits on a modal dialog.
#pragma once

#include <optional>
#include <string>

namespace platform {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// What a file dialog starts with. An empty filter means none (every file shown).
struct FileDialogRequest {
  std::string initialDir;
  std::string fileName;           // proposed name, no directory part
  std::string filterDescription;  // "Export files (*.csv)"
  std::string filterPattern;      // "*.csv"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The platform's information beep (sound type 64).
  virtual void Beep() = 0;
  // A modal message box centred on the screen; closing it without a button answers Cancel
  // (OkCancel), No (YesNo) or Ok (Ok).
  virtual MessageAnswer Message(MessageIcon icon, const std::string& caption,
                                const std::string& text, MessageButtons buttons) = 0;
  // The full name chosen, or nothing when the user cancelled. Neither dialog checks that the
  // file exists, adds an extension or asks before replacing a file.
  virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

// The process's dialogs. Until one is installed, a silent implementation answers every box
// with its default button (Ok, Cancel, No) and every file dialog with a cancel.
Dialogs& CurrentDialogs();
// Installs `dialogs` (not owned; nullptr puts the silent one back). Returns the previous one.
Dialogs* SetDialogs(Dialogs* dialogs);

// The application's title: captions of the plain messages and the error report.
const std::string& ApplicationTitle();
void SetApplicationTitle(const std::string& title);

// Shortcuts for the confirmations the controls ask.
inline bool ConfirmOkCancel(const std::string& text) {
  return CurrentDialogs().Message(MessageIcon::Question, ApplicationTitle(), text,
                                  MessageButtons::OkCancel) == MessageAnswer::Ok;
}
inline bool ConfirmYesNo(const std::string& text) {
  return CurrentDialogs().Message(MessageIcon::Question, ApplicationTitle(), text,
                                  MessageButtons::YesNo) == MessageAnswer::Yes;
}
inline void Beep() {
  CurrentDialogs().Beep();
}

}  // namespace platform
