// The scenes on a virtual clock: every step of the opening, director and
// anthology scenes, checked from the trace (steps, texts, tunes, pictures,
// effects, sounds, the progress file) and from the state they hand over.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/trace.h"

using namespace vm;
using vmtest::TempGameDir;

namespace {

// A game folder with every asset, started (a first run brings up the
// settings screen) and then set idle so that a test starts the scene it wants.
struct SceneRig : vmtest::TraceReader<SceneRig> {
    // Declared before run, so it is destroyed after the game that was started on its path.
    TempGameDir dir;
    std::unique_ptr<vmtest::Run> run;

    // The default of 600000 ms is ten minutes, ten times the default limit of until(), so a tune
    // does not reach its end while a test waits for something else. A test that needs the end
    // passes a small number.
    explicit SceneRig(int tuneMillis = 600000) {
        dir.writeAllAssets(tuneMillis);
        restart();
    }
    // A fresh game in the same folder, without progress file.
    void restart() {
        // On the first call there is no run and nothing to remove. Later the progress file has to
        // go before the new game starts, or the start-up would read the flags left by the scene
        // before.
        if (run) run->files().remove("D_System.");
        // This destroys the old Run and its Game, so a Game reference taken from g() before a
        // restart must not be used after it. Tests that restart in a loop fetch g() again each
        // time.
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();
        g().総合(tick::Nothing);
        g().msgbx.hide();
        g().ConfigrationS.hide();
    }
    Game& g() { return run->game(); }

    void startScene(int n) {
        // A test may start a scene when the one before has already handed over and left the game
        // in Switch mode, so the mode is set back to Nothing first.
        g().総合(tick::Nothing);
        g().evttr(n);
    }
    // Runs the clock until the main timer has fired once more.
    void tick() {
        // The clock moves 1 ms at a time so that the call returns right after the tick, before
        // later ones can change the state. The loop has no limit and needs a running main timer.
        const int before = run->ticks();
        while (run->ticks() == before) run->advanceBy(1);
    }
    // Runs the clock until done() holds; false after limitMs.
    bool until(const std::function<bool()>& done, uint64_t limitMs = 60000) {
        // The condition is tested before the clock moves, so one that already holds costs no time.
        // It is tested once more after the last millisecond, so a condition met exactly at the
        // limit still counts.
        for (uint64_t t = 0; t < limitMs && !done(); ++t) run->advanceBy(1);
        return done();
    }
    // Both parts are needed: the rights screen goes on to the title without leaving Scene mode,
    // while other scenes end by changing the mode to Switch.
    bool inScene(int n) { return g().tickMode == tick::Scene && g().eventNo == n; }
    // Enter held through one tick, on every tick, until the scene hands over.
    bool pressThrough(int n, int limitTicks = 5000) {
        // The loop stops right after the tick that hands over, before the next switch runs. The
        // checks for stepNo 1 after a scene depend on that.
        for (int i = 0; i < limitTicks && inScene(n); ++i) {
            run->keyDown(vk::Enter);
            tick();
            run->keyUp(vk::Enter);
        }
        return !inScene(n);
    }
    // Enter for one tick at a time until the scene reaches `step`.
    bool pressUntilStep(int n, int step, int limitTicks = 5000) {
        // The step is tested before the key goes down, so the call returns with Enter released and
        // the wanted step not yet run. A caller can then run that step alone with tick().
        for (int i = 0; i < limitTicks && inScene(n) && g().stepNo != step; ++i) {
            run->keyDown(vk::Enter);
            tick();
            run->keyUp(vk::Enter);
        }
        // The scene is checked again because stepNo is also used after the hand-over, so an equal
        // number alone would not show that this scene got there.
        return inScene(n) && g().stepNo == step;
    }

