/*
 * Event delivery is wrapped in a catch-all: whatever a handler throws travels as an exception_ptr
 * to the installed error handler or, without one, to ShowErrorBox. The event then counts as
 * unhandled and the event loop goes on.
 */
#include "gui/MarvoApplication.h"

#include "app/ErrorBoxText.h"
#include "app/GlobalUnit.h"
#include "engine/EngineTypes.h"
#include "gui/dialogs/UiSeams.h"

namespace marvo {

TMarvoApplication::TMarvoApplication(int &argc, char **argv) : QApplication(argc, argv) {}

TMarvoApplication *TMarvoApplication::Instance() {
  // Null when there is no application object or it is of another class.
  return dynamic_cast<TMarvoApplication *>(QCoreApplication::instance());
}

bool TMarvoApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (FErrorHandler)
      FErrorHandler(error);
    else
      ShowErrorBox(activeWindow(), error);
    return false;
  }
}

void ShowErrorBox(QWidget *parent, std::exception_ptr error) {
  QMessageBox::Icon icon = QMessageBox::Critical;
  std::string message;
  try {
    // Rethrowing recovers the type; the engine's clause comes first to choose the warning icon.
    std::rethrow_exception(error);
  } catch (const FFmpegException &engineError) {
    icon = QMessageBox::Warning;
    message = engineError.what();
  } catch (const std::exception &otherError) {
    message = otherError.what();
  } catch (...) {
    message = "Unknown error";
  }
  ui::ShowMessage(parent, icon, QString::fromStdString(GlobalObject().AppName()),
                  QString::fromStdString(ErrorBoxText(message)));
}

}  // namespace marvo
