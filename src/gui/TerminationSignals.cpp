/*
 * Carries a signal out of its handler and into the event loop through a non-blocking pipe. The
 * handler writes the signal's number as one byte, the notifier wakes the loop, and ReadSignal
 * takes the byte out and emits Received. The wind-down is looked up only when that arrives, so the
 * two public functions may be called in either order.
 */
#include "gui/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <utility>

namespace marvo {

namespace {

constexpr std::array<int, 3> CaughtSignals = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler, so a plain integer the handler may read at any time.
volatile sig_atomic_t WriteEnd = -1;

void WriteSignal(int signal) {
  // write may change errno, which the interrupted code may be about to read.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  if (WriteEnd >= 0) {
    // A full pipe already holds a signal the loop will read.
    const ssize_t written = write(WriteEnd, &number, 1);
    static_cast<void>(written);
  }
  errno = saved;
}

std::function<void(int status)> &WindDown() {
  static std::function<void(int status)> windDown;
  return windDown;
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

}  // namespace

TTerminationSignals::TTerminationSignals(QObject *parent) : QObject(parent) {
  int ends[2];
  // Without a pipe FReadEnd stays -1, the signals keep their present actions and the destructor
  // has nothing to undo.
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  FReadEnd = ends[0];
  WriteEnd = ends[1];
  FNotifier = new QSocketNotifier(FReadEnd, QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::ReadSignal);
  for (int signal : CaughtSignals) SetHandler(signal, WriteSignal);
}

TTerminationSignals::~TTerminationSignals() {
  if (FReadEnd < 0) return;
  // Handlers go first, then WriteEnd, then the descriptors, so a late signal does not write to a
  // closed one.
  for (int signal : CaughtSignals) SetHandler(signal, SIG_DFL);
  const int writeEnd = WriteEnd;
  WriteEnd = -1;
  close(writeEnd);
  close(FReadEnd);
}

void TTerminationSignals::ReadSignal() {
  unsigned char number = 0;
  if (read(FReadEnd, &number, 1) != 1) return;
  // Further bytes may wait in the pipe; they stay unread, so Received comes once.
  FNotifier->setEnabled(false);
  for (int signal : CaughtSignals) SetHandler(signal, SIG_DFL);
  emit Received(number);
}

void QuitOnTerminationSignals() {
  auto *catcher = new TTerminationSignals(QCoreApplication::instance());
  QObject::connect(catcher, &TTerminationSignals::Received, [](int signal) {
    // SIGTERM is 15, giving 143; SIGINT is 2, giving 130.
    const int status = 128 + signal;
    if (WindDown())
      WindDown()(status);
    else
      QCoreApplication::exit(status);
  });
}

void WindDownOnTerminationSignals(std::function<void(int status)> windDown) {
  WindDown() = std::move(windDown);
}

}  // namespace marvo