    uint32_t pixel(int x, int y) {
        const Frame f = run->frame();
        // Pixels are stored row by row; the top byte is masked off so that the result compares
        // with plain 24-bit colours. x and y must lie inside the frame, as nothing checks them.
        return f.pixels[size_t(y * f.width + x)] & 0xFFFFFF;
    }
};

// Both ends are included, so a single step is written {1, 1}.
struct Range {
    int first, last;
};

// Joins the ranges in the order given, not sorted, since a scene may jump: {{1, 1}, {100, 102},
// {2, 4}} gives 1, 100, 101, 102, 2, 3, 4.
std::vector<int> steps(std::initializer_list<Range> ranges) {
    std::vector<int> out;
    for (auto r : ranges)
        for (int s = r.first; s <= r.last; ++s) out.push_back(s);
    return out;
}

// Texts of one column, with the rows listed singly because a scene may skip some, as in {0, {15,
// 16, 17, 18, 22}}.
struct Rows {
    int column;
    std::vector<int> rows;
};
// Both ends are included: rowRange(2, 6, 10) holds the five rows 6 to 10.
Rows rowRange(int column, int first, int last) {
    Rows r{column, {}};
    for (int i = first; i <= last; ++i) r.rows.push_back(i);
    return r;
}
// Builds the lines as the trace writes them: {rowRange(2, 6, 10), {2, {5}}} gives "message 2 6" up
// to "message 2 10" and then "message 2 5".
std::vector<std::string> messages(std::initializer_list<Rows> parts) {
    std::vector<std::string> out;
    for (auto& p : parts)
        for (int r : p.rows) out.push_back("message " + std::to_string(p.column) + " " + std::to_string(r));
    return out;
}
std::vector<std::string> tunes(std::initializer_list<const char*> events) {
    return std::vector<std::string>(events.begin(), events.end());
}
// Adds the trace wording for a load into buffer2, the one target the scene test keeps when it
// collects backgrounds.
std::vector<std::string> pictures(std::initializer_list<const char*> paths) {
    std::vector<std::string> out;
    for (auto p : paths) out.push_back(std::string("picture ") + p + " -> buffer2");
    return out;
}
// Keeps opens, stops and ends in one list in trace order, so a test can see that one tune stopped
// before the next opened. rfind with position 0 matches only at the start of a line.
std::vector<std::string> tuneLines(const SceneRig& rig, size_t from) {
    std::vector<std::string> out;
    for (auto& l : rig.linesSince(from))
        if (l.rfind("tune open ", 0) == 0 || l.rfind("tune stop ", 0) == 0 || l.rfind("tune end ", 0) == 0)
            out.push_back(l);
    return out;
}

// ---- every director and anthology scene, played through with Enter ----

struct SceneCase {
    const char* name;
    int eventNo;
    // The scene's choices depend on these: a greeting goes to the menu the first time and to the
    // submenu later, and the spoiler guard returns to where fromMainMenu says.
    int greetingSeen, episodeSeen, fromMainMenu;  // state before the scene
    std::vector<int> path;                         // the steps, in order
    std::vector<std::string> texts;                // "message COLUMN ROW", in order
    std::vector<std::string> tuneEvents;           // opens, stops and ends, in order
    std::vector<std::string> backgrounds;          // pictures loaded into buffer2
    int nextSwitch;
    int costumeView;                               // -1: left as it was
    // True where the scene turns a seen flag from 0 to 1. An episode played with episodeSeen
    // already 1 writes nothing, nor do the director scenes other than the first greeting.
    bool writesProgress;
};

const char* const kTheme = "midi\\Gabriels_theme.dsm";

std::vector<SceneCase> sceneCases() {
    const auto office = pictures({"graphic\\background\\Office.dsg"});
    // The theme loops and the fanfare plays once. It ends in a "tune stop" and not a "tune end"
    // because Enter, pressed on every tick, cuts it off before it has played out.
    const auto greetingTunes = tunes({"tune open midi\\Gabriels_theme.dsm loop 1", "tune stop midi\\Gabriels_theme.dsm",
                                      "tune open midi\\fin2.dsm loop 0", "tune stop midi\\fin2.dsm"});
    const auto lectureTunes = tunes({"tune open midi\\Gabriels_theme.dsm loop 1", "tune stop midi\\Gabriels_theme.dsm"});
    const auto spoilerTunes = tunes({"tune open midi\\sorry.dsm loop 1", "tune stop midi\\sorry.dsm"});
    // The events shared by the episodes with a single tune: that tune looped and stopped, then the
    // closing fanfare once. Episode 3 changes tunes midway and spells out its own list.
    auto episodeTunes = [](const char* tune) {
        const std::string t = tune;
        return std::vector<std::string>{"tune open " + t + " loop 1", "tune stop " + t, "tune open midi\\fin.dsm loop 0",
                                        "tune stop midi\\fin.dsm"};
    };
    // Used for two cases, since the costume scene of episode 3 is expected to show the same texts,
    // tune and picture as that of episode 2.
    const auto costume2Texts = messages({rowRange(2, 6, 10), {2, {5}}});
    const auto costume2Picture = pictures({"graphic\\event\\captive2_costume.dsj"});
    // Step numbers from 100 up are side sequences that return to the main run. In episode 1 the
    // path is step 1, then 100 to 102, then 2 to 46.
    return {
        {"greeting, first time", scene::Greeting, 0, 0, 0, steps({{1, 35}}), messages({rowRange(0, 0, 14)}),
         greetingTunes, office, sw::IntoMenu, -1, true},
        {"greeting, again", scene::Greeting, 1, 0, 0, steps({{1, 35}}), messages({rowRange(0, 0, 14)}), greetingTunes,
         office, sw::IntoSubmenu, -1, false},
        {"lecture", scene::Lecture, 1, 1, 0, steps({{1, 39}}), messages({rowRange(0, 47, 63)}), lectureTunes, office,
         sw::IntoSubmenu, -1, false},
        {"coming soon (its tune goes on)", scene::ComingSoon, 1, 0, 0, steps({{1, 15}}),
         messages({{0, {15, 16, 17, 18, 22}}}), tunes({"tune open midi\\sorry.dsm loop 1"}), office,
         sw::IntoCollection, -1, false},
        {"spoiler guard from the main menu", scene::SpoilerGuard, 1, 0, 1, steps({{1, 13}}),
         messages({{0, {19, 20, 21, 22}}}), spoilerTunes, office, sw::IntoMenu, -1, false},
        {"spoiler guard from the submenu", scene::SpoilerGuard, 1, 0, 0, steps({{1, 13}}),
         messages({{0, {19, 20, 21, 22}}}), spoilerTunes, office, sw::IntoSubmenu, -1, false},
        {"episode 1, first episode seen", scene::Anthology1, 1, 0, 0, steps({{1, 1}, {100, 102}, {2, 46}}),
         messages({rowRange(1, 0, 20)}), episodeTunes("midi\\Devastated.dsm"),
         pictures({"graphic\\event\\captive1.dsj"}), sw::IntoCollection, 0, true},
        {"episode 1, seen before", scene::Anthology1, 1, 1, 0, steps({{1, 1}, {100, 102}, {2, 46}}),
         messages({rowRange(1, 0, 20)}), episodeTunes("midi\\Devastated.dsm"),
         pictures({"graphic\\event\\captive1.dsj"}), sw::IntoCollection, 0, false},
        {"episode 1, costume", scene::Anthology1Costume, 1, 0, 0, steps({{1, 17}}), messages({rowRange(2, 0, 5)}),
         episodeTunes("midi\\Alone.dsm"), pictures({"graphic\\event\\captive1_costume.dsj"}), sw::IntoCollection, 1,
         true},
        {"episode 2", scene::Anthology2, 1, 0, 0, steps({{1, 1}, {4, 6}, {100, 103}, {7, 30}, {110, 115}, {31, 91}}),
         messages({rowRange(1, 21, 62), {1, {20}}}), episodeTunes("midi\\Gobrine.dsm"),
         pictures({"graphic\\event\\gobline1.dsj", "graphic\\event\\captive2.dsj"}), sw::IntoCollection, 0, true},
        {"episode 2, costume", scene::Anthology2Costume, 1, 1, 0, steps({{1, 17}}), costume2Texts,
         episodeTunes("midi\\exercises.dsm"), costume2Picture, sw::IntoCollection, 1, false},
        {"episode 3", scene::Anthology3, 1, 0, 0,
         steps({{1, 1}, {4, 6}, {100, 103}, {7, 8}, {110, 115}, {9, 24}, {120, 125}, {25, 30}, {130, 133}, {31, 37}}),
         messages({rowRange(1, 63, 77), {1, {20}}}),
         tunes({"tune open midi\\Morning.dsm loop 1", "tune stop midi\\Morning.dsm", "tune open midi\\Gobrine.dsm loop 1",
                "tune stop midi\\Gobrine.dsm", "tune open midi\\Morning.dsm loop 1", "tune stop midi\\Morning.dsm",
                "tune open midi\\fin.dsm loop 0", "tune stop midi\\fin.dsm"}),
         pictures({"graphic\\event\\captive3.dsj", "graphic\\event\\gobline1.dsj", "graphic\\event\\captive3.dsj"}), 5, 0,
         true},
        {"episode 3, costume (as episode 2, costume)", scene::Anthology3Costume, 1, 0, 0, steps({{1, 17}}),
         costume2Texts, episodeTunes("midi\\exercises.dsm"), costume2Picture, sw::IntoCollection, 1, true},
    };
}

TEST(Scenes, EveryStepTextTunePictureAndHandOver) {
    SceneRig rig;
    for (const SceneCase& c : sceneCases()) {
        SCOPED_TRACE(c.name);
        // Each case needs a folder without a progress file, as the check at the end takes the
        // file's existence as proof that this scene wrote it.
        rig.restart();
        Game& g = rig.g();
        g.greetingSeen = c.greetingSeen;
        g.episodeSeen = c.episodeSeen;
        g.fromMainMenu = c.fromMainMenu;
        // The table expects 0 or 1 where a scene sets costumeView, so a 7 found afterwards means
        // that the scene left the flag alone.
        g.costumeView = 7;  // hand-over flags: which ones the scene sets
        g.keepMenuBackdrop = 7;
        // Taken before the start so that step 1 is included and everything the start-up traced is
        // left out.
        const size_t from = rig.mark();
        rig.startScene(c.eventNo);
        ASSERT_TRUE(rig.pressThrough(c.eventNo));

        EXPECT_EQ(rig.stepPath(c.eventNo, from), c.path);
        EXPECT_EQ(rig.linesStarting("message ", from), c.texts);
        EXPECT_EQ(tuneLines(rig, from), c.tuneEvents);
        std::vector<std::string> backgrounds;
        // The portrait is loaded in the office scenes too, but into Chr_synth, so the target is
        // what tells a background from it.
        for (auto& l : rig.linesStarting("picture ", from))
            if (l.find("-> buffer2") != std::string::npos) backgrounds.push_back(l);
        EXPECT_EQ(backgrounds, c.backgrounds);

        // Handed over at step 1 of the next switch, which has not run yet.
        EXPECT_EQ(g.tickMode, tick::Switch);
        EXPECT_EQ(g.switchNo, c.nextSwitch);
        EXPECT_EQ(g.stepNo, 1);
        EXPECT_EQ(g.totalInterval, 50);
        EXPECT_FALSE(g.msgbx.visible);
        EXPECT_EQ(g.effectKind, 0);
        // -1 in the table stands for the 7 set above: the director scenes do not touch the flag,
        // episodes set 0 and costume scenes 1.
        EXPECT_EQ(g.costumeView, c.costumeView == -1 ? 7 : c.costumeView);
        EXPECT_EQ(g.keepMenuBackdrop, 7);
        EXPECT_EQ(g.fromMainMenu, c.fromMainMenu);
        // The last close effect left the screen black.
        EXPECT_EQ(rig.pixel(368, 200), 0u);

        const bool director = c.eventNo <= scene::SpoilerGuard;  // the scenes in his office come first
        EXPECT_EQ(g.greetingSeen, director && c.eventNo == scene::Greeting ? 1 : c.greetingSeen);
        EXPECT_EQ(g.episodeSeen, director ? c.episodeSeen : 1);
        EXPECT_EQ(rig.countSince(from, "write D_System."), c.writesProgress ? 1 : 0);
        // The trace names the file with its trailing dot, while on disk it is "D_System" without
        // one.
        EXPECT_EQ(rig.dir.exists("D_System"), c.writesProgress);
        // The portrait only in the office.
        EXPECT_EQ(rig.countSince(from, "picture charact\\Gabe_1m.dsg -> Chr_synth"), director ? 1 : 0);
    }
}

TEST(Scenes, ProgressWrittenTheFirstTimeOnly) {
    SceneRig rig;
    Game& g = rig.g();
    g.greetingSeen = 1;
    // The three scenes run in one game without a restart. The first finds episodeSeen at 0 and
    // writes; the other two, one of them a repeat, find 1, so the count stays at one.
    for (int n : {8, 10, 8}) {
        rig.startScene(n);
        ASSERT_TRUE(rig.pressThrough(n));
        EXPECT_EQ(g.costumeView, 1);
    }
    EXPECT_EQ(g.episodeSeen, 1);
    EXPECT_EQ(rig.countSince(0, "write D_System."), 1);
    // Cleared in memory first, so that the 1 checked below can only have come from the file.
    g.episodeSeen = 0;
    ASSERT_TRUE(g.readProgressFile());
    EXPECT_EQ(g.episodeSeen, 1);

    // The greeting has its own flag, so its first showing adds a second write and its repeat adds
    // none.
    g.greetingSeen = 0;
    for (int i = 0; i < 2; ++i) {
        rig.startScene(scene::Greeting);
        ASSERT_TRUE(rig.pressThrough(3));
    }
    EXPECT_EQ(g.greetingSeen, 1);
    EXPECT_EQ(g.switchNo, sw::IntoSubmenu);  // the second greeting returns to the submenu
    EXPECT_EQ(rig.countSince(0, "write D_System."), 2);
}

// ---- the rights and title screens ----

TEST(Opening, RightsScreenWithoutAKeyMovesOnAfterItsTimedWait) {
    SceneRig rig;
    Game& g = rig.g();
    const size_t from = rig.mark();
    rig.startScene(scene::Rights);
    ASSERT_TRUE(rig.until([&] { return rig.inScene(scene::Title); }));
    EXPECT_EQ(rig.stepPath(1, from).front(), 1);
    // The picture has to be loaded by step 1 itself, directly after the step's own trace line.
    EXPECT_EQ(rig.indexOf(from, "picture graphic\\event\\author.dsg -> buffer2"),
              rig.indexOf(from, "step 1 1") + 1);
    EXPECT_GE(rig.indexOf(from, "effect open"), 0);
    EXPECT_EQ(rig.countSince(from, "sound 99 "), 1);
    // 50 rounds of steps 4 and 5, then step 4 once more.
    EXPECT_EQ(rig.countSince(from, "step 1 4"), 51);
    EXPECT_EQ(rig.countSince(from, "step 1 5"), 50);
    EXPECT_EQ(g.waitCount, 0);
    // Left to finish by itself; no decision sound.
    EXPECT_EQ(rig.countSince(from, "sound stop"), 0);
    EXPECT_EQ(rig.countSince(from, "sound 0 "), 0);
    EXPECT_GE(rig.indexOf(from, "effect close"), rig.indexOf(from, "step 1 6"));
    EXPECT_EQ(g.stepNo, 1);

    // The title waits for ever with its music.
    const size_t titleFrom = rig.mark();
    // A full minute without a key. The title must stay at step 4 with its tune opened once and
    // neither stopped nor ended.
    rig.run->advanceBy(60000);
    EXPECT_TRUE(rig.inScene(scene::Title));
    EXPECT_EQ(g.stepNo, 4);
    EXPECT_EQ(tuneLines(rig, titleFrom), tunes({"tune open midi\\title.dsm loop 1"}));

    EXPECT_EQ(rig.stepPath(2, titleFrom), steps({{1, 4}}));
    EXPECT_EQ(rig.countSince(titleFrom, "picture graphic\\event\\title.dsj -> buffer2"), 1);
}

TEST(Opening, KeyHeldFromTheRightsScreenEndsTheTitleAtItsStep4) {
    SceneRig rig;
    Game& g = rig.g();
    const size_t from = rig.mark();
    rig.startScene(scene::Rights);
    // Round 10 of the 50 in the timed wait, so leaving it a moment later is due to the key and not
    // to the time running out.
    ASSERT_TRUE(rig.until([&] { return g.stepNo == 5 && g.waitCount == 10; }));
    rig.run->keyDown(vk::Enter);  // and held
    rig.tick();
    rig.tick();
    EXPECT_EQ(g.stepNo, 6);
    // The rights screen leaves the key pending, and that is why the title below spends a single
    // tick at its waiting step.
    EXPECT_EQ(g.keyCode, key::Enter);  // not taken
    EXPECT_GE(rig.indexOf(from, "sound stop"), 0);
    EXPECT_GT(rig.indexOf(from, "sound 0 "), rig.indexOf(from, "sound stop"));

    ASSERT_TRUE(rig.until([&] { return rig.inScene(scene::Greeting); }));  // greeting not seen yet
    EXPECT_EQ(rig.stepPath(2, from), steps({{1, 7}}));
    EXPECT_EQ(rig.countSince(from, "step 2 4"), 1);  // one tick at the wait
    // One decision sound from the rights screen and one from the title, both from the same held
    // key.
    EXPECT_EQ(rig.countSince(from, "sound 0 "), 2);
    EXPECT_EQ(g.keyCode, key::None);                    // the title took it
    EXPECT_EQ(tuneLines(rig, from), tunes({"tune open midi\\title.dsm loop 1", "tune stop midi\\title.dsm"}));
}

TEST(Opening, KeyReleasedBeforeTheTitleLeavesItWaiting) {
    SceneRig rig;
    Game& g = rig.g();
    g.greetingSeen = 1;
    // This flag and the next start at the opposite of what is expected at the end, 1 and 0, so the
    // test sees the title set both.
    g.fromMainMenu = 0;
    g.keepMenuBackdrop = 1;
    rig.startScene(scene::Rights);
    ASSERT_TRUE(rig.until([&] { return g.stepNo == 4; }));
    rig.run->tap(vk::Enter);
    ASSERT_TRUE(rig.until([&] { return rig.inScene(scene::Title) && g.stepNo == 4; }));
    // Five seconds at the wait show that the earlier tap, released before the title came, did not
    // carry over.
    rig.run->advanceBy(5000);
    EXPECT_EQ(g.stepNo, 4);

    rig.run->tap(vk::Enter);
    ASSERT_TRUE(rig.until([&] { return g.tickMode != tick::Scene; }));
    EXPECT_EQ(g.tickMode, tick::Switch);
    EXPECT_EQ(g.switchNo, sw::IntoMenu);  // straight to the main menu
    EXPECT_EQ(g.fromMainMenu, 1);
    EXPECT_EQ(g.keepMenuBackdrop, 0);
    EXPECT_EQ(g.musicPlaying, 0);
}

// ---- the end caption over the fanfare ----

struct CaptionCase {
    // captionStep is the step at which the scene waits with its caption while the fanfare plays;
    // the scene must go on to captionStep + 1.
    int eventNo, captionStep;
    const char* fanfare;
};

TEST(Scenes, EndCaptionWaitsForAKeyOrTheEndOfTheFanfare) {
    const CaptionCase cases[] = {
        {scene::Greeting, 32, "midi\\fin2.dsm"},         {scene::Anthology1, 43, "midi\\fin.dsm"},
        {scene::Anthology1Costume, 14, "midi\\fin.dsm"}, {scene::Anthology2, 88, "midi\\fin.dsm"},
        {scene::Anthology3, 34, "midi\\fin.dsm"},
    };
    // The two rigs serve the two ways out: short tunes that can play to their end, and ten-minute
    // ones where the key must be what ends the wait.
    SceneRig shortTunes(4000), longTunes;
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.eventNo);
        {  // no key: the fanfare (2 s here) plays to its end and closes itself
            SceneRig& rig = shortTunes;
            rig.restart();
            Game& g = rig.g();
            rig.startScene(c.eventNo);
            ASSERT_TRUE(rig.pressUntilStep(c.eventNo, c.captionStep));
            EXPECT_EQ(g.currentTune, c.fanfare);
            EXPECT_EQ(g.musicLoop, 0);
            const size_t from = rig.mark();
            // 1.5 s is still inside the 2 s fanfare, so the scene must be waiting. The further 2 s
            // allowed below reach past its end.
            rig.run->advanceBy(1500);
            EXPECT_EQ(g.stepNo, c.captionStep);  // still waiting
            ASSERT_TRUE(rig.until([&] { return g.stepNo != c.captionStep; }, 2000));
            EXPECT_EQ(g.stepNo, c.captionStep + 1);
            EXPECT_EQ(rig.countSince(from, std::string("tune end ") + c.fanfare), 1);
            EXPECT_EQ(g.musicPlaying, 0);
            EXPECT_EQ(g.keyCode, key::None);
        }
        {  // a key ends it and stays pending
            SceneRig& rig = longTunes;
            rig.restart();
            Game& g = rig.g();
            rig.startScene(c.eventNo);
            ASSERT_TRUE(rig.pressUntilStep(c.eventNo, c.captionStep));
            rig.tick();
            EXPECT_EQ(g.stepNo, c.captionStep);
            // musicPlaying is -1 while a tune plays and 0 once it has stopped or ended.
            EXPECT_EQ(g.musicPlaying, -1);
            // Enter stays down to the end of this block. The next case is not affected, because
            // restart() builds a new Run.
            rig.run->keyDown(vk::Enter);
            rig.tick();
            EXPECT_EQ(g.stepNo, c.captionStep + 1);
            EXPECT_EQ(g.keyCode, key::Enter);
            EXPECT_EQ(g.musicPlaying, 0);
            EXPECT_TRUE(rig.run->traced(std::string("tune stop ") + c.fanfare));
            // Still held: the hide and its close effect go on without it.
            ASSERT_TRUE(rig.until([&] { return g.tickMode != tick::Scene; }));
            EXPECT_EQ(g.keyCode, key::Enter);
        }
    }
}

