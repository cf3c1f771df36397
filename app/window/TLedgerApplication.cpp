#include "TLedgerApplication.h"

#include <QFileInfo>
#include <exception>

#include "Dialogs.h"
#include "TLedger.h"

TLedgerApplication::TLedgerApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The title of the messages is the executable's name without its extension.
  platform::SetApplicationTitle(QFileInfo(applicationFilePath()).completeBaseName().toStdString());
}

bool TLedgerApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const EAbort&) {
    // An operation ended on purpose: nothing to report.
  } catch (const std::exception& e) {
    ShowStandardError(e.what());
  } catch (...) {
    ShowStandardError("Unknown error");
  }
  return true;
}

void TLedgerApplication::ShowStandardError(const std::string& message) {
  platform::CurrentDialogs().Message(platform::MessageIcon::Error, platform::ApplicationTitle(),
                                     TLedger::StandardErrorText(message),
                                     platform::MessageButtons::Ok);
}
