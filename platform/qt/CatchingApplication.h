// CatchingApplication: the application object with a program's one catch. An error that an
// event's handler (a button, a key in a grid, a control) lets escape goes to the error handler;
// when the handler takes it the event loop goes on, otherwise the error goes on to the caller.
// An error that is no std::exception reaches the handler as "Unknown error".
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace platform {

class CatchingApplication : public QApplication {
 public:
  // True: the error was dealt with.
  using TErrorHandler = std::function<bool(const std::exception& error)>;

  CatchingApplication(int& argc, char** argv, TErrorHandler onError);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TErrorHandler FOnError;
};

}  // namespace platform