// ---- the black openings and the changes of background ----

TEST(Anthology, Episode2KeepsItsTuneThroughThePictureChangeAndEndsInSilence) {
    SceneRig rig;
    Game& g = rig.g();
    g.greetingSeen = 1;
    const size_t from = rig.mark();
    rig.startScene(scene::Anthology2);
    // One tick runs step 1 and goes straight to step 4, which matches the path {1, 1}, {4, 6} in
    // the table.
    rig.tick();  // step 1: black, no music, the first text
    EXPECT_EQ(g.stepNo, 4);
    EXPECT_TRUE(g.msgbx.visible);
    EXPECT_EQ(rig.pixel(368, 200), 0u);
    EXPECT_EQ(g.musicPlaying, 0);

    ASSERT_TRUE(rig.pressUntilStep(9, 101));
    EXPECT_EQ(rig.pixel(368, 200), 0u);  // the texts 21 and 22 were read on black
    // Step 101 has been reached but not run, so the lines after this mark come from its single
    // tick and their order can be compared.
    const size_t at101 = rig.mark();
    rig.tick();
    // The hide's close effect is replaced by the open set-up in the same tick.
    EXPECT_EQ(g.stepNo, 102);
    EXPECT_EQ(g.effectKind, 1);
    EXPECT_EQ(g.effectSize, 0.0f);
    EXPECT_LT(rig.indexOf(at101, "effect close"), rig.indexOf(at101, "tune open midi\\Gobrine.dsm loop 1"));
    EXPECT_LT(rig.indexOf(at101, "tune open midi\\Gobrine.dsm"),
              rig.indexOf(at101, "picture graphic\\event\\gobline1.dsj"));
    EXPECT_LT(rig.indexOf(at101, "picture graphic\\event\\gobline1.dsj"), rig.indexOf(at101, "effect open"));

    ASSERT_TRUE(rig.pressThrough(9));
    // The tune must outlast the change to the second picture and stop between rows 60 and 61, so
    // rows 61 and 62 are read in silence before the fanfare. The counts of one show that it was
    // not restarted in between.
    const long gobrineStop = rig.indexOf(from, "tune stop midi\\Gobrine.dsm");
    EXPECT_GT(gobrineStop, rig.indexOf(from, "picture graphic\\event\\captive2.dsj"));
    EXPECT_GT(gobrineStop, rig.indexOf(from, "message 1 60"));
    EXPECT_LT(gobrineStop, rig.indexOf(from, "message 1 61"));
    EXPECT_LT(rig.indexOf(from, "message 1 62"), rig.indexOf(from, "tune open midi\\fin.dsm"));
    EXPECT_EQ(rig.countSince(from, "tune open midi\\Gobrine.dsm"), 1);
    EXPECT_EQ(rig.countSince(from, "tune stop midi\\Gobrine.dsm"), 1);
}

