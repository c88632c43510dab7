#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace marvo {

// The program's application object: the one place where an error that no handler caught ends,
// so that it is shown in the error box instead of ending the program.
class TMarvoApplication : public QApplication {
 public:
  using TErrorHandler = std::function<void(std::exception_ptr error)>;

  TMarvoApplication(int &argc, char **argv);

  bool notify(QObject *receiver, QEvent *event) override;

  // The main window installs its error box here; without one the box has no parent window.
  void SetErrorHandler(TErrorHandler handler) { FErrorHandler = std::move(handler); }
  static TMarvoApplication *Instance();

 private:
  TErrorHandler FErrorHandler;
};

// The application error box: the error's message with the full-stop rule, captioned with the
// application title; the warning icon for the engine's own errors, the error icon for any other.
void ShowErrorBox(QWidget *parent, std::exception_ptr error);

}  // namespace marvo
