/*
 * Wraps each list command on the translation or item table in Guarded, which turns a thrown error
 * into a false result. Other errors are shown through the report, while EAbort returns false
 * silently.
 */
#include "TItemLists.h"

#include "AsciiText.h"
#include "TField.h"
#include "TLedger.h"

template <typename Step>
bool TItemLists::Guarded(Step step) {
  try {
    step();
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const std::exception& e) {
    FReport.ShowError(TLedger::StandardErrorText(e.what()));
    return false;
  }
}

bool TItemLists::Add(TItemList list) {
  return Guarded([&] { Table(list).AppendBlank(); });
}

bool TItemLists::Edit(TItemList list) {
  return Guarded([&] { Table(list).Edit(); });
}

bool TItemLists::Save(TItemList list) {
  return Guarded([&] { Table(list).Post(); });
}

bool TItemLists::Cancel(TItemList list) {
  return Guarded([&] { Table(list).Cancel(); });
}

bool TItemLists::ToggleDeleted(TItemList list) {
  // The beep sounds before the step runs, even when the step then fails.
  FReport.Beep();
  return Guarded([&] {
    TXbTable& table = Table(list);
    table.CheckBrowseMode();
    if (table.Deleted())
      table.Recall();
    else
      table.Delete();
  });
}

bool TItemLists::PurgeDeleted() {
  return Guarded([&] {
    // Both lists leave edit mode before either is packed, so a failed post stops the purge before
    // any records are removed.
    FTranslations.CheckBrowseMode();
    FItems.CheckBrowseMode();
    FTranslations.Pack();
    FTranslations.GoTop();
    FItems.Pack();
    FItems.GoTop();
  });
}

bool TItemLists::CopyItemText() {
  // When no record is being edited or added, this returns true without changing anything.
  if (FTranslations.State() != dsEdit && FTranslations.State() != dsInsert) return true;
  return Guarded([&] {
    TField* picked = FTranslations.FieldByName("ITEM_OUT");
    TField* item = FItems.FieldByName("ITEM_OUT");
    // Codes compare as the translation compares them: letter case and trailing blanks aside.
    auto code = [](const TField* f) {
      std::string text = f->AsString();
      // For "AB  " this gives "AB"; for an all-blank text, npos + 1 wraps to 0 and erases
      // everything.
      return text.erase(text.find_last_not_of(' ') + 1);
    };
    // An empty item list or a different code returns from the step, and the command still answers
    // true.
    if (FItems.IsEmpty() || !xbcodec::EqualsNoCase(code(item), code(picked))) return;
    FTranslations.FieldByName("TEXT_OUT")->SetAsString(FItems.FieldByName("TEXT_OUT")->AsString());
  });
}
