#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace marvo::cli {

// The kernel's change notices (inotify) for a set of folders, read on a thread of its own. Every
// batch of notices calls `changed` on that thread; the notices themselves are not passed on, since
// the watch looks at the folder again anyway. The command line uses inotify directly: it has no Qt
// event loop for a QFileSystemWatcher, and its main thread waits in the plain dispatcher.
class TInotifyWatch {
 public:
  explicit TInotifyWatch(std::function<void()> changed);
  ~TInotifyWatch();
  TInotifyWatch(const TInotifyWatch &) = delete;
  TInotifyWatch &operator=(const TInotifyWatch &) = delete;

  // False when the system gives no inotify instance (the watch then relies on its rescans).
  bool Ok() const { return FFd >= 0; }
  // Watches exactly these folders from now on.
  void SetFolders(const std::vector<std::string> &folders);

 private:
  void Read();

  std::function<void()> FChanged;
  int FFd = -1;
  int FWake[2] = {-1, -1};
  std::mutex FLock;
  std::map<std::string, int> FWatches;  // folder -> watch descriptor
  std::thread FThread;
};

}  // namespace marvo::cli
