// Helpers of the GUI tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace xbtest {

// Polls QApplication::activeModalWidget() every few milliseconds (up to `timeoutMs`) and hands
// the first modal widget to `act`, which answers it. Call before the code that opens the box.
void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs = 5000);

// While one lives, what an event handler raises is caught where the event is delivered (the
// test application's notify) and its message kept here, as the application's one error report
// would show it; without one, the error passes on to whoever sent the event.
class TEventErrors {
 public:
  TEventErrors();
  ~TEventErrors();
  TEventErrors(const TEventErrors&) = delete;
  TEventErrors& operator=(const TEventErrors&) = delete;
  std::vector<std::string> Messages;

 private:
  TEventErrors* FPrevious;
};

// For the test application's notify: keeps `message` when a TEventErrors lives; false when
// none does (the error is to be passed on).
bool KeepEventError(const std::string& message);

}  // namespace xbtest
