// Clicks and taps on a virtual clock: a click chooses as the keys do (the
// same trace, sounds and state as the arrows and Enter a player would
// press), a click beside the choices of a selection screen does nothing,
// and scripts take clicks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// Centres of the choices, in picture pixels.
constexpr int kMenuX[] = {106, 282, 450, 626}, kMenuY = 274;
constexpr int kSubX[] = {193, 369, 545};
constexpr int kCellX[] = {154, 370, 594}, kCellY[] = {198, 342};
constexpr int kSettingsX = 368, kSettingsY[] = {234, 266, 298};

// A game of its own folder (a settings answer writes there), opened on the
// screen a case wants.
struct Rig {
    TempGameDir dir;
    std::unique_ptr<vmtest::Run> run;
    Rig() {
        dir.writeAllAssets();
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();  // a first start: the settings screen
    }
    Game& g() { return run->game(); }
    bool until(const std::function<bool()>& done, uint64_t limitMs = 10000) {
        for (uint64_t t = 0; t < limitMs && !done(); t += 5) run->advanceBy(5);
        return done();
    }
    bool on(int screen) { return g().tickMode == tick::Selecting && g().selectScreen == screen; }
    void leaveSettings() {
        g().総合(tick::Nothing);
        g().msgbx.hide();
        g().ConfigrationS.hide();
    }
    void mainMenu() {
        leaveSettings();
        g().evttr2(sw::IntoMenu);
        ASSERT_TRUE(until([&] { return on(screen::MainMenu); }));
    }
    void submenu() {
        mainMenu();
        for (int k : {vk::Right, vk::Right, vk::Enter}) run->tap(k);
        ASSERT_TRUE(until([&] { return on(screen::Submenu); }));
    }
    void collection() {
        mainMenu();
        run->tap(vk::Enter);
        ASSERT_TRUE(until([&] { return on(screen::Collection); }));
    }
    void greeting() {
        leaveSettings();
        g().evttr(scene::Greeting);
        run->advanceBy(3000);
    }
};

using Open = void (Rig::*)();

struct Case {
    const char* what;
    Open open;
    std::vector<int> before;  // keys pressed first
    int x, y;
    PointerButton button;
    std::vector<int> keys;    // what the click must equal
};

// The trace from `from` on, less the pointer's own lines.
std::vector<std::string> traceFrom(const HeadlessRun& run, size_t from) {
    std::vector<std::string> out;
    for (size_t i = from; i < run.traceLines().size(); ++i)
        if (run.traceLines()[i].find(" pointer ") == std::string::npos) out.push_back(run.traceLines()[i]);
    return out;
}

}  // namespace

