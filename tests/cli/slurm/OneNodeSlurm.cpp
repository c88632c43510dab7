/*
 * Brings up a private one-node Slurm cluster as child processes and takes it down again. The
 * constructor lays out a temporary folder, writes the key and slurm.conf, then starts munged,
 * slurmctld and slurmd in that order, waiting for each to answer before the next because the later
 * ones depend on the earlier. Start records each child in FDaemons, which WaitFor polls and the
 * destructor stops. The first failure goes into FError, and later waits then return at once.
 */
#include "OneNodeSlurm.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace marvo::test {

namespace {

// A TCP port nobody listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick an unused port, which getsockname then reads back; if either call
  // fails the result stays -1.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  // Closing releases the port so that the daemon given this number can bind it.
  close(fd);
  return port;
}

std::string ShortHostName() {
  // The zeroed array and the length less one keep the name terminated even when it is cut.
  // "node7.lab" gives "node7"; a name without a dot is returned whole.
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  std::string host = name;
  return host.substr(0, host.find('.'));
}

}  // namespace

TOneNodeSlurm::TOneNodeSlurm() {
  const std::string dir = FDir.Path();
  // munged wants a folder others cannot write into, and its key readable by its owner only.
  chmod(dir.c_str(), 0711);
  mkdir((dir + "/state").c_str(), 0700);
  mkdir((dir + "/spool").c_str(), 0700);
  {
    // The inner block closes the stream, so the whole key is written out before munged starts.
    std::ofstream key(dir + "/munge.key", std::ios::binary);
    std::random_device device;
    for (int i = 0; i < 1024; ++i) key.put(static_cast<char>(device()));
  }
  chmod((dir + "/munge.key").c_str(), 0400);
  WriteConfig();
  // Must precede the daemons and the readiness checks: child processes inherit it, and scontrol
  // and sinfo find this cluster through it.
  setenv("SLURM_CONF", (dir + "/slurm.conf").c_str(), 1);

  const std::string mungeLog = dir + "/munged.log";
  Start({"munged", "--foreground", "--force", "--key-file=" + dir + "/munge.key", "--socket=" + dir + "/munge.sock",
         "--pid-file=" + dir + "/munged.pid", "--log-file=" + mungeLog, "--seed-file=" + dir + "/munged.seed"},
        dir + "/munged.out");
  // An early return still leaves a constructed object, so the destructor stops whatever was
  // started.
  if (!WaitFor("munged", 60, dir + "/munged.out", &TOneNodeSlurm::MungeReady)) return;
  Start({"slurmctld", "-D", "-f", dir + "/slurm.conf"}, dir + "/slurmctld.out");
  if (!WaitFor("slurmctld", 60, dir + "/slurmctld.out", &TOneNodeSlurm::ControllerReady)) return;
  Start({"slurmd", "-D", "-f", dir + "/slurm.conf"}, dir + "/slurmd.out");
  WaitFor("slurmd (its node never became idle)", 60, dir + "/slurmd.out", &TOneNodeSlurm::NodeIdle);
}

TOneNodeSlurm::~TOneNodeSlurm() {
  if (!FDaemons.empty() && ControllerReady()) {
    // Tasks left by a failed test would outlive slurmd; they are this cluster's only.
    std::string jobs;
    RunCommand("squeue -h -o %A 2>/dev/null", &jobs);
    std::istringstream ids(jobs);
    for (std::string id; ids >> id;) RunCommand("scancel " + ShellQuote(id) + " 2>/dev/null");
  }
  // Last started, first stopped: munged goes last, so the Slurm daemons can still authenticate
  // while they shut down.
  for (auto it = FDaemons.rbegin(); it != FDaemons.rend(); ++it) {
    kill(*it, SIGTERM);
    int status = 0;
    bool gone = false;
    // Up to 100 polls 100 ms apart give each daemon about 10 s to end before SIGKILL; the blocking
    // waitpid then reaps it.
    for (int i = 0; i < 100 && !gone; ++i) {
      gone = waitpid(*it, &status, WNOHANG) == *it;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!gone) {
      kill(*it, SIGKILL);
      waitpid(*it, &status, 0);
    }
  }
}

