#include "TLedgerApplication.h"

#include <QFileInfo>

#include "Dialogs.h"
#include "TLedger.h"

TLedgerApplication::TLedgerApplication(int& argc, char** argv)
    : CatchingApplication(argc, argv, [](const std::exception& error) {
        // An operation ended on purpose has nothing to report.
        if (!dynamic_cast<const EAbort*>(&error)) ShowStandardError(error.what());
        return true;
      }) {
  // The title of the messages is the executable's name without its extension.
  platform::SetApplicationTitle(QFileInfo(applicationFilePath()).completeBaseName().toStdString());
}

void TLedgerApplication::ShowStandardError(const std::string& message) {
  platform::CurrentDialogs().Message(platform::MessageIcon::Error, platform::ApplicationTitle(),
                                     TLedger::StandardErrorText(message),
                                     platform::MessageButtons::Ok);
}
