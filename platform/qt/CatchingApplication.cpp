/*
 * Puts one catch around every event delivery, passing escaped errors to the error handler; the
 * event counts as handled only when the handler returns true.
 */
#include "CatchingApplication.h"

#include <stdexcept>
#include <utility>

namespace platform {

CatchingApplication::CatchingApplication(int& argc, char** argv, TErrorHandler onError)
    : QApplication(argc, argv), FOnError(std::move(onError)) {}

bool CatchingApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    // A missing handler, or one returning false, sends the original exception on unchanged.
    if (!FOnError || !FOnError(e)) throw;
  } catch (...) {
    if (!FOnError || !FOnError(std::runtime_error("Unknown error"))) throw;
  }
  return true;
}

}  // namespace platform
