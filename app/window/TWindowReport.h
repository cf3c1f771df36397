// TWindowReport: the ledger's messages as the window shows them, through the desktop's dialogs
// (platform::CurrentDialogs): the information beep, the plain message with the application's
// title, the "Information" box and the standard error report.
#pragma once

#include "TLedgerReport.h"

class TWindowReport : public TLedgerReport {
 public:
  void Beep() override;
  void Show(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void ShowError(const std::string& text) override;
};