TEST(Anthology, Episode3ShowsRow77OnBlackWithTheMorningTunePlaying) {
    SceneRig rig;
    Game& g = rig.g();
    g.greetingSeen = 1;
    rig.startScene(scene::Anthology3);
    // Step 133 is the last of the side sequence 130 to 133. The tick below runs it and jumps to
    // returnStep, and the tick after that runs step 31, which shows the text and leaves the scene
    // waiting at 32.
    ASSERT_TRUE(rig.pressUntilStep(11, 133));
    EXPECT_EQ(g.returnStep, 31);
    EXPECT_EQ(rig.pixel(368, 200), 0u);  // closed
    rig.tick();
    EXPECT_EQ(g.stepNo, 31);
    EXPECT_EQ(rig.pixel(368, 200), 0u);
    rig.tick();  // row 77
    EXPECT_EQ(g.stepNo, 32);
    EXPECT_TRUE(rig.run->traced("message 1 77"));
    EXPECT_EQ(rig.pixel(368, 200), 0u);
    EXPECT_EQ(g.musicPlaying, -1);
    EXPECT_EQ(g.currentTune, "midi\\Morning.dsm");
    EXPECT_EQ(g.musicLoop, 1);
    // The key ends the wait at step 32; the next tick needs none, runs step 33 and arrives at 34,
    // the step of the end caption.
    rig.run->keyDown(vk::Enter);
    rig.tick();
    rig.run->keyUp(vk::Enter);
    rig.tick();  // step 33: the ending music
    EXPECT_EQ(g.stepNo, 34);
    EXPECT_EQ(g.currentTune, "midi\\fin.dsm");
}

