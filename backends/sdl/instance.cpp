#include "backends/sdl/instance.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vm {

InstanceLock::InstanceLock() {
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
        char buf[32] = {};
        const ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
        long pid = 0;
        if (n > 0 && std::from_chars(buf, buf + n, pid).ec == std::errc() && pid > 0) holder_ = pid_t(pid);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Ours: leave the process id for a second start to find.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
    if (signals_ >= 0) ::close(signals_);
}

bool InstanceLock::askHolderToRaise() const { return holder_ > 0 && ::kill(holder_, SIGUSR1) == 0; }

// SIGUSR1 is blocked in every thread (this runs before any other thread
// starts, and threads take the mask of the one that makes them) and read
// from a descriptor instead, so no handler and no shared flag are needed.
void InstanceLock::blockRaiseSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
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
    while (::read(signals_, &info, sizeof info) == ssize_t(sizeof info)) asked = true;
    return asked;
}

}  // namespace vm
