// The player files on disk: where they live (the game folder, or the
// player's data folder when the game folder is read-only), the temporary
// files of writes cut short, and the folder sync that makes a rename last.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;
namespace vk = vm::vk;
using vm::FileError;
using vmtest::TempGameDir;

namespace {

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
    return out;
}

// A write of `gamePath` killed once its temporary file holds the bytes, as
// kill -9 or a power cut leaves it: run in a child that dies mid-write.
void killMidWrite(const std::string& gameDir, const std::string& gamePath) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        vm::PosixFileSystem files(gameDir);
        files.faultAt = [](vm::WriteStage) {
            ::raise(SIGKILL);
            return FileError::Other;
        };
        files.writeAtomic(gamePath, vm::Bytes{'n', 'e', 'w'});
        ::_exit(0);  // never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

const std::string kProgress = " \"\r\n !\r\n  \r\n";

}  // namespace

// Start-up removes what writes of "D_System." and "fontcfg.txt" that died
// midway left behind, and nothing else: not a name that only looks alike,
// not a folder, a pipe or a link of that name, not a temporary file of a
// write that is still going on (its lock is held).
TEST(Leftovers, StartUpRemovesTheTemporariesOfTheSettingsWritesOnly) {
    TempGameDir dir;
    dir.write("D_System", kProgress);
    killMidWrite(dir.path(), "D_System.");
    killMidWrite(dir.path(), "fontcfg.txt");
    std::set<std::string> leftovers;
    for (const std::string& n : namesIn(dir.path()))
        if (n.find(".tmp") != std::string::npos) leftovers.insert(n);
    ASSERT_EQ(leftovers.size(), 2u);
    EXPECT_EQ(dir.read("D_System"), kProgress);

    const char* keep[] = {
        ".D_System.tmp12345",    ".D_System.tmp1234567", "D_System.tmpAbCd12",   ".D_System.tmpAb-d12",
        ".D_System.bakAbCd12",   ".D_Systemtmp.AbCd12",  ".other.txt.tmpAbCd12", ".Captive1.png.tmpAbCd12",
        ".D_System..tmpAbCd12",  "graphic/.D_System.tmpAbCd12",
    };
    for (const char* k : keep) dir.write(k, "someone else's");
    fs::create_directory(dir.file(".fontcfg.txt.tmpFolder"));
    ASSERT_EQ(::mkfifo(dir.file(".fontcfg.txt.tmpFifo01").c_str(), 0600), 0);
    dir.write("target", "linked to");
    fs::create_symlink(dir.file("target"), dir.file(".fontcfg.txt.tmpSymLnk"));
    // A write in progress elsewhere: its temporary file is locked.
    dir.write(".D_System.tmpLive01", "being written");
    const int live = ::open(dir.file(".D_System.tmpLive01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    // Another case of the name, as a case-insensitive match would give it.
    dir.write(".d_system.tmpXy7Q2a", "left over");

    const std::set<std::string> before = namesIn(dir.path());
    vmtest::Run run(dir.path());
    run.start();
    ::close(live);

    std::set<std::string> gone;
    for (const std::string& n : before)
        if (!namesIn(dir.path()).count(n)) gone.insert(n);
    std::set<std::string> expected = leftovers;
    expected.insert(".d_system.tmpXy7Q2a");
    EXPECT_EQ(gone, expected);
    for (const std::string& n : expected) EXPECT_TRUE(run.traced("removed leftover " + dir.file(n))) << n;
    for (const char* k : keep) EXPECT_EQ(dir.read(k), "someone else's") << k;
    EXPECT_TRUE(fs::is_directory(dir.file(".fontcfg.txt.tmpFolder")));
    EXPECT_TRUE(fs::is_fifo(dir.file(".fontcfg.txt.tmpFifo01")));
    EXPECT_TRUE(fs::is_symlink(dir.file(".fontcfg.txt.tmpSymLnk")));
    EXPECT_EQ(dir.read("target"), "linked to");
    EXPECT_EQ(dir.read(".D_System.tmpLive01"), "being written");
    EXPECT_EQ(dir.read("D_System"), kProgress);
}

// Every rename of a settings write is followed by a sync of the folder it
// renamed in, once the new file is in place; a folder that cannot be synced
// fails the write as any other failure does.
TEST(FolderSync, EachSettingsWriteSyncsItsFolderAfterTheRename) {
    TempGameDir dir;
    vmtest::Run run(dir.path());
    vm::Game& g = run.game();
    g.volumeNo = 1;
    g.cpuClass = 2;
    g.greetingSeen = 1;
    std::vector<std::string> syncs;
    run.files().syncFolder = [&](int fd) {
        struct stat st;
        std::error_code ec;
        std::string what = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)
                               ? fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string()
                               : "(not a folder)";
        for (const std::string& n : namesIn(dir.path()))
            if (n.find(".tmp") != std::string::npos) what += " before the rename";
        what += dir.exists("fontcfg.txt") ? " D_System fontcfg.txt" : dir.exists("D_System") ? " D_System" : "";
        syncs.push_back(what);
        return ::fsync(fd);
    };
    g.設定ファイル書き込み();
    EXPECT_EQ(dir.read("D_System"), kProgress);
    g.フォント設定書き込み();
    const std::string folder = fs::canonical(dir.path()).string();
    EXPECT_EQ(syncs, (std::vector<std::string>{folder + " D_System", folder + " D_System fontcfg.txt"}));

    run.files().syncFolder = [](int) {
        errno = EIO;
        return -1;
    };
    try {
        g.設定ファイル書き込み();
        ADD_FAILURE() << "a folder that could not be synced went unnoticed";
    } catch (const vm::FatalError& e) {
        EXPECT_NE(std::string(e.what()).find("D_System."), std::string::npos) << e.what();
    }
}

// Where XDG_DATA_HOME and HOME put the data folder.
TEST(DataFolder, FollowsTheXdgRules) {
    struct Case {
        const char *xdg, *home, *folder;
    } cases[] = {
        {"/xdg/data", "/players/you", "/xdg/data/valmerio"},
        {nullptr, "/players/you", "/players/you/.local/share/valmerio"},
        {"", "/players/you", "/players/you/.local/share/valmerio"},
        {"relative/data", "/players/you", "/players/you/.local/share/valmerio"},  // not absolute: ignored
    };
    for (const Case& c : cases) {
        vmtest::ScopedEnv xdg("XDG_DATA_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(vm::userDataFolder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

// A read-only game folder, or one an install marked as its own, keeps the
// pictures, tunes and sounds where they are and puts the player files into
// the player's data folder, made on the first write; a writable one keeps
// everything in the game folder, as ever. Both starts after the first read
// what it wrote.
TEST(DataFolder, ReadOnlyGameFolderKeepsThePlayerFilesInTheUsersDataFolder) {
    for (const std::string kind : {"writable", "read-only", "installed"}) {
        SCOPED_TRACE(kind + " game folder");
        const bool readOnly = kind != "writable";  // the player files go elsewhere
        TempGameDir game, home(false);
        game.writeAllAssets();
        if (kind == "installed") game.write(vm::kInstalledMark, "an installed copy\n");
        const std::string data = home.file("xdg/valmerio");
        vmtest::ScopedEnv xdg("XDG_DATA_HOME", home.file("xdg").c_str());
        std::unique_ptr<vmtest::ReadOnlyFolder> locked;
        if (kind == "read-only") {
            locked = std::make_unique<vmtest::ReadOnlyFolder>(game.path());
            if (!locked->skip.empty()) GTEST_SKIP() << locked->skip;
        }
        const std::string expectedDir = readOnly ? data : game.path();
        const std::set<std::string> gameFiles = namesIn(game.path());
        {
            vmtest::Run first(game.path());
            EXPECT_EQ(first.files().dataDir(), expectedDir);
            first.start();
            EXPECT_TRUE(first.traced("startup settings fallback"));
            EXPECT_FALSE(fs::exists(data));  // nothing made before it is needed
            first.tap(vk::Enter);
            first.tap(vk::Enter);
            ASSERT_TRUE(first.traced("write fontcfg.txt"));
            EXPECT_EQ(first.game().eventNo, vm::scene::Rights);  // the rights screen, from the game folder's pictures
        }
        for (const char* f : {"D_System", "fontcfg.txt"}) {
            EXPECT_TRUE(fs::exists(expectedDir + "/" + f)) << f;
            EXPECT_EQ(fs::exists(game.file(f)), !readOnly) << f;
        }
        if (readOnly) {
            EXPECT_EQ(namesIn(game.path()), gameFiles);
            EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
        } else {
            EXPECT_FALSE(fs::exists(home.file("xdg")));
        }
        // A write that died in the data folder is swept there.
        killMidWrite(readOnly ? data : game.path(), "D_System.");
        vmtest::Run second(game.path());
        second.start();
        EXPECT_TRUE(second.traced("startup settings read"));
        EXPECT_TRUE(second.traced("removed leftover " + expectedDir + "/.D_System.tmp"));
        EXPECT_EQ(namesIn(expectedDir).count("D_System"), 1u);
        for (const std::string& n : namesIn(expectedDir)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
    }
}

// A game folder that cannot hold the player files (an installed copy) and
// no data folder of the player's to hold them instead: the game ends at its
// start with one line that says why, before the settings screen asks
// anything, and writes nothing. Where the game folder holds them, none of
// this matters.
TEST(DataFolder, NoFolderToKeepThemInEndsTheStartSayingWhy) {
    TempGameDir installed, portable, home(false);
    for (TempGameDir* g : {&installed, &portable}) {
        g->writeAllAssets();
        ::chmod(g->path().c_str(), 0755);
    }
    installed.write(vm::kInstalledMark, "an installed copy\n");
    home.write("answer.txt", "at 500 down enter\nat 600 up enter\nat 900 down enter\nat 1000 up enter\nat 3000 quit\n");
    home.write("a-file", "not a folder");
    ::chmod(home.path().c_str(), 0755);
    // A user the system has no entry for, and so no home folder: setpriv
    // makes one up, when this test runs as root.
    uid_t stranger = 0;
    if (::getuid() == 0 && vmtest::commandExists("setpriv"))
        for (uid_t u = 54321; u < 54400 && !stranger; ++u)
            if (!::getpwuid(u)) stranger = u;
    struct Case {
        std::string what;
        TempGameDir* game;
        std::vector<std::string> env;  // after `env`: -u NAME, then NAME=VALUE
        bool asStranger;
        int status;
        std::string says;  // the one line; empty: none
    } cases[] = {
        {"XDG_DATA_HOME names a file", &installed, {"XDG_DATA_HOME=" + home.file("a-file"), "HOME=" + home.path()}, false, 1,
         "valmerio: The settings and progress cannot be kept anywhere: the game folder " + installed.path() +
             " is an installed copy, and XDG_DATA_HOME names a file, not a folder (" + home.file("a-file") + ")"},
        {"HOME names a file", &installed, {"-u", "XDG_DATA_HOME", "HOME=" + home.file("a-file")}, false, 1,
         "valmerio: The settings and progress cannot be kept anywhere: the game folder " + installed.path() +
             " is an installed copy, and HOME names a file, not a folder (" + home.file("a-file") + ")"},
        {"HOME unset, and no home in the user database", &installed, {"-u", "XDG_DATA_HOME", "-u", "HOME"}, true, 1,
         "valmerio: The settings and progress cannot be kept anywhere: the game folder " + installed.path() +
             " is an installed copy, and HOME is not set"},
        {"a portable copy keeps them itself", &portable, {"-u", "HOME", "XDG_DATA_HOME=" + home.file("a-file")}, false, 0, ""},
    };
    const std::string errFile = home.file("stderr.txt");
    home.write("stderr.txt", "");
    const std::set<std::string> homeBefore = namesIn(home.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asStranger && !stranger) {
            std::cout << "[ skipped  ] " << c.what << ": needs root, setpriv and a free user id\n";
            continue;
        }
        std::vector<std::string> argv{"env"};
        argv.insert(argv.end(), c.env.begin(), c.env.end());
        if (c.asStranger)
            argv.insert(argv.end(), {"setpriv", "--reuid=" + std::to_string(stranger), "--regid=" + std::to_string(stranger),
                                     "--clear-groups", "--"});
        argv.insert(argv.end(), {VALMERIO_EXE, "--headless", "--script", home.file("answer.txt"), "--game-dir", c.game->path()});
        {
            vmtest::Child run(argv, {{}, "", errFile});
            EXPECT_EQ(run.waitExit(), c.status);
        }
        EXPECT_EQ(vmtest::slurp(errFile), c.says.empty() ? "" : c.says + "\n");
        EXPECT_EQ(vmtest::slurp(home.file("a-file")), "not a folder");
        EXPECT_EQ(c.game->exists("D_System"), c.status == 0);
        EXPECT_FALSE(c.game == &installed && installed.exists("D_System"));
    }
    EXPECT_EQ(namesIn(home.path()), homeBefore);  // no data folder made
}

// A portable copy with progress in it on a folder that became read-only (a
// copy on a read-only medium, a folder locked up): the player is told where
// progress is kept from now on before anything is asked, it is copied
// there once and goes on from there, and the game folder stays as it was.
TEST(DataFolder, AReadOnlyGameFolderWithProgressKeepsItInTheDataFolder) {
    TempGameDir game, home(false);
    game.writeAllAssets();
    {
        // Played while the folder was writable: settings answered, the greeting seen.
        vmtest::Run before(game.path());
        before.start();
        before.tap(vk::Enter);
        before.tap(vk::Enter);
        ASSERT_TRUE(before.traced("write fontcfg.txt"));
        before.game().greetingSeen = 1;
        before.game().設定ファイル書き込み();
    }
    const std::string progress = vmtest::slurp(game.file("D_System")), fonts = vmtest::slurp(game.file("fontcfg.txt"));
    ASSERT_EQ(progress, "  \r\n !\r\n  \r\n");
    const std::string data = home.file("xdg/valmerio");
    vmtest::ScopedEnv xdg("XDG_DATA_HOME", home.file("xdg").c_str());
    vmtest::ReadOnlyFolder locked(game.path());
    if (!locked.skip.empty()) GTEST_SKIP() << locked.skip;
    const std::string told = "the game folder is read-only: progress is kept in " + data;
    {
        vmtest::Run first(game.path());
        first.start();
        EXPECT_EQ(first.warnings(), std::vector<std::string>{told});
        EXPECT_TRUE(first.traced("startup settings read"));  // no first start
        EXPECT_EQ(first.game().greetingSeen, 1);
        EXPECT_EQ(vmtest::slurp(data + "/D_System"), progress);
        EXPECT_EQ(vmtest::slurp(data + "/fontcfg.txt"), fonts);
        first.game().episodeSeen = 1;
        first.game().設定ファイル書き込み();
    }
    vmtest::Run second(game.path());
    second.start();
    EXPECT_EQ(second.warnings(), std::vector<std::string>{told});
    EXPECT_TRUE(second.traced("startup settings read"));
    EXPECT_EQ(second.game().episodeSeen, 1);  // found where it was kept
    EXPECT_EQ(vmtest::slurp(game.file("D_System")), progress);
    EXPECT_EQ(vmtest::slurp(game.file("fontcfg.txt")), fonts);
}

// A path the game traces may come from anywhere (the folder the player put
// the game in, a medium's label): one with a newline or a tab in it is
// written quoted, with escapes, so that every line of the trace is still
// one timed action.
TEST(Trace, APathWithANewlineStaysOnItsLine) {
    TempGameDir dir, holder(false);
    dir.writeAllAssets();
    const std::string odd = holder.file("the\ngame\tfolder");
    fs::create_directory_symlink(dir.path(), odd);
    const std::string quoted = "\"" + holder.path() + "/the\\ngame\\tfolder";
    killMidWrite(odd, "D_System.");
    {
        vmtest::Run run(odd, holder.file("trace.txt"));
        run.start();
        EXPECT_TRUE(run.traced("removed leftover " + quoted + "/.D_System.tmp")) << "the leftover's line";
        run.game().bonusDrive.clear();  // into the game folder
        run.game().本ソフトからの対象();
        EXPECT_TRUE(run.traced("bonus copy 1 -> " + quoted + "/Captive1.png\" ok"));
    }
    std::istringstream lines(vmtest::slurp(holder.file("trace.txt")));
    bool lastCopy = false;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find(' ') != std::string::npos)
            << "a line that is no timed action: " << line;
        lastCopy = lastCopy || line.find(" bonus copy 18 -> " + quoted + "/Captive18.png\" ok") != std::string::npos;
    }
    EXPECT_TRUE(lastCopy) << "the file holds the copy's lines whole";
    EXPECT_EQ(vm::tracedPath("/plain/path with blanks"), "/plain/path with blanks");
    EXPECT_EQ(vm::tracedPath("\"quoted\"\x01"), "\"\\\"quoted\\\"\\x01\"");
}
