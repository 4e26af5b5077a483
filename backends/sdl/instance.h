// One game per user: the first start holds a lock (which the kernel drops
// when that process ends, however it ends) and leaves its process id and
// the display its window is on in the lock file; a second start on the same
// display asks it to bring its window to the front, and says what came of it.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

namespace vm {

// The display a window of this process goes to, as SDL's video driver
// reaches it ("x11 :0", "wayland wayland-0"): two starts with the same name
// show their windows on the same screen.
std::string displayName(const char* videoDriver);

class InstanceLock {
public:
    // Takes the lock if it can, and then notes `display` in it.
    explicit InstanceLock(const std::string& display);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another start holds it: its process id (0 when unknown), and the
    // display it noted (empty when unknown).
    bool heldElsewhere() const { return elsewhere_; }
    pid_t holder() const { return holder_; }
    const std::string& holderDisplay() const { return holderDisplay_; }

    // What came of asking the holder to raise its window.
    enum class Raise {
        Raised,       // it raised its window and said so
        Stopped,      // it is stopped (SIGSTOP, a debugger): it cannot now
        NoAnswer,     // asked, but it did not say it had within `waitMs`
        NotAsked,     // no process to ask
    };
    Raise askHolderToRaise(int waitMs) const;

    // Before any other thread starts (SDL's included): SIGUSR1 and SIGUSR2
    // no longer end the process, so a request or an answer that comes early
    // waits to be read.
    static void blockRaiseSignal();
    // The holder's side: from then on SIGUSR1 is a request, which
    // raiseRequested() takes; raised() answers the starts that asked.
    void listenForRaise();
    bool raiseRequested();
    void raised();

private:
    int fd_ = -1;
    int signals_ = -1;
    bool elsewhere_ = false;
    pid_t holder_ = 0;
    std::string holderDisplay_;
    // The starts waiting for an answer: process descriptors (a process id,
    // negated, where the kernel has none).
    std::vector<int> askers_;
};

}  // namespace vm
