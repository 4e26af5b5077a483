// What a careless player or packager can do to the files around the game:
// pipes, devices and folders where files should be, links and read-only
// files, outputs aimed at the game's own inputs, two games on one folder.
// Nothing they made is lost, nothing hangs, and every refusal says why.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "backends/posix/outputs.h"
#include "backends/desktop/sdl_picture.h"
#include "data/settings_files.h"
#include "formats/sjis.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
namespace vk = vm::vk;
using vmtest::Child;
using vmtest::TempGameDir;

namespace {

const std::string kProgress = " \"\r\n !\r\n  \r\n";  // speed class 2, greeting seen

std::string fontFile(int choice, int x, int y, const std::u32string& drive) {
    auto number = [](int n) { return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " "; };
    auto sj = [](const std::u32string& t) { return vm::sjisEncode(t).value_or(""); };
    return sj(U"「ヴァルメリオ」 第1巻　　文字設定") + "\r\n" + sj(U"フォント種類") + "\r\n" + number(choice) + "\r\n" +
           sj(U"Ｘズレ補正") + "\r\n" + number(x) + "\r\n" + sj(U"Ｙズレ補正") + "\r\n" + number(y) + "\r\n" +
           sj(U"ドライブ名") + "\r\n" + sj(drive) + "\r\n\r\n\r\n(c)\r\n";
}

struct Outcome {
    std::optional<int> status;
    std::string err;
};

// The game run as a program, its standard error kept.
Outcome runExe(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    TempGameDir scratch(false);
    const std::string errFile = scratch.file("stderr.txt");
    std::vector<std::string> argv{VALMERIO_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    Child game(argv, {env, "", errFile});
    Outcome o;
    o.status = game.waitExit();
    o.err = vmtest::slurp(errFile);
    return o;
}

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

bool anyWarning(const vm::HeadlessRun& run, const std::string& needle) {
    for (const std::string& w : run.warnings())
        if (contains(w, needle)) return true;
    return false;
}

// nobody's ids, when this test runs as root and can become someone else.
std::optional<std::pair<uid_t, gid_t>> ordinaryUser() {
    if (::getuid() != 0) return std::pair{::getuid(), ::getgid()};
    if (!vmtest::commandExists("setpriv")) return std::nullopt;
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) return std::nullopt;
    return std::pair{pw->pw_uid, pw->pw_gid};
}

// argv run as that ordinary user.
std::vector<std::string> asOrdinaryUser(const std::vector<std::string>& args, std::pair<uid_t, gid_t> who) {
    std::vector<std::string> argv;
    if (::getuid() == 0)
        argv = {"setpriv", "--reuid=" + std::to_string(who.first), "--regid=" + std::to_string(who.second),
                "--clear-groups", "--"};
    argv.push_back(VALMERIO_EXE);
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

void chownTree(const std::string& root, std::pair<uid_t, gid_t> who) {
    ASSERT_EQ(::chown(root.c_str(), who.first, who.second), 0);
    for (const auto& e : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(e.path().c_str(), who.first, who.second), 0) << e.path();
}

// Answers both pages of the settings screen with Enter.
const char* kAnswerSettings =
    "at 500 down enter\nat 600 up enter\nat 900 down enter\nat 1000 up enter\nat 3000 quit\n";

}  // namespace

// A pipe, a device, a folder or a link that points to itself where the game
// expects a file is told as what it is, and never waited on: a settings
// file opens the settings screen with a line naming it; a start-up picture
// or the glyph table ends the game with the message naming the file. A
// settings file far larger than any settings file is too large, not read.
TEST(SpecialFiles, EachIsToldAsWhatItIs) {
    struct Case {
        const char* file;
        const char* make;  // fifo, zero, urandom, folder, huge, loop
        bool fatal;
        const char* says;
    } cases[] = {
        {"D_System", "fifo", false, "a pipe, not a file"},
        {"D_System", "zero", false, "a device, not a file"},
        {"D_System", "folder", false, "a folder, not a file"},
        {"D_System", "huge", false, "too large"},
        {"fontcfg.txt", "urandom", false, "a device, not a file"},
        {"fontcfg.txt", "fifo", false, "a pipe, not a file"},
        {"font/word_t", "zero", true, "a device, not a file"},
        {"charact/mode.dsg", "fifo", true, "a pipe, not a file"},
        {"charact/menu.dsg", "folder", true, "a folder, not a file"},
        {"D_System", "loop", false, "a link that points to itself"},
        {"fontcfg.txt", "loop", false, "a link that points to itself"},
        {"font/word_t", "loop", true, "a link that points to itself"},
        {"charact/mode.dsg", "loop", true, "a link that points to itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.make);
        TempGameDir dir;
        dir.write("D_System", kProgress);
        dir.write("fontcfg.txt", fontFile(1, 0, 0, U"A"));
        const std::string path = dir.file(c.file);
        fs::remove(path);
        const std::string make = c.make;
        if (make == "fifo") {
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        if (make == "zero") fs::create_symlink("/dev/zero", path);
        if (make == "urandom") fs::create_symlink("/dev/urandom", path);
        if (make == "folder") fs::create_directory(path);
        if (make == "loop") fs::create_symlink(fs::path(path).filename(), path);
        if (make == "huge") {
            dir.write(c.file, kProgress);
            fs::resize_file(path, 100 * 1000 * 1000);  // sparse: no disk used
        }
        vmtest::Run run(dir.path());
        if (c.fatal) {
            try {
                run.start();
                ADD_FAILURE() << "started";
            } catch (const vm::FatalError& e) {
                EXPECT_TRUE(contains(e.what(), c.says)) << e.what();
                EXPECT_TRUE(contains(e.what(), path)) << e.what();
            }
        } else {
            run.start();
            EXPECT_TRUE(run.traced("startup settings fallback"));
            EXPECT_TRUE(anyWarning(run, c.says)) << (run.warnings().empty() ? "" : run.warnings()[0]);
            EXPECT_TRUE(anyWarning(run, path));
        }
    }
}

// A tune that is a pipe, met in the middle of play, ends the game with the
// message at once instead of hanging it.
TEST(SpecialFiles, ATuneThatIsAPipeEndsTheGameWithItsName) {
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("D_System", kProgress);
    dir.write("fontcfg.txt", fontFile(1, 0, 0, U"A"));
    fs::remove(dir.file("midi/title.dsm"));
    ASSERT_EQ(::mkfifo(dir.file("midi/title.dsm").c_str(), 0644), 0);
    vmtest::Run run(dir.path());
    run.start();
    try {
        for (int i = 0; i < 600 && !run.traced("title.dsm"); ++i) run.advanceBy(100);
        ADD_FAILURE() << "the title tune was never read";
    } catch (const vm::FatalError& e) {
        EXPECT_TRUE(contains(e.what(), "midi\\title.dsm")) << e.what();
        EXPECT_TRUE(contains(e.what(), "a pipe, not a file")) << e.what();
    }
}

// Start-over keeps the hand edits: with "D_System" gone or unreadable, a
// "fontcfg.txt" that reads well keeps both corrections and the drive, and
// answering the settings screen changes only the font; a damaged one is
// reset as before.
TEST(StartOver, KeepsTheHandEditsOfAFontFileThatReadsWell) {
    struct Case {
        const char* progress;  // nullptr: no file
        bool fontReadsWell;
    } cases[] = {{nullptr, true}, {"junk without line ends, a hundred bytes of it", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress ? "a damaged D_System" : "no D_System");
        TempGameDir dir;
        dir.writeAllAssets();
        if (c.progress) dir.write("D_System", c.progress);
        dir.write("fontcfg.txt", c.fontReadsWell ? fontFile(2, 4, -3, U"/media/stick") : fontFile(2, 4, -3, U"E").substr(0, 40));
        vmtest::Run run(dir.path());
        run.start();
        ASSERT_TRUE(run.traced("startup settings fallback"));
        run.tap(vk::Enter);  // speed class 0
        run.tap(vk::Enter);  // font 0, the bitmap font
        ASSERT_TRUE(run.traced("write fontcfg.txt"));
        const vm::Game& g = run.game();
        EXPECT_EQ(g.fontChoice, 0);
        if (c.fontReadsWell) {
            const std::string written = dir.read("fontcfg.txt");
            const vm::FontSettingsRead back = vm::readFontSettingsBytes(
                std::span(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
            ASSERT_TRUE(back.ok()) << back.why;
            EXPECT_EQ(back.fontChoice, 0);
            EXPECT_EQ(back.fontOffsetX, 4);
            EXPECT_EQ(back.fontOffsetY, -3);
            EXPECT_EQ(back.bonusDrive, U"/media/stick");
            EXPECT_EQ(g.fontOffsetX, 4);
            EXPECT_EQ(g.fontOffsetY, -3);
            EXPECT_EQ(g.bonusDrive, U"/media/stick");
        } else {
            EXPECT_EQ(g.fontOffsetX, 0);
            EXPECT_EQ(g.fontOffsetY, 0);
            EXPECT_TRUE(anyWarning(run, "fontcfg.txt"));
        }
    }
}

// A settings file that is a link is written through it: the link stays and
// its target gets the new text; a file's permissions stay as the player set
// them; a folder of that name is told as a folder when it is written.
TEST(SettingsWrites, LinksAndPermissionsAreThePlayers) {
    TempGameDir dir, elsewhere(false);
    dir.writeAllAssets();
    elsewhere.write("progress", "x");  // damaged: the settings screen opens
    fs::create_symlink(elsewhere.file("progress"), dir.file("D_System"));
    dir.write("fontcfg.txt", fontFile(1, 0, 0, U"A"));
    fs::permissions(dir.file("fontcfg.txt"), fs::perms::owner_read | fs::perms::owner_write);
    {
        vmtest::Run run(dir.path());
        run.start();
        run.tap(vk::Enter);
        run.tap(vk::Enter);
        ASSERT_TRUE(run.traced("write fontcfg.txt"));
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("D_System")));
    EXPECT_EQ(fs::read_symlink(dir.file("D_System")), elsewhere.file("progress"));
    EXPECT_EQ(elsewhere.read("progress"), "  \r\n  \r\n  \r\n");
    EXPECT_EQ(fs::status(dir.file("fontcfg.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(elsewhere.file("progress")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // A link to nothing yet: its target is made.
    TempGameDir fresh;
    fresh.writeAllAssets();
    fs::create_symlink(elsewhere.file("new-progress"), fresh.file("D_System"));
    {
        vmtest::Run run(fresh.path());
        run.start();
        run.tap(vk::Enter);
        run.tap(vk::Enter);
    }
    EXPECT_TRUE(fs::is_symlink(fresh.file("D_System")));
    EXPECT_EQ(elsewhere.read("new-progress"), "  \r\n  \r\n  \r\n");

    // A link that points to itself, or two that point to each other, name
    // no file: told so before the settings screen asks anything, and then
    // written as a missing file is, the file taking the link's place.
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "two links" : "one link");
        TempGameDir looped;
        looped.writeAllAssets();
        fs::create_symlink(pair ? "other" : "D_System", looped.file("D_System"));
        if (pair) fs::create_symlink("D_System", looped.file("other"));
        vmtest::Run run(looped.path());
        run.start();
        ASSERT_EQ(run.warnings().size(), 1u);
        EXPECT_EQ(run.warnings()[0], "Cannot read \"D_System.\" (" + looped.file("D_System") +
                                         "): a link that points to itself; the settings screen opens");
        run.tap(vk::Enter);
        run.tap(vk::Enter);
        ASSERT_TRUE(run.traced("write D_System."));
        EXPECT_FALSE(fs::is_symlink(looped.file("D_System")));
        EXPECT_EQ(looped.read("D_System"), "  \r\n  \r\n  \r\n");
        EXPECT_EQ(fs::is_symlink(looped.file("other")), pair);
    }
}

// A settings file its owner made read-only is not replaced, whoever runs
// the game: the write fails with the message that names it, and the file
// stays as it was.
TEST(SettingsWrites, AReadOnlyFileIsNotReplaced) {
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("D_System", "x");
    fs::permissions(dir.file("D_System"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    vmtest::Run run(dir.path());
    run.start();
    run.tap(vk::Enter);
    try {
        run.tap(vk::Enter);
        ADD_FAILURE() << "written";
    } catch (const vm::FatalError& e) {
        EXPECT_TRUE(contains(e.what(), "Cannot write \"D_System.\" (" + dir.file("D_System") + "): read-only file"))
            << e.what();
    }
    EXPECT_EQ(dir.read("D_System"), "x");
    EXPECT_EQ(fs::status(dir.file("D_System")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A folder named like a settings file is told as a folder when the
// settings screen would write it, and stays as it was.
TEST(SettingsWrites, AFolderOfThatNameIsToldAsAFolder) {
    TempGameDir dir;
    dir.writeAllAssets();
    fs::create_directory(dir.file("D_System"));
    dir.write("D_System/keep.txt", "mine");
    vmtest::Run run(dir.path());
    run.start();
    EXPECT_TRUE(anyWarning(run, "a folder, not a file"));
    run.tap(vk::Enter);
    try {
        run.tap(vk::Enter);
        ADD_FAILURE() << "written";
    } catch (const vm::FatalError& e) {
        EXPECT_TRUE(contains(e.what(), "Cannot write \"D_System.\" (" + dir.file("D_System") + "): a folder, not a file"))
            << e.what();
    }
    EXPECT_EQ(dir.read("D_System/keep.txt"), "mine");
}

// The same as an ordinary user running the program (chmod 444 as the
// player does it): exit 1, the message, the file untouched.
TEST(SettingsWrites, AReadOnlyFileOfAnOrdinaryUserIsNotReplaced) {
    const auto who = ordinaryUser();
    if (!who) GTEST_SKIP() << "no ordinary user to run as (setpriv, nobody)";
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("D_System", "x");
    dir.write("answer.txt", kAnswerSettings);
    chownTree(dir.path(), *who);
    ::chmod(dir.file("D_System").c_str(), 0444);
    const std::string errFile = dir.file("stderr.txt");
    Child game(asOrdinaryUser({"--headless", "--script", dir.file("answer.txt"), "--game-dir", dir.path()}, *who),
               {{"HOME=" + dir.path()}, "", errFile});
    EXPECT_EQ(game.waitExit(), 1);
    const std::string err = vmtest::slurp(errFile);
    EXPECT_TRUE(contains(err, "Cannot write \"D_System.\" (" + dir.file("D_System") + "): read-only file")) << err;
    EXPECT_EQ(dir.read("D_System"), "x");
    struct stat st;
    ASSERT_EQ(::stat(dir.file("D_System").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_uid, who->first);
}

// The umask of the process, for as long as the guard lives.
struct ScopedUmask {
    mode_t old;
    explicit ScopedUmask(mode_t m) : old(::umask(m)) {}
    ~ScopedUmask() { ::umask(old); }
};

mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// A new settings file, and a new bonus copy, get the mode the umask leaves
// (077 keeps them the player's alone); a file replaced keeps the mode it had.
TEST(SettingsWrites, NewFilesHonourTheUmask) {
    const struct {
        mode_t umask, mode;
    } cases[] = {{077, 0600}, {027, 0640}, {022, 0644}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE("umask 0" + std::to_string(c.umask));
        TempGameDir dir;
        dir.writeAllAssets();
        ScopedUmask mask(c.umask);
        vmtest::Run run(dir.path());
        run.start();
        vm::Game& g = run.game();
        g.volumeNo = 1;
        g.設定ファイル書き込み();
        g.フォント設定書き込み();
        EXPECT_EQ(modeOf(dir.file("D_System")), c.mode);
        EXPECT_EQ(modeOf(dir.file("fontcfg.txt")), c.mode);
        fs::create_directory(dir.file("usb"));
        g.bonusDrive = vm::utf32(dir.file("usb"));
        g.本ソフトからの対象();
        ASSERT_EQ(g.stepNo, 501);
        EXPECT_EQ(modeOf(dir.file("usb/Captive1.png")), c.mode);
        // Replaced, whatever the umask says.
        ::chmod(dir.file("D_System").c_str(), 0604);
        g.設定ファイル書き込み();
        EXPECT_EQ(modeOf(dir.file("D_System")), 0604u);
    }
}

// A run as root on an ordinary player's files (sudo -E once) leaves them
// the player's: a file it replaces keeps its owner, group and mode, and a
// new file or data folder goes to the owner of the folder it is made in. The
// player's next session then writes both files again.
TEST(SettingsWrites, ARunAsRootLeavesThePlayersFilesThePlayers) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root";
    const auto who = ordinaryUser();
    if (!who) GTEST_SKIP() << "no ordinary user to run as (setpriv, nobody)";
    const mode_t umaskNow = ::umask(022);
    ::umask(umaskNow);
    const std::string outOfRange = " %\r\n !\r\n  \r\n";  // speed class 5: the settings screen opens
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "an installed game, the files in the player's data folder" : "the player's own copy of the game");
        TempGameDir game, home(false);
        game.writeAllAssets();
        ::chmod(game.path().c_str(), 0755);
        home.write("answer.txt", kAnswerSettings);
        chownTree(home.path(), *who);
        const std::string folder = installed ? home.file(".local/share/valmerio") : game.path();
        if (installed) {
            game.write(vm::kInstalledMark, "an installed copy\n");
        } else {
            chownTree(game.path(), *who);
            game.write("D_System", outOfRange);
            ASSERT_EQ(::chown(game.file("D_System").c_str(), who->first, who->second), 0);
            ::chmod(game.file("D_System").c_str(), 0640);
        }
        auto play = [&](bool asRoot) {
            std::vector<std::string> args{"--headless", "--script", home.file("answer.txt"), "--game-dir", game.path()};
            const std::string errFile = home.file("stderr.txt");
            Child run(asRoot ? [&] { args.insert(args.begin(), VALMERIO_EXE); return args; }() : asOrdinaryUser(args, *who),
                      {{"HOME=" + home.path(), "XDG_DATA_HOME="}, "", errFile});
            EXPECT_EQ(run.waitExit(), 0) << (asRoot ? "as root: " : "as the player: ") << vmtest::slurp(errFile);
            EXPECT_FALSE(contains(vmtest::slurp(errFile), "Cannot write")) << vmtest::slurp(errFile);
        };
        play(true);
        for (const char* f : {"D_System", "fontcfg.txt"}) {
            SCOPED_TRACE(f);
            struct stat st;
            ASSERT_EQ(::stat((folder + "/" + f).c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, who->first);
            EXPECT_EQ(st.st_gid, who->second);
            // The replaced file keeps its own mode; a new one has the umask's.
            EXPECT_EQ(st.st_mode & 07777, !installed && std::string(f) == "D_System" ? 0640u : 0666u & ~umaskNow);
        }
        // Speed class 0 as answered; a progress flag read before the bad speed class stays.
        EXPECT_EQ(vmtest::slurp(folder + "/D_System"), installed ? "  \r\n  \r\n  \r\n" : "  \r\n !\r\n  \r\n");
        if (installed)
            for (const std::string& made : {home.file(".local"), home.file(".local/share"), folder}) {
                struct stat st;
                ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
                EXPECT_EQ(st.st_uid, who->first) << made;
            }

        // The player's own next session: the settings screen again, both files written.
        std::ofstream(folder + "/D_System", std::ios::binary | std::ios::trunc) << outOfRange;
        play(false);
        EXPECT_EQ(vmtest::slurp(folder + "/D_System"), "  \r\n !\r\n  \r\n");
        EXPECT_TRUE(contains(vmtest::slurp(folder + "/fontcfg.txt"), "\r\n 0 \r\n"));  // the font answered
    }
}

// No output of a run takes the place of what the game reads, or goes where
// it cannot be written: each is refused with a line and exit 2 before
// anything runs, and the file it named is as it was.
TEST(Outputs, NoneTakesThePlaceOfAnInputAndEachIsWritable) {
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("D_System", kProgress);
    dir.write("fontcfg.txt", fontFile(1, 0, 0, U"A"));
    dir.write("s.txt", "at 100 quit\n");
    fs::create_directory(dir.file("folder"));
    fs::copy_file(VALMERIO_EXE, dir.file("valmerio"));  // a copy of the game, program and all
    const std::string picture = dir.file("charact/mode.dsg");
    struct Case {
        std::vector<std::string> args;
        std::string script;  // written to s2.txt when not empty
        std::string says;
    } cases[] = {
        {{"--record", dir.file("D_System")}, "", "it is the player file"},
        {{"--record", dir.file("fontcfg.txt")}, "", "it is the player file"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", dir.file("D_System")}, "", "it is the player file"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", dir.file("s.txt")}, "", "it is the script"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", picture}, "", "a file of the game folder"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", dir.file("valmerio")}, "", "a file of the game folder"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", dir.file("missing/t.txt")}, "", "does not exist"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", dir.file("folder")}, "", "a folder, not a file"},
        {{"--headless", "--script", dir.file("s.txt"), "--trace", "/dev/full"}, "", "a device, not a file"},
        // A script's own outputs, named relative to its folder (the game folder here).
        {{}, "at 1000 shot D_System\n", "s2.txt:1: shot"},
        {{}, "at 10 down enter\nat 1000 state fontcfg.txt\n", "s2.txt:2: state"},
        {{}, "at 1000 shot charact/mode.dsg\n", "a file of the game folder"},
        {{}, "at 1000 shot s2.txt\n", "it is the script"},
        {{}, "at 1000 state folder\n", "a folder, not a file"},
        {{}, "at 1000 state no/such/folder.json\n", "does not exist"},
        {{}, "at 1000 shot valmerio\n", "a file of the game folder"},
    };
    for (Case& c : cases) {
        if (!c.script.empty()) {
            dir.write("s2.txt", c.script);
            c.args = {"--headless", "--script", dir.file("s2.txt")};
        }
        c.args.insert(c.args.end(), {"--game-dir", dir.path()});
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + c.script);
        const Outcome o = runExe(c.args);
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_TRUE(contains(o.err, c.says)) << o.err;
        EXPECT_EQ(dir.read("D_System"), kProgress);
        EXPECT_EQ(dir.read("fontcfg.txt"), fontFile(1, 0, 0, U"A"));
        EXPECT_EQ(dir.read("s.txt"), "at 100 quit\n");
        EXPECT_GT(fs::file_size(picture), 100u);
        EXPECT_EQ(fs::file_size(dir.file("valmerio")), fs::file_size(VALMERIO_EXE));
        EXPECT_FALSE(fs::exists(dir.file("t.txt")));
    }
}

// As an ordinary user, a shot or a trace into a folder one may not write
// into is refused before anything runs, and leaves nothing behind.
TEST(Outputs, AnUnwritableTargetIsRefusedBeforeTheRun) {
    const auto who = ordinaryUser();
    if (!who) GTEST_SKIP() << "no ordinary user to run as (setpriv, nobody)";
    TempGameDir dir, out(false);
    dir.writeAllAssets();
    dir.write("s.txt", "at 1000 shot locked/shot.png\nat 2000 quit\n");
    fs::create_directory(out.file("locked"));
    chownTree(dir.path(), *who);
    chownTree(out.path(), *who);
    ::chmod(out.file("locked").c_str(), 0555);
    const std::string errFile = dir.file("stderr.txt");
    Child game(asOrdinaryUser({"--headless", "--script", dir.file("s.txt"), "--game-dir", dir.path(), "--output-dir",
                               out.path()},
                              *who),
               {{"HOME=" + dir.path()}, "", errFile});
    EXPECT_EQ(game.waitExit(), 2);
    const std::string err = vmtest::slurp(errFile);
    EXPECT_TRUE(contains(err, "s.txt:1: shot")) << err;
    EXPECT_TRUE(contains(err, "permission denied")) << err;
    EXPECT_FALSE(fs::exists(dir.file("D_System")));  // nothing ran
    EXPECT_TRUE(fs::is_empty(out.file("locked")));
}

// A script writes only within its own folder (or the one --output-dir
// names), whoever sent it: an absolute name, a "..", or a link that leads
// out is refused before anything runs, with the line, and nothing outside
// changes. Inside, subfolders and links that stay inside are followed, and
// the names mean the same from whatever folder the run starts.
TEST(Outputs, AScriptWritesOnlyWithinItsFolder) {
    TempGameDir dir, bug(false), other(false), chosen(false);
    dir.writeAllAssets();
    other.write("victim.txt", "mine");
    fs::create_directory(bug.file("sub"));
    fs::create_directory_symlink(bug.file("sub"), bug.file("inner"));
    fs::create_directory_symlink(other.path(), bug.file("out"));
    fs::create_symlink(other.file("victim.txt"), bug.file("victim.txt"));
    fs::create_symlink(other.file("nothing.png"), bug.file("outward.png"));  // to a file not made yet
    fs::create_symlink("nowhere/x.png", bug.file("dangling.png"));
    fs::create_symlink("sub/t.png", bug.file("inlink.png"));
    auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto outside = listing(other.path());
    auto outsideUntouched = [&] {
        EXPECT_EQ(other.read("victim.txt"), "mine");
        EXPECT_EQ(listing(other.path()), outside) << "a file was written outside the script's folder";
    };
    struct Refused {
        std::string line;
        std::string says;
    } refused[] = {
        {"shot " + other.file("x.png"), "an absolute name"},
        {"shot ../x.png", "'..' leads out of the folder " + bug.path()},
        {"state sub/../../x.json", "'..' leads out"},
        {"state out/x.json", "a link on its way leads out of the folder " + bug.path() + " (to " + other.path() + ")"},
        {"state victim.txt", "a link that leads out of the folder " + bug.path() + " (to " + other.file("victim.txt") + ")"},
        {"shot outward.png", "a link that leads out of the folder " + bug.path() + " (to " + other.file("nothing.png") + ")"},
        {"shot dangling.png", "a link to nothing (nowhere/x.png)"},
        {"shot sub/", "names a folder, not a file"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.line);
        bug.write("s.txt", "at 500 " + r.line + "\nat 600 quit\n");
        const Outcome o = runExe({"--headless", "--script", bug.file("s.txt"), "--game-dir", dir.path()});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_TRUE(contains(o.err, bug.file("s.txt") + ":1: " + r.line + ": " + r.says)) << o.err;
        EXPECT_FALSE(dir.exists("D_System")) << "the run started";
        outsideUntouched();
    }

    // Within: beside the script, in a subfolder, through links that stay
    // inside (the link itself stays a link).
    bug.write("s.txt", "at 500 shot a.png\nat 500 state sub/b.json\nat 500 shot inner/c.png\nat 500 shot inlink.png\nat 600 quit\n");
    Outcome o = runExe({"--headless", "--script", bug.file("s.txt"), "--game-dir", dir.path()});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* f : {"a.png", "sub/b.json", "sub/c.png", "sub/t.png"}) EXPECT_TRUE(bug.exists(f)) << f;
    EXPECT_TRUE(fs::is_symlink(bug.file("inlink.png")));
    outsideUntouched();
    // A folder named on the command line takes them instead.
    fs::create_directory(chosen.file("sub"));
    fs::create_directory(chosen.file("inner"));
    o = runExe({"--headless", "--script", bug.file("s.txt"), "--game-dir", dir.path(), "--output-dir", chosen.path()});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* f : {"a.png", "sub/b.json", "inner/c.png", "inlink.png"}) EXPECT_TRUE(chosen.exists(f)) << f;
    o = runExe({"--headless", "--script", bug.file("s.txt"), "--game-dir", dir.path(), "--output-dir", bug.file("nowhere")});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(contains(o.err, "--output-dir " + bug.file("nowhere") + " does not exist")) << o.err;
    o = runExe({"--output-dir", chosen.path()});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(contains(o.err, "--output-dir goes with --headless")) << o.err;
}

// The check and the write are apart in time: a link put in the way after
// the check is not followed, and a file of the name is replaced, never
// written through (a link or a second name of another file stays as it
// was).
TEST(Outputs, ALinkPutInTheWayAfterTheCheckIsNotFollowed) {
    TempGameDir bug(false), other(false);
    other.write("victim.txt", "mine");
    fs::create_directory(bug.file("sub"));
    vm::OutputFolder folder;
    std::string why;
    ASSERT_TRUE(folder.open(bug.path(), why)) << why;
    std::string inSub, plain, twin;
    ASSERT_EQ(folder.place("sub/x.png", inSub), "");
    ASSERT_EQ(folder.place("y.png", plain), "");
    ASSERT_EQ(folder.place("h.txt", twin), "");
    // After the check: the subfolder becomes a link out, the names links or
    // second names of a file outside.
    fs::rename(bug.file("sub"), bug.file("sub.old"));
    fs::create_directory_symlink(other.path(), bug.file("sub"));
    fs::create_symlink(other.file("victim.txt"), bug.file("y.png"));
    fs::create_hard_link(other.file("victim.txt"), bug.file("h.txt"));
    EXPECT_TRUE(contains(folder.write(inSub, "data"), "a link or a file took the place of a folder"));
    EXPECT_EQ(folder.write(plain, "data"), "");
    EXPECT_EQ(folder.write(twin, "data"), "");
    EXPECT_EQ(other.read("victim.txt"), "mine");
    EXPECT_FALSE(other.exists("x.png"));
    EXPECT_FALSE(fs::is_symlink(bug.file("y.png")));
    EXPECT_EQ(bug.read("y.png"), "data");
    EXPECT_EQ(bug.read("h.txt"), "data");
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(bug.path())) left += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(left, 0u) << "a temporary file was left";
}

// Options and scripts a player may get wrong: each refused with a line that
// says what is wrong with which file or option, none run or ignored.
TEST(CommandLine, RefusesOptionsOfTheOtherWayOfRunningAndFilesThatAreNoScripts) {
    TempGameDir dir;
    dir.writeAllAssets();
    dir.write("s.txt", "at 100 quit\n");
    dir.write("far.txt", "# a comment\nat 9223372036854775807 quit\n");
    dir.write("big.txt", "at 100 quit\n");
    fs::resize_file(dir.file("big.txt"), 64 * 1000 * 1000);  // sparse
    ASSERT_EQ(::mkfifo(dir.file("pipe.txt").c_str(), 0644), 0);
    const std::string gameDir = dir.path();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--script", dir.file("s.txt"), "--game-dir", gameDir}, "--script goes with --headless"},
        {{"--trace", dir.file("t.txt"), "--game-dir", gameDir}, "--trace goes with --headless"},
        {{"--headless", "--script", dir.file("s.txt"), "--record", dir.file("r.txt")}, "--record is for the window"},
        {{"--headless", "--script", dir.file("s.txt"), "--scale", "2"}, "--scale is for the window"},
        {{"--headless", "--script", dir.file("s.txt"), "--game-dir", dir.file("nowhere")},
         "the game folder " + dir.file("nowhere") + " does not exist"},
        {{"--game-dir", dir.file("s.txt")}, "is a file, not a folder"},
        {{"--headless", "--script", gameDir, "--game-dir", gameDir}, "a folder, not a file"},
        {{"--headless", "--script", "/dev/zero", "--game-dir", gameDir}, "a device, not a file"},
        {{"--headless", "--script", dir.file("pipe.txt"), "--game-dir", gameDir}, "a pipe, not a file"},
        {{"--headless", "--script", dir.file("big.txt"), "--game-dir", gameDir}, "too large"},
        {{"--headless", "--script", dir.file("far.txt"), "--game-dir", gameDir}, "far.txt:2: 9223372036854775807 ms is past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = runExe(c.args, {"DISPLAY="});
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_TRUE(contains(o.err, c.says)) << o.err;
        EXPECT_FALSE(fs::exists(dir.file("D_System")));
        EXPECT_FALSE(fs::exists(dir.file("t.txt")));
        EXPECT_FALSE(fs::exists(dir.file("r.txt")));
    }
}

// One game per settings folder: a headless run on a folder another game
// holds does not start and writes nothing; a copy of the folder runs; a
// holder killed leaves the folder free.
TEST(FolderLock, AHeadlessRunOnAHeldFolderWritesNothing) {
    TempGameDir dir, copy;
    for (const TempGameDir* d : {&dir, &copy}) {
        d->writeAllAssets();
        d->write("answer.txt", kAnswerSettings);
    }
    auto answer = [](const TempGameDir& d) {
        return runExe({"--headless", "--script", d.file("answer.txt"), "--game-dir", d.path()});
    };
    {
        vm::PosixFileSystem holder(dir.path());
        ASSERT_EQ(holder.lockDataFolder(), vm::PosixFileSystem::FolderLock::Taken);
        const Outcome o = answer(dir);
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_TRUE(contains(o.err, "the game already runs on the folder " + dir.path())) << o.err;
        EXPECT_FALSE(fs::exists(dir.file("D_System")));
        const Outcome other = answer(copy);
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_TRUE(fs::exists(copy.file("D_System")));
    }
    // A holder killed outright: the kernel let go of its lock.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        vm::PosixFileSystem holder(dir.path());
        holder.lockDataFolder();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const Outcome o = answer(dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(dir.file("D_System")));
}

// A data folder that two games make at once: the one that did not lock it
// writes nothing into it.
TEST(FolderLock, AFolderMadeByTheFirstWriteIsLockedAsItIsMade) {
    TempGameDir game, home(false);
    game.writeAllAssets();
    game.write(vm::kInstalledMark, "an installed copy\n");
    const std::string data = home.file("xdg/valmerio");
    vm::PosixFileSystem first(game.path(), data), second(game.path(), data);
    EXPECT_EQ(first.lockDataFolder(), vm::PosixFileSystem::FolderLock::NotYet);
    EXPECT_EQ(second.lockDataFolder(), vm::PosixFileSystem::FolderLock::NotYet);
    EXPECT_EQ(first.writeAtomic("D_System.", vm::Bytes{'a'}), vm::FileError::None);
    EXPECT_EQ(second.writeAtomic("D_System.", vm::Bytes{'b'}), vm::FileError::InUse);
    EXPECT_EQ(vmtest::slurp(data + "/D_System"), "a");
}

// A tune or a wave that is there but cannot sound is told once on the
// terminal, however often it is asked for; the game goes on silently.
TEST(Unplayable, ATuneOrAWaveIsToldOnce) {
    // A damaged wave, and one that is a link to itself: silence, as for a
    // missing one, and the reason told once.
    for (const std::string damage : {"not a whole wave file", "a link that points to itself"}) {
        SCOPED_TRACE(damage);
        TempGameDir dir;
        dir.writeAllAssets();
        if (damage == "not a whole wave file") {
            dir.write("se/Decision.wav", "RIFF and then nothing of a wave");
        } else {
            fs::remove(dir.file("se/Decision.wav"));
            fs::create_symlink("Decision.wav", dir.file("se/Decision.wav"));
        }
        vmtest::Run run(dir.path());
        run.start();
        run.tap(vk::Enter);  // the decision sound
        run.tap(vk::Enter);  // again
        int told = 0;
        for (const std::string& w : run.warnings()) told += contains(w, "se\\Decision.wav");
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(anyWarning(run, "cannot be played: " + damage));
        EXPECT_EQ(run.game().eventNo, vm::scene::Rights);  // and the game went on
    }

    TempGameDir tunes;
    tunes.writeAllAssets();
    tunes.write("D_System", kProgress);
    tunes.write("fontcfg.txt", fontFile(1, 0, 0, U"A"));
    tunes.write("midi/title.dsm", "MThd but nothing after it");
    vmtest::Run title(tunes.path());
    title.start();
    for (int i = 0; i < 600 && !title.traced("tune open failed midi\\title.dsm"); ++i) title.advanceBy(100);
    ASSERT_TRUE(title.traced("tune open failed midi\\title.dsm"));
    EXPECT_TRUE(anyWarning(title, "\"midi\\title.dsm\" (" + tunes.file("midi/title.dsm") +
                                      ") cannot be played: not a Standard MIDI file"));
}

// A JPEG cut short is a damaged picture, as a PNG cut short is, however far
// its decoder would have got.
TEST(PictureHeaders, AJpegCutShortIsRefused) {
    const std::string built = vmtest::builtGameDir();
    std::string whole;
    if (!built.empty())
        for (const auto& e : fs::recursive_directory_iterator(built))
            if (e.is_regular_file() && e.path().extension() == ".dsj") {
                whole = vmtest::slurp(e.path().string());
                break;
            }
    if (whole.empty()) GTEST_SKIP() << "no JPEG among the built game's pictures";
    vm::SdlPictureDecoder decoder;
    EXPECT_TRUE(decoder.decode(vm::Bytes(whole.begin(), whole.end()), nullptr));
    for (size_t keep : {whole.size() / 2, whole.size() - 2}) {
        std::string why;
        const std::string cut = whole.substr(0, keep);
        EXPECT_FALSE(decoder.decode(vm::Bytes(cut.begin(), cut.end()), &why)) << keep;
        EXPECT_EQ(why, "a damaged JPEG (it ends before its last scan does)");
    }
}

// A damaged soundfont: the synthesizer's own messages stay off the
// terminal, and the game sums each soundfont up in one line. (The damaged
// file is mounted over the installed one in a mount namespace of its own.)
// The synthesizer loads at the first tune it must play, the title's (the
// stand-in tunes have no renders).
TEST(Soundfont, ADamagedOneIsSummedUpInOneLine) {
    const std::string installed = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (::getuid() != 0 || !fs::exists(installed) || vmtest::sh("unshare -m true && echo ok") != "ok")
        GTEST_SKIP() << "needs root, unshare and " << installed;
    TempGameDir dir, bad(false);
    dir.writeAllAssets();
    dir.write("D_System", " !\r\n !\r\n !\r\n");
    {
        vmtest::Run run(dir.path());
        run.start();
        run.game().フォント設定書き込み();
    }
    bad.write("bad.sf2", std::string("RIFF\x00\x10\x00\x00sfbkLIST", 16) + std::string(3000, '\x5a'));
    const std::string errFile = bad.file("stderr.txt");
    Child game({"unshare", "-m", "--propagation", "private", "sh", "-c",
                "mount --bind \"$0\" " + installed + " && exec \"$1\" --game-dir \"$2\"", bad.file("bad.sf2"), VALMERIO_EXE,
                dir.path()},
               {{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VALMERIO_TRACE=1", "XDG_RUNTIME_DIR=" + bad.path()}, "",
                errFile});
    ASSERT_TRUE(vmtest::waitUntil(
        [&] { return contains(vmtest::slurp(errFile), "tune open failed midi\\title.dsm") || !game.running(); }))
        << vmtest::slurp(errFile);
    game.signal(SIGTERM);
    EXPECT_EQ(game.waitExit(), 0);
    const std::string err = vmtest::slurp(errFile);
    EXPECT_TRUE(contains(err, "valmerio: the soundfont " + installed + " cannot be read (the synthesizer: ")) << err;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        const bool traced = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        if (!traced) {
            EXPECT_EQ(line.rfind("valmerio: ", 0), 0u) << "a line not the game's own: " << line;
        }
    }
}
