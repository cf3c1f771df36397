// TdcDataBound: a control bound to one field of a data source (the data-aware edit, the lookup
// combo). A grid gives its custom edit controls its data source and their column's field.
#pragma once

#include <string>

class TDataSource;

class TdcDataBound {
 public:
  virtual ~TdcDataBound() = default;
  virtual void SetDataSource(TDataSource* source) = 0;
  virtual void SetDataField(const std::string& fieldName) = 0;
};
