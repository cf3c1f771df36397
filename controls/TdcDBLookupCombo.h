// TdcDBLookupCombo: the lookup combo as windows place it; all behaviour is the base's.
#pragma once

#include "TdcDBCustomLookupCombo.h"

class TdcDBLookupCombo : public TdcDBCustomLookupCombo {
  Q_OBJECT

 public:
  explicit TdcDBLookupCombo(QWidget* parent = nullptr);
};
