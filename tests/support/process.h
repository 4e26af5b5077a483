// Processes that tests start: each is owned by a guard that ends and reaps
// it (and anything it started) on every way out of the test, a failed
// ASSERT, an exception or a timeout alike. A child also dies with the test
// process itself, so nothing can outlive a test that ctest had to kill.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vmtest {

using Millis = std::chrono::milliseconds;

// How long a wait may take on a loaded two-core machine before the test
// calls it a failure: generous, because a real hang is caught anyway.
constexpr Millis kPatience{60000};

struct SpawnOptions {
    std::vector<std::string> env;   // NAME=VALUE added to the test's environment
    std::string stdoutFile;         // empty: /dev/null
    std::string stderrFile;         // empty: /dev/null
    int passFd = -1;                // this descriptor stays open in the child as fd 3
    int stdoutFd = -1;              // instead of stdoutFile: this descriptor
};

class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const SpawnOptions& opt = {});
    Child(Child&& o) noexcept;
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { end(); }

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }
    bool running();
    void signal(int sig);
    // Waits for the exit: the exit status, 128 + signal when killed, or
    // nothing when it is still running after `limit`.
    std::optional<int> waitExit(Millis limit = kPatience);
    // Asks it to end (SIGTERM), then kills its whole process group after a
    // grace period, and reaps it. Safe to call more than once.
    void end(Millis grace = Millis(3000));

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a short shell command with a time limit; its standard output, with
// the trailing line ends removed. A command over its limit is killed.
std::string sh(const std::string& command, Millis limit = Millis(20000));
bool commandExists(const std::string& name);

// Polls `cond` every few milliseconds until it holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& cond, Millis limit = kPatience);

// The whole of a text file ("" when it cannot be read).
std::string slurp(const std::string& path);

// An X server of its own for one test: Xvfb picks a free display itself
// (-displayfd), so tests running side by side never share one.
class XServer {
public:
    explicit XServer(const std::string& screen = "1280x1024x24");
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    // A command run against this display ("xdotool search ...").
    std::string x(const std::string& command, Millis limit = Millis(20000)) const;
    // Starts a window manager (openbox, icewm), with `args` after its name,
    // and waits until it manages the screen.
    bool startWindowManager(const std::string& wm = "openbox", const std::vector<std::string>& args = {});
    // What the window manager said on stderr (to show when it did not start).
    std::string windowManagerLog() const { return slurp(wmLog_); }
    // Ends the window manager and the server now (a display that goes away
    // under its clients).
    void stop();
    ~XServer();

private:
    Child xvfb_, wm_;
    std::string display_, wmLog_;
};


// The command under which a tmpfs can be mounted in a mount namespace of
// its own here (a user namespace too, where those are allowed; else root's
// own), tried on `probeDir`; empty when there is none.
std::vector<std::string> mountNamespace(const std::string& probeDir);

}  // namespace vmtest
