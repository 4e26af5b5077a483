// One game per user: the first start holds a lock (which the kernel drops
// when that process ends, however it ends) and leaves its process id in the
// lock file; a second start asks it to bring its window to the front.
#pragma once
#include <sys/types.h>

#include <csignal>

namespace vm {

class InstanceLock {
public:
    InstanceLock();  // takes the lock if it can
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Another start holds it: its process id (0 when unknown).
    bool heldElsewhere() const { return elsewhere_; }
    pid_t holder() const { return holder_; }
    // The holder is asked with SIGUSR1; true when the signal went.
    bool askHolderToRaise() const;

    // Before any other thread starts (SDL's included): SIGUSR1 no longer
    // ends the process, so a request that comes early waits to be read.
    static void blockRaiseSignal();
    // The holder's side: from then on SIGUSR1 is a request, which
    // raiseRequested() takes.
    void listenForRaise();
    bool raiseRequested();

private:
    int fd_ = -1;
    int signals_ = -1;
    bool elsewhere_ = false;
    pid_t holder_ = 0;
};

}  // namespace vm
