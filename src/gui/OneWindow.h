#pragma once

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace marvo {

// The program's well-known name on the session bus, and where its window takes files.
inline constexpr char OneWindowService[] = "org.example.marvo.videoconverter";
inline constexpr char OneWindowPath[] = "/org/example/marvo/videoconverter";
inline constexpr char OneWindowInterface[] = "org.example.marvo.videoconverter.Window";

// One window per desktop session: the first start owns the name on the session bus; a later start
// hands its files to it and ends. Without a session bus every start keeps a window of its own.
class TOneWindow : public QObject, protected QDBusContext {
  Q_OBJECT
  // moc takes only a literal here: OneWindowInterface.
  Q_CLASSINFO("D-Bus Interface", "org.example.marvo.videoconverter.Window")

 public:
  // Takes the files (none for a start without files) into the window; false when the window takes
  // nothing now (it is closing): the later start is told so and opens a window of its own.
  using TReceiver = std::function<bool(const QStringList &files)>;

  TOneWindow();
  ~TOneWindow() override;

  // Becomes the session's window, or hands `files` to the one that runs. True when they were
  // handed over: this start has nothing more to do. False when this process is to show its own
  // window (it owns the name now, there is no session bus, or the running window did not answer;
  // the reason of the last goes to standard error).
  bool HandedToRunningWindow(const QStringList &files);

  // The window that takes the files handed over from now on (files that came before are passed at
  // once). It is brought to the front with them.
  void SetReceiver(QWidget *window, TReceiver receiver);

  // True while this process owns the name.
  bool OwnsName() const { return FOwnsName; }

 public slots:
  // Over the bus: `files` are absolute paths for the list. Only processes of this user may call.
  Q_SCRIPTABLE void Open(const QStringList &files);

 private:
  bool Claim();
  bool Deliver(const QStringList &files);

  bool FOwnsName = false;
  QPointer<QWidget> FWindow;
  TReceiver FReceiver;
  QStringList FWaiting;
};

// Sends `files` (made absolute against this process's folder) to the window that owns the name.
// True when it took them; otherwise false with the bus's reason in `error`.
bool SendToRunningWindow(const QStringList &files, QString *error);

}  // namespace marvo
