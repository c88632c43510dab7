#pragma once

// The window's answer to SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C in the terminal
// it was started from, a plain "kill"): the same as marvoconv's. The program leaves its event loop,
// and the windows going stop the batch as closing the program does: the running task stops, its
// partial output is removed, and the rows not yet converted stay in the batch journal for the next
// start. The signal only writes a byte into a pipe; the event loop reads it, so nothing but that
// write happens inside the signal handler. After the first signal the default action is back: a
// second one ends the program at once.

#include <QObject>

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
// the signals arrives (the program's start calls it once).
void QuitOnTerminationSignals();

}  // namespace marvo
