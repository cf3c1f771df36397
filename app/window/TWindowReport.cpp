/*
 * Passes each ledger report to the platform: the beep, or the current dialogs' message with one OK
 * button. Only the icon and title change: "Information" boxes carry that fixed title, and the
 * others carry the application's title.
 */
#include "TWindowReport.h"

#include "Dialogs.h"

using platform::MessageButtons;
using platform::MessageIcon;

void TWindowReport::Beep() {
  platform::Beep();
}

void TWindowReport::Show(const std::string& text) {
  platform::CurrentDialogs().Message(MessageIcon::None, platform::ApplicationTitle(), text,
                                     MessageButtons::Ok);
}

void TWindowReport::ShowInformation(const std::string& text) {
  platform::CurrentDialogs().Message(MessageIcon::Information, "Information", text,
                                     MessageButtons::Ok);
}

void TWindowReport::ShowError(const std::string& text) {
  platform::CurrentDialogs().Message(MessageIcon::Error, platform::ApplicationTitle(), text,
                                     MessageButtons::Ok);
}
