/*
 * Helpers for GUI tests: a polling timer that hands the next modal widget to a callback, and a
 * stack of TEventErrors collectors that the application's notify fills through KeepEventError.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

namespace xbtest {

void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs) {
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act = std::move(act), timeoutMs] {
    QWidget* modal = QApplication::activeModalWidget();
    // Polling continues until a modal shows or the timeout passes; after a timeout act is never
    // called.
    if (!modal && clock->elapsed() < timeoutMs) return;
    timer->stop();
    timer->deleteLater();
    if (modal) act(modal);
  });
  timer->start(5);
}

namespace {
TEventErrors* CurrentEventErrors = nullptr;
}

// Collectors nest: each one remembers the previous and restores it on destruction, so they must be
// destroyed in reverse order.
TEventErrors::TEventErrors() : FPrevious(CurrentEventErrors) {
  CurrentEventErrors = this;
}

TEventErrors::~TEventErrors() {
  CurrentEventErrors = FPrevious;
}

bool KeepEventError(const std::string& message) {
  if (!CurrentEventErrors) return false;
  CurrentEventErrors->Messages.push_back(message);
  return true;
}

}  // namespace xbtest