TEST(Anthology, SideSequencesReturnAfterTheStepThatEnteredThem) {
    SceneRig rig;
    Game& g = rig.g();
    // Pairs of the step that enters a side sequence and the step it returns to, matching the jumps
    // in the episode 3 path: 6 to 100 and back to 7, 8 to 110 and back to 9, and so on.
    const std::pair<int, int> entries[] = {{6, 7}, {8, 9}, {24, 25}, {30, 31}};
    rig.startScene(scene::Anthology3);
    for (auto [entry, back] : entries) {
        ASSERT_TRUE(rig.pressUntilStep(11, entry));
        rig.tick();
        EXPECT_EQ(g.returnStep, back);
        EXPECT_GE(g.stepNo, 100);
    }
    SceneRig rig7;
    rig7.startScene(scene::Anthology1);
    rig7.tick();
    // Here step 1 itself enters the side sequence. It then runs through to step 2 without a key,
    // with no message window shown yet.
    EXPECT_EQ(rig7.g().stepNo, 100);
    EXPECT_EQ(rig7.g().returnStep, 2);
    ASSERT_TRUE(rig7.until([&] { return rig7.g().stepNo == 2; }));
    EXPECT_FALSE(rig7.g().msgbx.visible);
    EXPECT_EQ(rig7.g().totalInterval, 50);
}

