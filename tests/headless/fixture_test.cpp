// The whole stand-in game folder starts up and runs its first scene.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"

TEST(Fixture, StandInAssetsStartTheGame) {
    vmtest::TempGameDir dir;
    dir.writeAllAssets();
    vmtest::Run run(dir.path());
    ASSERT_NO_THROW(run.start());
    run.advanceTo(2000);
    // A tick mode other than Nothing at 2000 shows that the game still has work to do on each
    // tick, which a start that merely did not throw would not prove.
    EXPECT_NE(run.game().tickMode, vm::tick::Nothing);
}

TEST(Fixture, MissingStartupPictureIsFatalAndNamesTheFile) {
    vmtest::TempGameDir dir;
    // The folder is otherwise left as the fixture built it, so the failure can be tied to this one
    // picture.
    std::remove(dir.file("charact/menu.dsg").c_str());
    vmtest::Run run(dir.path());
    try {
        run.start();
        FAIL() << "start-up went on without its picture";
    } catch (const vm::FatalError& e) {
        // The message is expected to spell the path with a backslash, unlike the host path removed
        // above.
        EXPECT_NE(std::string(e.what()).find("charact\\menu.dsg"), std::string::npos) << e.what();
    }
}

#include "formats/smf.h"

TEST(Fixture, StandInTunesAreWholeMidiFilesOfTheirLength) {
    vmtest::TempGameDir dir;
    dir.writeTune("midi/t.dsm", 2500);
    const std::string bytes = dir.read("midi/t.dsm");
    auto len = vm::smfLengthSeconds(vm::Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(len);
    // The tune was requested as 2500 milliseconds, while the parser answers in seconds, hence 2.5.
    EXPECT_NEAR(*len, 2.5, 0.01);
}
