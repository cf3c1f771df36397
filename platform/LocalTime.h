// Today's date on the user's clock.
#pragma once

namespace platform {

struct TLocalDate {
  int Year = 0;   // four digits
  int Month = 0;  // 1-12
  int Day = 0;    // 1-31
};

TLocalDate Today();

}  // namespace platform