TEST(Director, GreetingShowsThePortraitAndTheFirstText) {
    SceneRig rig;
    Game& g = rig.g();
    rig.startScene(scene::Greeting);
    // No key is pressed up to here: the scene opens and shows its first text by itself, then waits
    // at step 4.
    ASSERT_TRUE(rig.until([&] { return g.stepNo == 4; }));
    EXPECT_TRUE(g.msgbx.visible);
    EXPECT_TRUE(rig.run->traced("message 0 0"));
    // The stand-in portrait's colour over the office background, centred at the bottom.
    EXPECT_EQ(rig.pixel(368, 300), 0xC08060u);
    // A point near the left edge must show the office: neither the portrait's colour nor the black
    // of a closed screen.
    EXPECT_NE(rig.pixel(20, 300), 0xC08060u);
    EXPECT_NE(rig.pixel(20, 300), 0u);
    // One key per text: a tap reaches the next text and its wait.
    for (int row = 1; row <= 3; ++row) {
        rig.run->tap(vk::Enter);
        rig.tick();
        // Two steps belong to a text, one that shows it and one that waits, so rows 1, 2 and 3
        // wait at steps 6, 8 and 10.
        EXPECT_EQ(g.stepNo, 4 + 2 * row);
        EXPECT_TRUE(rig.run->traced("message 0 " + std::to_string(row)));
    }
    rig.run->advanceBy(5000);  // no key, no progress
    EXPECT_EQ(g.stepNo, 10);
}

}  // namespace
