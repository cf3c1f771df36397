// SettingsContext: an expression context whose engine-wide answers (exact matching, the
// two-digit-year window, the date format, today's date) come from the engine's settings and
// the local clock; what a record holds is the derived context's to say.
#pragma once

#include <string>

#include "EngineSettings.h"
#include "expr/Expression.h"

namespace xb {

class SettingsContext : public ExprContext {
 public:
  bool Exact() const override { return Settings().exact; }
  int Epoch() const override { return Settings().epoch; }
  int DateFormat() const override { return Settings().dateFormat; }
  bool Century() const override { return Settings().century; }
  std::string Today() const override;
};

}  // namespace xb
