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
    // A red vector document behind a JPEG's first two bytes, then a frame
    // header of the menu's size, a scan and the end marker: once drawn as
    // the main menu by the picture library's vector reader.
    const std::string svgBehindJpegStart =
        std::string("\xFF\xD8") +
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"731\" height=\"544\">"
        "<rect width=\"731\" height=\"544\" fill=\"#ff0000\"/></svg>" +
        std::string("\xFF\xC0\x00\x11\x08\x02\x20\x02\xDB\x03\x01\x11\x00\x02\x11\x00\x03\x11\x00", 19) +
        std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\xFF\xD9", 16);
    enum class Damage { Truncated, NotAPicture, SvgBehindJpegStart };
    // A scene or, where scene is 0, a screen switch that loads the picture.
    struct Case { const char* file; const char* gamePath; int scene, switchNo; Damage damage; const char* why; };
    const Case cases[] = {
        {"graphic/background/Office.dsg", "graphic\\background\\Office.dsg", 3, 0, Damage::Truncated, "a damaged PNG"},
        {"graphic/event/title.dsj", "graphic\\event\\title.dsj", 2, 0, Damage::NotAPicture, "not a PNG, JPEG or BMP"},
        {"graphic/background/menu.dsj", "graphic\\background\\menu.dsj", 0, 2, Damage::SvgBehindJpegStart,
         "not a PNG, JPEG or BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Visited v;
        const std::string whole = v.dir.read(c.file);
        v.dir.write(c.file, c.damage == Damage::Truncated     ? whole.substr(0, whole.size() / 3)
                            : c.damage == Damage::NotAPicture ? std::string("this is not a picture\n")
                                                              : svgBehindJpegStart);
        vmtest::Run run(v.dir.path());
        run.start();
        run.game().総合(vm::tick::Nothing);
        if (c.scene) {
            run.game().evttr(c.scene);
        } else {
            run.game().evttr2(c.switchNo);
        }
        const std::string text = fatalText(run, 2000);
        EXPECT_NE(text.find(c.gamePath), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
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

