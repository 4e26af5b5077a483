/*
 * Starts child processes, waits for them with time limits and cleans up after them, and builds on
 * that to run shell commands, a private X server and a window manager. Each child leads a process
 * group of its own, so that what it started can be killed with it. Its exit status is collected
 * once, in waitExit, and kept; after that no signal is sent, because the process id may have been
 * reused. The probes go through sh and judge by the output a command prints.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vmtest {

namespace {

using Clock = std::chrono::steady_clock;

struct Fds {
    int in = -1, out = -1, err = -1, pass = -1;
};

int openForWriting(const std::string& path) {
    return ::open(path.empty() ? "/dev/null" : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// fork + exec in a process group of its own, with the given descriptors as
// its standard ones; everything it needs is built before the fork.
pid_t spawnWith(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const Fds& fds) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string name = kv.substr(0, kv.find('='));
        bool replaced = false;
        // The = is part of the comparison, so an extra DISPLAYX=1 does not replace DISPLAY.
        for (const auto& x : extraEnv) replaced |= x.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) envStrings.push_back(kv);
    }
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    // These pointers lead into argv and envStrings, which must not change before the exec.
    // Allocating in the child instead could deadlock on a lock that another thread held at the
    // fork.
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envStrings) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Dies with the test process, whatever way that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come, so the child
        // leaves by itself.
        if (::getppid() != parent) _exit(125);
        ::dup2(fds.in >= 0 ? fds.in : devnull, 0);
        ::dup2(fds.out, 1);
        ::dup2(fds.err, 2);
        // dup2 leaves close-on-exec off on the copy, so descriptor 3 survives the exec; XServer
        // relies on that number.
        if (fds.pass >= 0) ::dup2(fds.pass, 3);
        ::execvpe(args[0], args.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers inherited from the parent. 127 is also
        // what a shell reports for a command not found.
        _exit(127);
    }
    if (devnull >= 0) ::close(devnull);
    if (pid > 0) ::setpgid(pid, pid);  // also from here, so it holds before the parent goes on
    return pid;
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const SpawnOptions& opt) {
    Fds fds;
    // A given descriptor is duplicated, so the closes below leave the caller's own open.
    fds.out = opt.stdoutFd >= 0 ? ::fcntl(opt.stdoutFd, F_DUPFD_CLOEXEC, 0) : openForWriting(opt.stdoutFile);
    fds.err = openForWriting(opt.stderrFile);
    fds.pass = opt.passFd;
    if (fds.out >= 0 && fds.err >= 0) pid_ = spawnWith(argv, opt.env, fds);
    if (fds.out >= 0) ::close(fds.out);
    if (fds.err >= 0) ::close(fds.err);
}

Child::Child(Child&& o) noexcept : pid_(o.pid_), status_(o.status_) { o.pid_ = -1; }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        // The process held so far is ended first, since its id is about to be overwritten.
        end();
        pid_ = o.pid_;
        status_ = o.status_;
        o.pid_ = -1;
    }
    return *this;
}

bool Child::running() {
    if (pid_ <= 0 || status_) return false;
    // waitid with WNOHANG also returns 0 when nothing has ended and then leaves si_pid at 0, hence
    // the cleared struct and the pid test.
    siginfo_t info{};
    // WNOWAIT: the process stays a zombie, so its group id cannot be reused
    // before waitExit has cleared the group.
    if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) return false;
    return true;
}

void Child::signal(int sig) {
    if (pid_ > 0 && !status_) ::kill(pid_, sig);
}

std::optional<int> Child::waitExit(Millis limit) {
    if (pid_ <= 0) return std::nullopt;
    if (status_) return status_;
    const auto until = Clock::now() + limit;
    // running() is asked before the clock, so a limit of 0 still collects a child that has ended.
    while (running()) {
        if (Clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(Millis(10));
    }
    ::kill(-pid_, SIGKILL);  // whatever it left behind in its group
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void Child::end(Millis grace) {
    if (pid_ <= 0 || status_) return;
    ::kill(pid_, SIGTERM);
    // SIGTERM went to the child alone; when it exits in time, waitExit kills the rest of its
    // group. The long wait after the group's SIGKILL is there to collect the status.
    if (!waitExit(grace)) {
        ::kill(-pid_, SIGKILL);
        waitExit(Millis(60000));
    }
}

std::string sh(const std::string& command, Millis limit) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return {};
    SpawnOptions opt;
    opt.stdoutFd = p[1];
    // The parent's write end is closed once the child has its own, as read() reports the end only
    // when no copy is open. A background process that keeps the output open holds the loop until
    // the limit.
    Child child({"/bin/sh", "-c", command}, opt);
    ::close(p[1]);
    std::string out;
    const auto until = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd pfd{p[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, int(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    ::close(p[0]);
    const auto left = std::chrono::duration_cast<Millis>(until - Clock::now());
    // The deadline may have passed, so the remaining time is held at 0 or above. A command still
    // running is ended, and what it printed so far is returned.
    if (!child.waitExit(std::max(left, Millis(0)))) child.end(Millis(500));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool commandExists(const std::string& name) { return !sh("command -v " + name).empty(); }

bool waitUntil(const std::function<bool()>& cond, Millis limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        // Tested at least once, whatever the limit; a slow cond is not cut short.
        if (cond()) return true;
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(Millis(20));
    }
}

XServer::XServer(const std::string& screen) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    SpawnOptions opt;
    opt.passFd = p[1];
    // -noreset: the server would otherwise reset each time its last client
    // leaves (a probe, a command), refusing connections meanwhile.
    xvfb_ = Child({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, opt);
    ::close(p[1]);
    // Xvfb writes the display number it took.
    std::string number;
    const auto until = Clock::now() + kPatience;
    while (xvfb_.started()) {
        const auto left = std::chrono::duration_cast<Millis>(until - Clock::now()).count();
        pollfd pfd{p[0], POLLIN, 0};
        if (left <= 0 || ::poll(&pfd, 1, int(left)) <= 0) break;
        char c;
        // Reading stops at the newline, so 99 and a newline become display :99.
        if (::read(p[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    ::close(p[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) display_ = ":" + number;
    // Xvfb names its display before it has finished starting: wait until a
    // client can connect.
    if (!display_.empty() && !waitUntil([&] { return x("xdpyinfo >/dev/null && echo up") == "up"; })) display_.clear();
    if (display_.empty()) xvfb_.end();
}

XServer::~XServer() {
    stop();
    if (!wmLog_.empty()) std::filesystem::remove(wmLog_);
}

void XServer::stop() {
    // The window manager is a client of the server, so it goes first.
    wm_.end();
    xvfb_.end();
}

std::string XServer::x(const std::string& command, Millis limit) const {
    return sh("export DISPLAY=" + display_ + "; { " + command + "; } 2>/dev/null", limit);
}

bool XServer::startWindowManager(const std::string& wm, const std::vector<std::string>& args) {
    if (!ok() || !commandExists(wm)) return false;
    std::vector<std::string> argv{wm};
    if (wm == "openbox") argv.push_back("--sm-disable");
    argv.insert(argv.end(), args.begin(), args.end());
    wmLog_ = (std::filesystem::temp_directory_path() / ("valmerio-wm-" + std::to_string(::getpid()) + ".log")).string();
    wm_ = Child(argv, SpawnOptions{{"DISPLAY=" + display_}, "", wmLog_, -1});
    // A window manager that runs says so on the root window.
    return waitUntil([&] { return x("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; });
}

std::vector<std::string> mountNamespace(const std::string& probeDir) {
    if (!commandExists("unshare")) return {};
    const std::vector<std::vector<std::string>> ways = {
        {"unshare", "--user", "--map-root-user", "--mount"},
        {"unshare", "--mount"},  // root without user namespaces
    };
    for (const auto& way : ways) {
        std::string cmd;
        for (const auto& w : way) cmd += w + " ";
        // The trial mount lives in the new namespace and goes away with the command. The first way
        // that prints ok is returned, as the prefix for later commands.
        if (sh(cmd + "sh -c 'mount -t tmpfs -o size=16k tmpfs " + probeDir + " && echo ok' 2>/dev/null") == "ok") return way;
    }
    return {};
}

std::string slurp(const std::string& path) {
    std::ifstream i(path, std::ios::binary);
    std::stringstream ss;
    ss << i.rdbuf();
    return ss.str();
}

}  // namespace vmtest
