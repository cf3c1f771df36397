/*
 * Constructs the combo only; the parent is passed to the base.
 */
#include "TdcDBLookupCombo.h"

TdcDBLookupCombo::TdcDBLookupCombo(QWidget* parent) : TdcDBCustomLookupCombo(parent) {}