TEST(Pointer, AClickEqualsTheKeysThatWouldChooseTheSame) {
    const PointerButton P = PointerButton::Primary, S = PointerButton::Secondary;
    const Case cases[] = {
        {"main menu, the last tile", &Rig::mainMenu, {}, kMenuX[3], kMenuY, P,
         {vk::Right, vk::Right, vk::Right, vk::Enter}},
        {"main menu, back to the first tile", &Rig::mainMenu, {vk::Right, vk::Right}, kMenuX[0], kMenuY, P,
         {vk::Left, vk::Left, vk::Enter}},
        {"main menu, the tile under the cursor", &Rig::mainMenu, {}, kMenuX[0], kMenuY, P, {vk::Enter}},
        {"main menu, a tile's corner pixel", &Rig::mainMenu, {}, 216 + 131, 176 + 195, P, {vk::Right, vk::Enter}},
        {"main menu, between two tiles", &Rig::mainMenu, {}, 200, kMenuY, P, {}},
        {"main menu, above the tiles", &Rig::mainMenu, {vk::Right}, kMenuX[1], 175, P, {}},
        {"main menu, secondary", &Rig::mainMenu, {}, kMenuX[2], kMenuY, S, {vk::Shift}},
        {"submenu, the last tile", &Rig::submenu, {}, kSubX[2], kMenuY, P, {vk::Right, vk::Right, vk::Enter}},
        {"submenu, secondary anywhere", &Rig::submenu, {}, 5, 5, S, {vk::Shift}},
        {"submenu, where a main-menu tile was", &Rig::submenu, {}, 60, kMenuY, P, {}},
        {"collection, the far cell", &Rig::collection, {}, kCellX[2], kCellY[1], P,
         {vk::Down, vk::Right, vk::Right, vk::Enter}},
        {"collection, back to the first cell", &Rig::collection, {vk::Down, vk::Right}, kCellX[0], kCellY[0], P,
         {vk::Up, vk::Left, vk::Enter}},
        {"collection, a coming-soon cell", &Rig::collection, {}, kCellX[0], kCellY[1], P, {vk::Down, vk::Enter}},
        {"collection, between the rows", &Rig::collection, {}, kCellX[1], 270, P, {}},
        {"collection, secondary", &Rig::collection, {}, kCellX[1], kCellY[0], S, {vk::Shift}},
        {"settings, the third row", &Rig::leaveSettings, {}, kSettingsX, kSettingsY[2], P,
         {vk::Down, vk::Down, vk::Enter}},
        {"settings, the panel's top border", &Rig::leaveSettings, {vk::Down}, kSettingsX, 216, P, {vk::Up, vk::Enter}},
        {"settings, beside the panel", &Rig::leaveSettings, {}, 100, kSettingsY[0], P, {}},
        {"a scene, anywhere", &Rig::greeting, {}, 700, 20, P, {vk::Enter}},
        {"a scene, secondary", &Rig::greeting, {}, 300, 300, S, {vk::Shift}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig clicked, keyed;
        // The settings cases stay on the first start's settings screen.
        if (c.open != &Rig::leaveSettings) {
            (clicked.*c.open)();
            (keyed.*c.open)();
        }
        if (testing::Test::HasFatalFailure()) return;
        for (Rig* r : {&clicked, &keyed})
            for (int k : c.before) r->run->tap(k);
        ASSERT_EQ(clicked.run->now(), keyed.run->now());
        const size_t from = clicked.run->traceLines().size();
        ASSERT_EQ(from, keyed.run->traceLines().size());
        const uint64_t end = clicked.run->now() + 4000;

        clicked.run->click(c.x, c.y, c.button);
        for (int k : c.keys) keyed.run->tap(k);
        clicked.run->advanceTo(end);
        keyed.run->advanceTo(end);

        EXPECT_EQ(traceFrom(*clicked.run, from), traceFrom(*keyed.run, from));
        EXPECT_EQ(clicked.g().stateJson(), keyed.g().stateJson());
        EXPECT_EQ(clicked.g().keyCode, key::None);
        // The click said what it landed on.
        const std::string said = clicked.run->traceLines()[from];
        EXPECT_NE(said.find(" pointer "), std::string::npos) << said;
        if (c.button == P && c.keys.empty()) {
            EXPECT_NE(said.find("no choice"), std::string::npos) << said;
        }
    }
}

// What lies under a point comes from the panels as they are placed and
// shown, and only while a selection screen takes the keys.
TEST(Pointer, ChoiceUnderAPoint) {
    Rig rig;
    Game& g = rig.g();
    EXPECT_EQ(g.choiceAt(kSettingsX, kSettingsY[1]), 1);
    EXPECT_EQ(g.choiceAt(160, 216 + 99), 2);  // the bottom border
    EXPECT_EQ(g.choiceAt(159, kSettingsY[0]), -1);
    rig.mainMenu();
    struct Point {
        int x, y, choice;
    } menu[] = {{40, 176, 0}, {171, 371, 0}, {172, 274, -1}, {215, 274, -1}, {216, 274, 1}, {kMenuX[2], kMenuY, 2},
                {691, 274, 3}, {692, 274, -1}, {kMenuX[3], 372, -1}, {-5, -5, -1}, {2000, 2000, -1}};
    for (const Point& p : menu) EXPECT_EQ(g.choiceAt(p.x, p.y), p.choice) << p.x << "," << p.y;
    rig.run->tap(vk::Enter);  // tile 0: the collection
    ASSERT_TRUE(rig.until([&] { return rig.on(screen::Collection); }));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(g.choiceAt(kCellX[c], kCellY[r]), 3 * r + c);
    EXPECT_EQ(g.choiceAt(240, kCellY[0]), -1);
    // The close effect: no selection screen, no choice.
    rig.run->tap(vk::Shift);
    EXPECT_NE(g.tickMode, tick::Selecting);
    EXPECT_EQ(g.choiceAt(kCellX[0], kCellY[0]), -1);
}

// A key pressed while a click's keys are still being pressed takes over:
// the click's remaining keys are dropped.
TEST(Pointer, AKeyTakesOverFromAClick) {
    Rig rig;
    rig.mainMenu();
    Game& g = rig.g();
    rig.run->click(kMenuX[3], kMenuY);
    ASSERT_TRUE(rig.until([&] { return g.menuCursor == 1; }));
    rig.run->keyDown(vk::Left);
    rig.run->advanceBy(100);
    rig.run->keyUp(vk::Left);
    rig.run->advanceBy(500);
    EXPECT_EQ(g.menuCursor, 0);
    EXPECT_TRUE(rig.on(screen::MainMenu)) << "no Enter of the click may follow";
}

// Scripts take clicks: the first start's settings answered by clicks alone.
TEST(Pointer, ScriptsClickAndSayWhatIsWrongWithABadClick) {
    TempGameDir dir;
    dir.writeAllAssets();
    const std::string script = dir.file("s.txt"), state = dir.file("s.json"), err = dir.file("err.txt");
    dir.write("s.txt", "at 500 click " + std::to_string(kSettingsX) + " " + std::to_string(kSettingsY[2]) +
                           "\nat 1500 click 368 266   # the second font\nat 2500 state s.json\nat 2600 quit\n");
    vmtest::Child ok({VALMERIO_EXE, "--headless", "--script", script, "--game-dir", dir.path()}, {{}, "", err});
    ASSERT_EQ(ok.waitExit(), 0) << vmtest::slurp(err);
    const std::string json = vmtest::slurp(state);
    EXPECT_NE(json.find("\"cpuClass\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"fontChoice\": 1"), std::string::npos) << json;

    for (const char* bad : {"at 10 click 5", "at 10 rclick", "at 10 click a b", "at 10 click 1 2 3", "at 10 click 1 9999999"}) {
        SCOPED_TRACE(bad);
        dir.write("bad.txt", std::string("at 0 state x.json\n") + bad + "\n");
        vmtest::Child run({VALMERIO_EXE, "--headless", "--script", dir.file("bad.txt"), "--game-dir", dir.path()},
                          {{}, "", err});
        EXPECT_EQ(run.waitExit(), 2);
        const std::string said = vmtest::slurp(err);
        EXPECT_NE(said.find("bad.txt:2:"), std::string::npos) << said;
    }
}
