// TdcIniAttributes: where a grid would save and load its layout. Nothing is read or written
// unless Enabled is set, and no grid of this program sets it; the settings are kept so that a
// window can state them.
#pragma once

#include <string>

struct TdcIniAttributes {
  bool Enabled = false;
  std::string Delimiter = ";;";
  std::string FileName;
  std::string SectionName;
};
