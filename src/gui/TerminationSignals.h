#pragma once

// The window's answer to SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in the terminal
// it was started from, a plain "kill"): the same as marvoconv's. The main window closes without a
// question and stops the batch as closing the program does: the running task stops, its partial
// output is removed, the rows not yet converted stay in the batch journal for the next start, and
// then the program leaves its event loop. The signal only writes a byte into a pipe; the event loop reads it, so
// nothing but that write happens inside the signal handler. After the first signal the default action is back: a second
// one ends the program at once.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace marvo {

class TTerminationSignals : public QObject {
  Q_OBJECT

 public:
  // Catches the three signals until the object goes. One at a time.
  explicit TTerminationSignals(QObject *parent = nullptr);
  ~TTerminationSignals() override;

 signals:
  // In the event loop's thread, once.
  void Received(int signal);

 private:
  void ReadSignal();

  int FReadEnd = -1;
  QSocketNotifier *FNotifier = nullptr;
};

// Makes the application leave its event loop with status 128 + the signal's number when one of
// the signals arrives (the program's start calls it once), or, once WindDownOnTerminationSignals
// has named a wind-down, hands that status to it instead.
void QuitOnTerminationSignals();

// From now on a signal calls `windDown` (in the event loop's thread) with the status, and the
// wind-down ends the loop itself when its work has stopped: the main window closes as at the
// session's end, so a batch ends through its own notices, not under a window being destroyed.
// An empty function goes back to leaving the loop at once.
void WindDownOnTerminationSignals(std::function<void(int status)> windDown);

}  // namespace marvo
