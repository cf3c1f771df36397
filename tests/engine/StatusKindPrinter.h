// How a failure's kind reads in a failed expectation ("corrupt" rather than a number).
#pragma once

#include <ostream>

#include "Status.h"

namespace xb {

inline void PrintTo(StatusKind kind, std::ostream* out) {
  switch (kind) {
    case StatusKind::kOk:
      *out << "ok";
      return;
    case StatusKind::kNotFound:
      *out << "not found";
      return;
    case StatusKind::kCorrupt:
      *out << "corrupt";
      return;
    case StatusKind::kIo:
      *out << "I/O";
      return;
    case StatusKind::kInvalidArgument:
      *out << "invalid argument";
      return;
    case StatusKind::kBusy:
      *out << "busy";
      return;
  }
  *out << "kind " << static_cast<int>(kind);
}

}  // namespace xb
