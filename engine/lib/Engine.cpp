/*
 * Keeps the engine's list of work areas, numbered from 1, the current area, and a per-thread
 * last-error text. Use opens a table through WorkArea::Open, refuses an alias another area already
 * holds, and puts the area in the first empty slot, which becomes current. Select and CloseCurrent
 * change or clear the current area, and FindAlias compares aliases upper-cased with trailing
 * blanks removed.
 */
#include "Engine.h"

#include "AsciiText.h"

namespace xb {
namespace {

thread_local std::string tLastError;

}  // namespace

void SetLastError(std::string text) {
  tLastError = std::move(text);
}
const std::string& LastError() {
  return tLastError;
}

namespace detail {
Engine gEngine;
}

Result<int> Engine::Use(const std::string& path, const std::string& alias, AccessMode mode,
                        CommitLevel level) {
  if (!alias.empty() && FindAlias(alias) != 0)
    return Status::InvalidArgument("alias is already in use: " + xbcodec::UpperAscii(alias));
  auto area = WorkArea::Open(path, alias, mode, level);
  if (!area) return area.status();
  // With no alias given, the alias is only known once the area exists, since it comes from the
  // table's name, so it is checked here.
  if (alias.empty() && FindAlias((*area)->AliasName()) != 0)
    return Status::InvalidArgument("alias is already in use: " + (*area)->AliasName());
  size_t slot = 0;
  while (slot < FAreas.size() && FAreas[slot]) ++slot;
  if (slot == FAreas.size()) FAreas.emplace_back();
  FAreas[slot] = std::move(*area);
  FCurrent = int(slot) + 1;
  FCurrentArea = FAreas[slot].get();
  return FCurrent;
}

WorkArea* Engine::Area(int number) {
  if (number < 1 || size_t(number) > FAreas.size()) return nullptr;
  return FAreas[size_t(number) - 1].get();
}

int Engine::Select(int number) {
  int previous = FCurrent;
  FCurrentArea = Area(number);
  FCurrent = FCurrentArea ? number : 0;
  return previous;
}

int Engine::FindAlias(const std::string& alias) const {
  std::string wanted = xbcodec::UpperAscii(alias);
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  for (size_t i = 0; i < FAreas.size(); ++i)
    if (FAreas[i] && FAreas[i]->AliasName() == wanted) return int(i) + 1;
  return 0;
}

Status Engine::CloseCurrent() {
  WorkArea* area = Current();
  if (!area) return Status::NotFound("no work area is selected");
  Status s = area->Close();
  FAreas[size_t(FCurrent) - 1].reset();
  FCurrentArea = nullptr;
  return s;
}

}  // namespace xb
