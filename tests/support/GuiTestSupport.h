// Helpers of the GUI tests.
#pragma once

#include <functional>

class QWidget;

namespace xbtest {

// Polls QApplication::activeModalWidget() every few milliseconds (up to `timeoutMs`) and hands
// the first modal widget to `act`, which answers it. Call before the code that opens the box.
void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs = 5000);

}  // namespace xbtest
