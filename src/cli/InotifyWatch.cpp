#include "cli/InotifyWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <set>

namespace marvo::cli {

namespace {

// Arrivals (created, written, moved in, touched) and departures; a folder's own removal too.
constexpr uint32_t NoticeMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB |
                                IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

TInotifyWatch::TInotifyWatch(std::function<void()> changed) : FChanged(std::move(changed)) {
  FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FFd < 0) return;
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(FFd);
    FFd = -1;
    return;
  }
  FThread = std::thread([this] { Read(); });
}

TInotifyWatch::~TInotifyWatch() {
  if (FFd < 0) return;
  const char stop = 1;
  while (write(FWake[1], &stop, 1) < 0 && errno == EINTR) {
  }
  FThread.join();
  close(FWake[0]);
  close(FWake[1]);
  close(FFd);
}

void TInotifyWatch::SetFolders(const std::vector<std::string> &folders) {
  if (FFd < 0) return;
  std::lock_guard<std::mutex> lock(FLock);
  const std::set<std::string> wanted(folders.begin(), folders.end());
  for (auto it = FWatches.begin(); it != FWatches.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    inotify_rm_watch(FFd, it->second);
    it = FWatches.erase(it);
  }
  for (const std::string &folder : wanted) {
    // Added again every time: a folder removed and made anew lost its watch with the old one. A
    // folder that cannot be watched (gone, or the user's watch limit reached) is still rescanned.
    const int wd = inotify_add_watch(FFd, folder.c_str(), NoticeMask | IN_ONLYDIR);
    if (wd >= 0) FWatches[folder] = wd;
  }
}

void TInotifyWatch::Read() {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    pollfd fds[2] = {{FFd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    bool any = false;
    while (read(FFd, buffer, sizeof buffer) > 0) any = true;
    if (any && FChanged) FChanged();
  }
}

}  // namespace marvo::cli