void TOneNodeSlurm::WriteConfig() {
  const std::string dir = FDir.Path();
  // The controller and the node use the same name, since one machine plays both parts.
  const std::string host = ShortHostName();
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  std::ofstream conf(dir + "/slurm.conf");
  conf << "ClusterName=marvotest\n"
       << "SlurmctldHost=" << host << "\n"
       << "SlurmUser=root\nSlurmdUser=root\n"
       << "SlurmctldPort=" << FreePort() << "\n"
       << "SlurmdPort=" << FreePort() << "\n"
       << "AuthType=auth/munge\nCredType=cred/munge\n"
       << "AuthInfo=socket=" << dir << "/munge.sock\n"
       << "StateSaveLocation=" << dir << "/state\n"
       << "SlurmdSpoolDir=" << dir << "/spool\n"
       << "SlurmctldPidFile=" << dir << "/slurmctld.pid\n"
       << "SlurmdPidFile=" << dir << "/slurmd.pid\n"
       << "SlurmctldLogFile=" << dir << "/slurmctld.log\n"
       << "SlurmdLogFile=" << dir << "/slurmd.log\n"
       << "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
       << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
       << "JobAcctGatherType=jobacct_gather/none\nAccountingStorageType=accounting_storage/none\n"
       << "MpiDefault=none\nReturnToService=2\n"
       // Jobs start within a second of their submission, not at the next minute's pass.
       << "SchedulerParameters=sched_interval=1\n"
       << "NodeName=" << host << " CPUs=" << cpus << " RealMemory=1000 State=UNKNOWN\n"
       << "PartitionName=marvo Nodes=" << host << " Default=YES MaxTime=INFINITE State=UP\n";
}

pid_t TOneNodeSlurm::Start(const std::vector<std::string> &argv, const std::string &logFile) {
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Taken before the fork, so the child can tell whether its parent died before prctl took effect;
  // in that case no death signal would come.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The daemon goes with the test even when the test is killed (a ctest timeout).
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    execvp(args[0], args.data());
    // Reached only when execvp fails. Standard error is already the log file, so WaitFor can quote
    // this message in FError.
    dprintf(STDERR_FILENO, "cannot run %s: %s (scripts/install-deps.sh --test installs slurm-wlm and munge)\n", args[0],
            strerror(errno));
    // _exit skips the exit handlers and stream buffers copied from the test process.
    _exit(127);
  }
  if (log >= 0) close(log);
  if (pid < 0) {
    if (FError.empty()) FError = "cannot start " + argv[0];
    return -1;
  }
  FDaemons.push_back(pid);
  return pid;
}

bool TOneNodeSlurm::WaitFor(const std::string &what, int seconds, const std::string &log,
                            bool (TOneNodeSlurm::*ready)()) {
  // Also guards FDaemons.back() below: when fork failed, Start set FError and added no entry.
  if (!FError.empty()) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if ((this->*ready)()) return true;
    // A daemon that ended will not become ready.
    int status = 0;
    if (waitpid(FDaemons.back(), &status, WNOHANG) == FDaemons.back()) {
      // Already reaped, so its process id may be reused and the destructor must not signal it.
      FDaemons.pop_back();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  // Both a timeout and an early exit end here; a daemon that merely timed out stays in FDaemons
  // for the destructor.
  FError = what + " did not start; its output:\n" + FileText(log);
  for (const char *other : {"/slurmctld.log", "/slurmd.log", "/munged.log"})
    if (log.find(other) == std::string::npos && access((FDir.Path() + other).c_str(), R_OK) == 0)
      FError += std::string("\n") + other + ":\n" + FileText(FDir.Path() + other);
  return false;
}

bool TOneNodeSlurm::MungeReady() {
  // The socket file can exist before munged answers, so a credential is requested through it as
  // well.
  return access((FDir.Path() + "/munge.sock").c_str(), F_OK) == 0 &&
         RunCommand("munge -n -S " + ShellQuote(FDir.Path() + "/munge.sock") + " >/dev/null 2>&1") == 0;
}

bool TOneNodeSlurm::ControllerReady() {
  // The pipeline's status is grep's: 0 only when the ping output contains UP.
  return RunCommand("scontrol ping 2>/dev/null | grep -q UP") == 0;
}

bool TOneNodeSlurm::NodeIdle() {
  std::string state;
  RunCommand("sinfo -h -o %T 2>/dev/null", &state);
  // A prefix test: "idle" and its newline pass, while "down" or empty output does not.
  return state.rfind("idle", 0) == 0;
}

}  // namespace marvo::test
