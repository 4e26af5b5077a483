// Damaged game files: each ends in its defined way (a message naming the
// file and a clean end, or silence, or nothing played) and the player's
// settings and progress stay exactly as they were.
#include <gtest/gtest.h>

#include <cstdlib>

#include "backends/headless/headless_devices.h"
#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

using vm::FatalError;
using vm::HeadlessRun;
using vmtest::TempGameDir;

namespace {

// A game folder with everything, and settings files from an earlier visit.
struct Visited {
    TempGameDir dir;
    std::string dsystem, fontcfg;
    Visited() {
        dir.writeAllAssets();
        dir.write("D_System", " !\r\n !\r\n !\r\n");
        {
            vmtest::Run run(dir.path());
            run.start();  // no fontcfg.txt yet: the settings screen; write the file as it would
            run.game().フォント設定書き込み();
        }
        dsystem = dir.read("D_System");
        fontcfg = dir.read("fontcfg.txt");
    }
    void expectSettingsUntouched() const {
        EXPECT_EQ(dir.read("D_System"), dsystem);
        EXPECT_EQ(dir.read("fontcfg.txt"), fontcfg);
    }
};

// Runs until a FatalError and returns its text ("" when none came).
std::string fatalText(HeadlessRun& run, uint64_t forMs) {
    try {
        run.advanceBy(forMs);
    } catch (const FatalError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(DamagedAssets, PicturesEndTheGameWithTheirName) {
    struct Case { const char* file; const char* gamePath; int scene; bool truncate; };
    const Case cases[] = {
        {"graphic/background/Office.dsg", "graphic\\background\\Office.dsg", 3, true},   // a truncated picture
        {"graphic/event/title.dsj", "graphic\\event\\title.dsj", 2, false},             // not a picture at all
    };
    for (const Case& c : cases) {
        Visited v;
        const std::string whole = v.dir.read(c.file);
        v.dir.write(c.file, c.truncate ? whole.substr(0, whole.size() / 3) : std::string("this is not a picture\n"));
        vmtest::Run run(v.dir.path());
        run.start();
        run.game().総合(vm::tick::Nothing);
        run.game().evttr(c.scene);
        const std::string text = fatalText(run, 2000);
        EXPECT_NE(text.find(c.gamePath), std::string::npos) << c.file << ": " << text;
        v.expectSettingsUntouched();
    }
}

TEST(DamagedAssets, AGlyphTableOfMoreThan5001CellsEndsStartUp) {
    Visited v;
    v.dir.write("font/word_t", "71,71\r\nABC\r\n");  // 5041 cells
    vmtest::Run run(v.dir.path());
    try {
        run.start();
        FAIL() << "start-up went on";
    } catch (const FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("font\\word_t."), std::string::npos) << e.what();
    }
    v.expectSettingsUntouched();
}

TEST(DamagedAssets, ATuneThatIsNoMidiFilePlaysSilenceAndTheGameGoesOn) {
    Visited v;
    v.dir.write("midi/title.dsm", "RIFF....not a tune");
    vmtest::Run run(v.dir.path());
    run.start();
    vm::Game& g = run.game();
    g.総合(vm::tick::Nothing);
    g.evttr(vm::scene::Title);
    run.advanceBy(3000);
    EXPECT_EQ(g.musicPlaying, 0);
    EXPECT_TRUE(run.traced("tune open failed midi\\title.dsm"));
    EXPECT_EQ(g.stepNo, 4);  // the title waits for its key as ever
    run.tap(vm::vk::Enter);
    run.advanceBy(3000);
    EXPECT_TRUE(run.traced("switch 2"));  // on to the main menu, the greeting being seen
    v.expectSettingsUntouched();
}

