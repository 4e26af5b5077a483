#include "backends/sdl/instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace vm {

namespace {

// The value a second start sends with its request: it waits for an answer.
// A bare SIGUSR1 (kill -USR1 from a shell) raises the window and is not
// answered.
constexpr int kAsking = 0x766d;

// 'T' or 't' in /proc/PID/stat: stopped by a signal or a debugger.
bool isStopped(pid_t pid) {
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0) return false;
    const std::string stat(buf, size_t(n));
    const size_t close = stat.rfind(')');  // the command name may hold anything
    return close != std::string::npos && close + 2 < stat.size() && (stat[close + 2] == 'T' || stat[close + 2] == 't');
}

std::string exeOf(pid_t pid) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace

std::string displayName(const char* videoDriver) {
    const std::string driver = videoDriver ? videoDriver : "";
    if (driver == "x11") {
        // ":0", ":0.0" and "unix:0.1" are one display: the screen number is no part of it.
        std::string d = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        const size_t colon = d.rfind(':');
        std::string host = colon == std::string::npos ? d : d.substr(0, colon);
        std::string number = colon == std::string::npos ? "" : d.substr(colon + 1);
        if (const size_t dot = number.find('.'); dot != std::string::npos) number.erase(dot);
        if (host == "unix") host.clear();
        return "x11 " + host + ":" + number;
    }
    if (driver == "wayland") {
        const char* w = std::getenv("WAYLAND_DISPLAY");
        return "wayland " + std::string(w && *w ? w : "wayland-0");
    }
    return driver;
}

InstanceLock::InstanceLock(const std::string& display) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/valmerio-" + std::to_string(::getuid()) + ".lock";
    // The file may lie in a folder others can write to (/tmp): never follow
    // a link, and use it only when it is our own plain file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return;  // cannot tell: let the player play
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        elsewhere_ = errno == EWOULDBLOCK;
        char buf[512] = {};
        const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
        const std::string text(buf, n > 0 ? size_t(n) : 0);
        const size_t end = text.find('\n');
        long pid = 0;
        if (end != std::string::npos && std::from_chars(text.data(), text.data() + end, pid).ec == std::errc() && pid > 0) {
            holder_ = pid_t(pid);
            const size_t next = text.find('\n', end + 1);
            if (next != std::string::npos) holderDisplay_ = text.substr(end + 1, next - end - 1);
        }
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Ours: leave the process id and the display for a second start to find.
    const std::string note = std::to_string(::getpid()) + "\n" + display + "\n";
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, note.data(), note.size(), 0);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
    if (signals_ >= 0) ::close(signals_);
    for (int pidfd : askers_)
        if (pidfd >= 0) ::close(pidfd);
}

// The request goes with a value the holder knows; its answer, SIGUSR2, is
// waited for (blocked since the start, so it cannot end this process).
InstanceLock::Raise InstanceLock::askHolderToRaise(int waitMs) const {
    if (holder_ <= 0) return Raise::NotAsked;
    if (isStopped(holder_)) return Raise::Stopped;
    sigval value{};
    value.sival_int = kAsking;
    if (::sigqueue(holder_, SIGUSR1, value) != 0) return Raise::NotAsked;
    sigset_t answer;
    sigemptyset(&answer);
    sigaddset(&answer, SIGUSR2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        timespec ts{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
        siginfo_t info;
        if (::sigtimedwait(&answer, &info, &ts) == SIGUSR2) {
            if (info.si_pid == holder_) return Raise::Raised;
        } else if (errno != EINTR) {
            break;
        }
    }
    return isStopped(holder_) ? Raise::Stopped : Raise::NoAnswer;
}

// SIGUSR1 and SIGUSR2 are blocked in every thread (this runs before any
// other thread starts, and threads take the mask of the one that makes
// them) and read from a descriptor or waited for instead, so no handler and
// no shared flag are needed.
void InstanceLock::blockRaiseSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void InstanceLock::listenForRaise() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
    signals_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

bool InstanceLock::raiseRequested() {
    if (signals_ < 0) return false;
    bool asked = false;
    signalfd_siginfo info;
    while (::read(signals_, &info, sizeof info) == ssize_t(sizeof info)) {
        asked = true;
        // A second start of ours waits for the answer: the process itself,
        // held by a descriptor while it still waits, so that the answer can
        // never reach another process that took its number since.
        if (info.ssi_code == SI_QUEUE && info.ssi_int == kAsking && info.ssi_uid == ::getuid()) {
            const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(info.ssi_pid), 0));
            if (pidfd >= 0) askers_.push_back(pidfd);
            else if (exeOf(pid_t(info.ssi_pid)) == exeOf(::getpid())) askers_.push_back(-int(info.ssi_pid));
        }
    }
    return asked;
}

void InstanceLock::raised() {
    for (int asker : askers_) {
        if (asker >= 0) {
            ::syscall(SYS_pidfd_send_signal, asker, SIGUSR2, nullptr, 0);
            ::close(asker);
        } else {
            ::kill(pid_t(-asker), SIGUSR2);  // a kernel without process descriptors
        }
    }
    askers_.clear();
}

}  // namespace vm
