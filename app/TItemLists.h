// TItemLists: the upkeep of the two lists the user keeps, the translation table and the item
// list, as the window's list commands do it: add, edit, save, cancel, mark deleted or restore,
// purge, and the copy of an item's description into the translation record that picked it.
// No toolkit here: the window's handlers call these and only show and hide their panels.
//
// Every command reports an error of the table component through the standard error report and
// answers false; it then leaves the tables as the failed step left them.
#pragma once

#include "TLedgerReport.h"
#include "TXbTable.h"

enum class TItemList { Translations, Items };

class TItemLists {
 public:
  TItemLists(TXbTable& translations, TXbTable& items, TLedgerReport& report)
      : FTranslations(translations), FItems(items), FReport(report) {}

  // Starts a new record at the end of `list` (in the record buffer only, until Save).
  bool Add(TItemList list);
  // Starts editing the current record of `list` (on an empty list, a new record).
  bool Edit(TItemList list);
  // Writes the record being added or edited; false, with the record still pending, when the
  // write failed.
  bool Save(TItemList list);
  // Drops the record being added, or the changes to the one being edited.
  bool Cancel(TItemList list);
  // The information beep, then the current record's deletion mark toggled. A pending change of
  // the list is written first, so a pick not yet posted is not lost under the re-read record.
  bool ToggleDeleted(TItemList list);
  // Removes the records marked deleted from both lists and puts each on its first record,
  // after writing their pending changes.
  bool PurgeDeleted();
  // After a pick of an item for the current translation record: its TEXT_OUT becomes the
  // item's description. Only while the record is being edited or added, and only when the item
  // list stands on the item the record now holds (codes compared ignoring letter case and
  // trailing blanks); otherwise the record is left as it is.
  bool CopyItemText();

 private:
  TXbTable& Table(TItemList list) {
    return list == TItemList::Translations ? FTranslations : FItems;
  }
  template <typename Step>
  bool Guarded(Step step);

  TXbTable& FTranslations;
  TXbTable& FItems;
  TLedgerReport& FReport;
};
