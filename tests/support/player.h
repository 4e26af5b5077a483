// A player at the keyboard of a headless run: waits on the virtual clock,
// reads messages on with Enter, picks menu tiles and collection cells.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "backends/headless/headless.h"
#include "tests/support/trace.h"

namespace vmtest {

class Player : public TraceReader<Player> {
public:
    explicit Player(vm::HeadlessRun& r) : run(r), g(r.game()) {}
    vm::HeadlessRun& run;
    vm::Game& g;

    // Lets virtual time pass until `done` holds (false after `maxMs`).
    bool until(const std::function<bool()>& done, uint64_t maxMs = 300'000) {
        const uint64_t limit = run.now() + maxMs;
        while (!done()) {
            if (run.now() > limit) return false;
            run.advanceBy(10);
        }
        return true;
    }
    // Presses Enter whenever the game waits, until `done` holds; `readMs`
    // is how long the player looks at each message.
    bool readUntil(const std::function<bool()>& done, int maxPresses = 200, uint64_t readMs = 100) {
        for (int i = 0; i < maxPresses; ++i) {
            if (done()) return true;
            run.tap(vm::vk::Enter);
            run.advanceBy(readMs);
        }
        return done();
    }
    void press(int vk) {
        run.tap(vk);
        run.advanceBy(60);
    }
    bool on(int screen) const { return g.tickMode == vm::tick::Selecting && g.selectScreen == screen; }
    bool mainMenu() const { return on(vm::screen::MainMenu); }
    bool submenu() const { return on(vm::screen::Submenu); }
    bool collection() const { return on(vm::screen::Collection); }
    // From the main menu: the tile `tile`, Enter.
    void chooseMenuTile(int tile) {
        for (int i = 0; i < 3; ++i) press(vm::vk::Left);
        for (int i = 0; i < tile; ++i) press(vm::vk::Right);
        press(vm::vk::Enter);
    }
    void chooseSubmenuTile(int tile) {
        for (int i = 0; i < 2; ++i) press(vm::vk::Left);
        for (int i = 0; i < tile; ++i) press(vm::vk::Right);
        press(vm::vk::Enter);
    }
    void chooseCell(int row, int column) {
        for (int i = 0; i < row; ++i) press(vm::vk::Down);
        for (int i = 0; i < column; ++i) press(vm::vk::Right);
        press(vm::vk::Enter);
    }
    // A screenshot under the build tree, to look at.
    void shot(const std::string& name) {
        std::filesystem::create_directories(shotDir());
        run.shot(shotDir() + "/" + name + ".png");
    }
    static std::string shotDir() { return std::string(VALMERIO_TEST_OUTPUT_DIR) + "/playthrough"; }
};

}  // namespace vmtest
