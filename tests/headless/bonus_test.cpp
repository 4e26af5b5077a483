// The portrait copy: every kind of failure made for real where this
// machine allows it (small and read-only tmpfs mounts, read-only files,
// missing folders and pictures, over-long names), the hardware ones through
// the file system's fault seam; the retry prompt; a successful copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/headless/headless.h"
#include "formats/utf8.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"

using namespace vm;
using vmtest::TempGameDir;
namespace fs = std::filesystem;

namespace {

// The trace line of a row of the director's column shown in the message window.
std::string message(int row) { return "message 0 " + std::to_string(row); }

std::string pictureName(int n) { return "Captive" + std::to_string(n) + ".png"; }
std::string sourceName(int n) { return "graphic/omake/Captive" + std::to_string(n) + ".dsz"; }

// A tmpfs mounted for one test; unmounted (lazily) when the test ends.
struct Mount {
    std::string at;
    bool ok = false;
    Mount(const std::string& dir, const char* options) : at(dir) {
        fs::create_directories(dir);
        ok = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
    }
    bool remountReadOnly() { return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    ~Mount() {
        if (ok) ::umount2(at.c_str(), MNT_DETACH);
    }
};

struct BonusRig {
    TempGameDir dir;
    // Where this run looks for the player's removable media (the user's
    // folder in it is "you"): empty until a test mounts something there.
    TempGameDir media{false};
    std::unique_ptr<vmtest::Run> run;
    std::vector<std::unique_ptr<Mount>> mounts;
    std::vector<std::string> flagged;  // files and folders given chattr flags

    BonusRig() { dir.writeAllAssets(); }
    ~BonusRig() {
        for (const std::string& f : flagged) vmtest::setFileFlags(f, 0);  // or the folder could not be removed
    }
    // chattr +i or +a on a file or folder of the rig; root's alone.
    bool fix(const std::string& path, int flags, std::string& skip) {
        if (!vmtest::setFileFlags(path, flags)) {
            skip = ::geteuid() == 0 ? "this file system takes no chattr flags" : "chattr flags need root";
            return false;
        }
        flagged.push_back(path);
        return true;
    }
    // Media folders are looked for under `root` instead of /media, /run/media and /mnt.
    void mediaUnder(const std::string& root) {
        fs::create_directories(root);
        run->files().mediaRoots = {root};
        run->files().removableRoots = {root};
        run->files().mediaUser = "you";
    }
    // A medium mounted at `rel` under the media root; false when this machine cannot mount.
    bool plugIn(const std::string& rel) {
        mounts.push_back(std::make_unique<Mount>(media.file(rel), "size=4m"));
        return mounts.back()->ok;
    }
    Game& g() { return run->game(); }

    // Starts the game, then the scene with `drive` as the bonus drive.
    void start(const std::string& drive) {
        run = std::make_unique<vmtest::Run>(dir.path());
        run->start();
        mediaUnder(media.path());
        g().総合(tick::Nothing);
        g().msgbx.hide();
        g().ConfigrationS.hide();
        g().bonusDrive = vm::utf32(drive);
        g().evttr(scene::PortraitCopy);
    }
    bool until(const std::function<bool()>& done, uint64_t limitMs = 20000) {
        for (uint64_t t = 0; t < limitMs && !done(); ++t) run->advanceBy(1);
        return done();
    }
    bool atStep(int step) {
        return g().tickMode == tick::Scene && g().eventNo == scene::PortraitCopy && g().stepNo == step;
    }
    // Through the three introductions to the end of the first copy: the
    // scene then waits after row 26 (step 12) or after a failure (step 505).
    void copyOnce() {
        for (int step : {4, 6, 8}) {
            ASSERT_TRUE(until([&] { return atStep(step); })) << "step " << step;
            run->tap(vk::Enter);
        }
        ASSERT_TRUE(until([&] { return atStep(12) || atStep(505); }));
    }
    // From a failure message to the retry prompt (step 507 waits on row 45).
    void toPrompt() {
        ASSERT_TRUE(atStep(505));
        run->tap(vk::Enter);
        ASSERT_TRUE(until([&] { return atStep(507); }));
    }
    size_t mark() const { return run->traceLines().size(); }
    std::vector<std::string> since(size_t from, const std::string& needle) const {
        std::vector<std::string> out;
        const auto& all = run->traceLines();
        for (size_t i = from; i < all.size(); ++i) {
            const std::string l = all[i].substr(all[i].find(' ') + 1);
            if (l.find(needle) != std::string::npos) out.push_back(l);
        }
        return out;
    }
    std::vector<std::string> copies(size_t from = 0) const { return since(from, "bonus copy "); }
    // Index of the first trace line from `from` on that holds `needle`.
    size_t indexOf(const std::string& needle, size_t from = 0) const {
        const auto& all = run->traceLines();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].find(needle) != std::string::npos) return i;
        return ~size_t(0);
    }
    uint64_t timeOf(const std::string& needle, size_t from = 0) const {
        const size_t i = indexOf(needle, from);
        return i == ~size_t(0) ? ~0ull : std::stoull(run->traceLines()[i]);
    }
    // Temporary files the copy may have left in a folder.
    static int strays(const std::string& folder) {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            n += e.path().filename().string().find(".tmp") != std::string::npos;
        return n;
    }
    // Sources of about 49 KB each that no encoder can shrink.
    void writeNoisySources() {
        std::mt19937 rng(7);
        for (int n = 1; n <= 18; ++n) {
            Frame f{128, 128, std::vector<uint32_t>(128 * 128)};
            for (auto& p : f.pixels) p = rng() & 0xFFFFFF;
            dir.writeImage(sourceName(n), f);
        }
    }
};

bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    return std::string(std::istreambuf_iterator<char>(fa), {}) == std::string(std::istreambuf_iterator<char>(fb), {});
}

// ---- failures ----

struct FailureCase {
    const char* name;
    int row;             // the message of its kind
    int copiedBefore;    // pictures copied before the failing one
    const char* kind;    // as the trace names it
    int oldPicture;      // a picture the target held before ("kept"), which stays as it was; 0: none
    // Prepares the rig and returns the bonus drive; sets `skip` when this
    // machine cannot make the failure.
    std::function<std::string(BonusRig&, std::string& skip)> prepare;
};

std::string folderIn(BonusRig& r, const std::string& name) {
    const std::string f = r.dir.file(name);
    fs::create_directories(f);
    return f;
}

const FailureCase kFailures[] = {
    // A drive letter with no medium of its rank mounted: none at all, or
    // fewer than the letter counts (A the first, B the second).
    {"LetterWithNoMediumMounted", row::CopyNoMedium, 0, "NotReady", 0,
     [](BonusRig&, std::string&) { return std::string("A"); }},
    {"LetterBeyondTheMediaMounted", row::CopyNoMedium, 0, "NotReady", 0,
     [](BonusRig& r, std::string& skip) {
         if (!r.plugIn("you/STICK")) skip = "cannot mount a tmpfs here";
         return std::string("B");
     }},
    // Neither a drive letter nor a folder: the settings file is wrong.
    {"NeitherLetterNorFolder", row::CopyNoTarget, 0, "PathNotFound", 0,
     [](BonusRig&, std::string&) { return std::string("USB"); }},
    {"MissingFolder", row::CopyNoTarget, 0, "PathNotFound", 0,
     [](BonusRig& r, std::string&) { return r.dir.file("no/such/usb"); }},
    {"FolderIsAFile", row::CopyNoTarget, 0, "PathNotFound", 0,
     [](BonusRig& r, std::string&) {
         r.dir.write("usb", "not a folder");
         return r.dir.file("usb");
     }},
    {"ReadOnlyPicture5", row::CopyReadOnlyFile, 4, "ReadOnlyFile", 5,
     [](BonusRig& r, std::string&) {
         const std::string f = folderIn(r, "usb");
         r.dir.write("usb/Captive5.png", "kept");
         ::chmod((f + "/Captive5.png").c_str(), 0444);
         return f;
     }},
    {"MissingPicture18", row::CopyGameFileMissing, 17, "NotFound", 0,
     [](BonusRig& r, std::string&) {
         fs::remove(r.dir.file(sourceName(18)));
         return folderIn(r, "usb");
     }},
    // A link that points to itself is no picture, as a missing one is not.
    {"PictureIsALinkToItself", row::CopyGameFileMissing, 17, "NotFound", 0,
     [](BonusRig& r, std::string&) {
         fs::remove(r.dir.file(sourceName(18)));
         fs::create_symlink("Captive18.dsz", r.dir.file(sourceName(18)));
         return folderIn(r, "usb");
     }},
    {"DiskFull", row::CopyMediumFull, 1, "DiskFull", 0,
     [](BonusRig& r, std::string& skip) {
         r.writeNoisySources();
         auto m = std::make_unique<Mount>(r.dir.file("usb"), "size=64k");
         if (!m->ok) skip = "cannot mount a tmpfs here";
         r.mounts.push_back(std::move(m));
         return r.dir.file("usb");
     }},
    {"WriteProtected", row::CopyWriteProtected, 0, "AccessDenied", 0,
     [](BonusRig& r, std::string& skip) {
         auto m = std::make_unique<Mount>(r.dir.file("usb"), "size=1m");
         if (!m->ok || !m->remountReadOnly()) skip = "cannot mount a read-only tmpfs here";
         r.mounts.push_back(std::move(m));
         return r.dir.file("usb");
     }},
    {"FolderNameTooLong", row::CopyBadDisk, 0, "BadName", 0,
     [](BonusRig& r, std::string&) { return r.dir.path() + "/" + std::string(300, 'u'); }},
    {"PathTooLong", row::CopyBadDisk, 0, "BadName", 0,
     [](BonusRig& r, std::string&) {
         // An existing folder so deep that no name fits inside it.
         std::string f = folderIn(r, "usb");
         while (f.size() < 4080) f += "/" + std::string(std::min<size_t>(200, 4080 - f.size()), 'd');
         std::error_code ec;
         fs::create_directories(f, ec);
         return f;
     }},
    {"NoMedium", row::CopyNoMedium, 0, "NotReady", 0,
     [](BonusRig& r, std::string&) {
         r.run->files().injectedFault = FileError::NotReady;
         return folderIn(r, "usb");
     }},
    {"DriveError", row::CopyDriveError, 0, "IoError", 0,
     [](BonusRig& r, std::string&) {
         r.run->files().injectedFault = FileError::IoError;
         return folderIn(r, "usb");
     }},
    {"SomethingElse", row::CopyFailed, 0, "Other", 0,
     [](BonusRig& r, std::string&) {
         r.run->files().injectedFault = FileError::Other;
         return folderIn(r, "usb");
     }},
    // Replacing it is forbidden by the file's own flags, whatever its mode.
    {"ImmutablePicture5", row::CopyReadOnlyFile, 4, "ReadOnlyFile", 5,
     [](BonusRig& r, std::string& skip) {
         const std::string f = folderIn(r, "usb");
         r.dir.write("usb/Captive5.png", "kept");
         r.fix(f + "/Captive5.png", FS_IMMUTABLE_FL, skip);
         return f;
     }},
    {"AppendOnlyPicture5", row::CopyReadOnlyFile, 4, "ReadOnlyFile", 5,
     [](BonusRig& r, std::string& skip) {
         const std::string f = folderIn(r, "usb");
         r.dir.write("usb/Captive5.png", "kept");
         r.fix(f + "/Captive5.png", FS_APPEND_FL, skip);
         return f;
     }},
    // A write-protected medium or folder is told as such, even where a
    // read-only file of the same name lies on it.
    {"ReadOnlyPictureOnAWriteProtectedMedium", row::CopyWriteProtected, 0, "AccessDenied", 1,
     [](BonusRig& r, std::string& skip) {
         auto m = std::make_unique<Mount>(r.dir.file("usb"), "size=1m");
         if (m->ok) {
             r.dir.write("usb/Captive1.png", "kept");
             ::chmod(r.dir.file("usb/Captive1.png").c_str(), 0444);
         }
         if (!m->ok || !m->remountReadOnly()) skip = "cannot mount a read-only tmpfs here";
         r.mounts.push_back(std::move(m));
         return r.dir.file("usb");
     }},
    {"ReadOnlyPictureInAnImmutableFolder", row::CopyWriteProtected, 0, "AccessDenied", 1,
     [](BonusRig& r, std::string& skip) {
         const std::string f = folderIn(r, "usb");
         r.dir.write("usb/Captive1.png", "kept");
         ::chmod((f + "/Captive1.png").c_str(), 0444);
         r.fix(f, FS_IMMUTABLE_FL, skip);
         return f;
     }},
    // A medium's folder with nothing mounted on it is a folder of the local
    // disk: no medium, and nothing there is touched.
    {"MediumFolderWithNothingMounted", row::CopyNoMedium, 0, "NotReady", 1,
     [](BonusRig& r, std::string&) {
         r.mediaUnder(r.dir.file("media"));
         const std::string f = folderIn(r, "media/you/STICK");
         r.dir.write("media/you/STICK/Captive1.png", "kept");
         return f;
     }},
    {"FolderInsideAMediumFolderWithNothingMounted", row::CopyNoMedium, 0, "NotReady", 0,
     [](BonusRig& r, std::string&) {
         r.mediaUnder(r.dir.file("mnt"));
         return folderIn(r, "mnt/stick/pictures");
     }},
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class BonusFailure : public ::testing::TestWithParam<FailureCase> {};

// Each failure shows its own message, stops at the failing picture (those
// before it are copied, none after it is tried), leaves no temporary file,
// and Shift at the retry prompt gives up: row 43, then back to the submenu.
TEST_P(BonusFailure, ShowsItsMessageAndGivesUpOnShift) {
    const FailureCase& c = GetParam();
    BonusRig r;
    r.start("");  // the fault seam lives in the run: start first, then prepare
    std::string skip;
    const std::string drive = c.prepare(r, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    r.g().bonusDrive = vm::utf32(drive);
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_TRUE(r.atStep(505));

    const auto copies = r.copies();
    ASSERT_EQ(int(copies.size()), c.copiedBefore + 1);
    for (int n = 1; n <= c.copiedBefore; ++n) EXPECT_NE(copies[size_t(n - 1)].find(" ok"), std::string::npos) << copies[size_t(n - 1)];
    EXPECT_NE(copies.back().find(" " + std::string(c.kind)), std::string::npos) << copies.back();
    EXPECT_EQ(r.since(0, message(c.row)).size(), 1u);
    EXPECT_EQ(r.g().keyCode, key::None);

    std::error_code ec;
    if (drive.find('/') != std::string::npos && fs::is_directory(drive, ec)) {
        for (int n = 1; n <= 18; ++n)
            EXPECT_EQ(fs::exists(drive + "/" + pictureName(n)), n <= c.copiedBefore || n == c.oldPicture) << n;
        for (int n = 1; n <= c.copiedBefore; ++n)
            EXPECT_TRUE(sameBytes(r.dir.file(sourceName(n)), drive + "/" + pictureName(n))) << n;
        EXPECT_EQ(BonusRig::strays(drive), 0);
        if (c.oldPicture) {
            EXPECT_EQ(r.dir.read(fs::relative(drive + "/" + pictureName(c.oldPicture), r.dir.path())), "kept");
        }
    }

    for (int n = 1; n <= 18; ++n) EXPECT_FALSE(r.dir.exists(pictureName(n))) << "in the game folder: " << n;
    if (drive.find('/') == std::string::npos) {
        for (const auto& medium : r.mounts)
            for (int n = 1; n <= 18; ++n) {
                EXPECT_FALSE(fs::exists(medium->at + "/" + pictureName(n))) << medium->at << " " << n;
            }
    }

    ASSERT_NO_FATAL_FAILURE(r.toPrompt());
    EXPECT_EQ(r.since(0, message(row::CopyRetry)).size(), 1u);
    const size_t m = r.mark();
    r.run->tap(vk::Shift);
    ASSERT_TRUE(r.until([&] { return r.atStep(30); }));
    EXPECT_EQ(r.since(m, message(row::CopyGivenUp)).size(), 1u);
    EXPECT_TRUE(r.copies(m).empty());
    r.run->tap(vk::Enter);
    ASSERT_TRUE(r.until([&] { return r.g().tickMode == tick::Selecting && r.g().selectScreen == screen::Submenu; }));
    EXPECT_EQ(r.since(m, "switch 8").size(), 1u);
    EXPECT_TRUE(r.since(m, message(row::CopyDone)).empty());  // never "copy complete"
}

INSTANTIATE_TEST_SUITE_P(Kinds, BonusFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Enter at the retry prompt copies all eighteen again from the first; once
// the medium is right the copy completes and replaces what was there.
TEST(Bonus, EnterRetriesFromTheFirstPicture) {
    BonusRig r;
    r.start("");
    const std::string usb = r.dir.file("usb");
    r.g().bonusDrive = vm::utf32(usb);
    fs::create_directories(usb);
    r.dir.write("usb/Captive5.png", "kept");
    ::chmod(r.dir.file("usb/Captive5.png").c_str(), 0444);
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_EQ(r.copies().size(), 5u);

    // The same medium again: the same failure, after the same four copies.
    ASSERT_NO_FATAL_FAILURE(r.toPrompt());
    size_t m = r.mark();
    r.run->tap(vk::Enter);
    ASSERT_TRUE(r.until([&] { return r.atStep(505); }));
    EXPECT_EQ(r.copies(m).size(), 5u);
    EXPECT_EQ(r.since(m, message(row::Copying)).size(), 1u);
    EXPECT_EQ(r.since(m, message(row::CopyReadOnlyFile)).size(), 1u);
    // The notice is drawn a tick before the copy holds the window.
    EXPECT_LT(r.timeOf(message(row::Copying), m), r.timeOf("bonus copy 1 ", m));

    // The player makes the file writable and retries.
    ::chmod(r.dir.file("usb/Captive5.png").c_str(), 0644);
    ASSERT_NO_FATAL_FAILURE(r.toPrompt());
    m = r.mark();
    r.run->tap(vk::Enter);
    ASSERT_TRUE(r.until([&] { return r.atStep(12); }));
    const auto again = r.copies(m);
    ASSERT_EQ(again.size(), 18u);
    EXPECT_NE(again.front().find("bonus copy 1 -> " + usb + "/Captive1.png ok"), std::string::npos) << again.front();
    for (int n = 1; n <= 18; ++n) EXPECT_TRUE(sameBytes(r.dir.file(sourceName(n)), usb + "/" + pictureName(n))) << n;
    EXPECT_EQ(r.since(m, message(row::CopyDone)).size(), 1u);
}

// A folder that cannot be synced after the rename may still lose the new
// name: the copy has failed, as a drive error.
TEST(Bonus, AFolderThatCannotBeSyncedIsADriveError) {
    BonusRig r;
    r.start(r.dir.file("usb"));
    fs::create_directories(r.dir.file("usb"));
    r.run->files().syncFolder = [](int) {
        errno = EIO;
        return -1;
    };
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_TRUE(r.atStep(505));
    EXPECT_EQ(r.copies(), std::vector<std::string>{"bonus copy 1 -> " + r.dir.file("usb/Captive1.png") + " IoError"});
    EXPECT_EQ(r.since(0, message(row::CopyDriveError)).size(), 1u);
}

// An installed game folder that the player may not write into: an empty
// line 9 means the player's data folder, made for the copy if need be.
TEST(Bonus, EmptyLineMeansTheDataFolderWhenTheGameFolderIsReadOnly) {
    BonusRig r;
    TempGameDir home(false);
    vmtest::ScopedEnv xdg("XDG_DATA_HOME", home.file("xdg").c_str());
    vmtest::ReadOnlyFolder locked(r.dir.path());
    if (!locked.skip.empty()) GTEST_SKIP() << locked.skip;
    r.start("");
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_TRUE(r.atStep(12));
    const std::string data = home.file("xdg/valmerio");
    EXPECT_EQ(r.copies().front(), "bonus copy 1 -> " + data + "/Captive1.png ok");
    for (int n = 1; n <= 18; ++n) {
        EXPECT_TRUE(sameBytes(r.dir.file(sourceName(n)), data + "/" + pictureName(n))) << n;
        EXPECT_FALSE(r.dir.exists(pictureName(n))) << n;
    }
}

// Any other key at the retry prompt sounds the buzzer and keeps the prompt.
TEST(Bonus, OtherKeyAtThePromptBuzzes) {
    BonusRig r;
    r.start("A");
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_NO_FATAL_FAILURE(r.toPrompt());
    const size_t m = r.mark();
    r.run->tap(vk::Escape);
    ASSERT_TRUE(r.until([&] { return r.atStep(507) && r.mark() > m; }));
    r.run->advanceBy(200);
    EXPECT_TRUE(r.atStep(507));
    EXPECT_EQ(r.since(m, "sound 2 ").size(), 1u);
    EXPECT_TRUE(r.copies(m).empty());
    EXPECT_EQ(r.g().keyCode, key::None);
    r.run->tap(vk::Shift);
    ASSERT_TRUE(r.until([&] { return r.atStep(30); }));
}

// ---- success ----

struct TargetCase {
    const char* name;
    std::function<std::string(const TempGameDir&)> drive;   // bonusDrive
    std::function<std::string(const TempGameDir&)> folder;  // where the pictures land
    const char* mediaRoot = nullptr;  // media folders are looked for under it
    const char* mountAt = nullptr;    // a medium mounted there
};

const TargetCase kTargets[] = {
    {"EmptyMeansGameFolder", [](const TempGameDir&) { return std::string(); },
     [](const TempGameDir& d) { return d.path(); }},
    {"Folder", [](const TempGameDir& d) { return d.file("usb"); }, [](const TempGameDir& d) { return d.file("usb"); }},
    {"FolderWithSlash", [](const TempGameDir& d) { return d.file("usb") + "/"; },
     [](const TempGameDir& d) { return d.file("usb"); }},
    {"RelativeFolder", [](const TempGameDir&) { return std::string("media/usb"); },
     [](const TempGameDir& d) { return d.file("media/usb"); }},
    {"MountedMediumFolder", [](const TempGameDir& d) { return d.file("media/you/STICK"); },
     [](const TempGameDir& d) { return d.file("media/you/STICK"); }, "media", "media/you/STICK"},
    {"FolderOnAMountedMedium", [](const TempGameDir& d) { return d.file("media/you/STICK/pictures"); },
     [](const TempGameDir& d) { return d.file("media/you/STICK/pictures"); }, "media", "media/you/STICK"},
};

// The folder an open descriptor stands for.
std::string folderOfFd(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return "(not a folder)";
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class BonusTarget : public ::testing::TestWithParam<TargetCase> {};

// Eighteen pictures, byte for byte, an older copy replaced; then rows 26 to
// 34 in turn and back to the submenu with the music stopped.
TEST_P(BonusTarget, CopiesAllEighteenAndReturnsToTheSubmenu) {
    const TargetCase& c = GetParam();
    BonusRig r;
    std::unique_ptr<Mount> medium;
    if (c.mountAt) {
        medium = std::make_unique<Mount>(r.dir.file(c.mountAt), "size=4m");
        if (!medium->ok) GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    const std::string folder = c.folder(r.dir);
    fs::create_directories(folder);
    r.dir.write(fs::relative(folder + "/Captive3.png", r.dir.path()).string(), "an older copy");
    r.start(c.drive(r.dir));
    if (c.mediaRoot) r.mediaUnder(r.dir.file(c.mediaRoot));
    // Each picture's new name is made lasting by a sync of its folder, once
    // the picture is in place under that name.
    std::vector<std::string> syncs;
    r.run->files().syncFolder = [&](int fd) {
        const int n = int(syncs.size()) + 1;
        const bool inPlace = sameBytes(r.dir.file(sourceName(n)), folder + "/" + pictureName(n));
        syncs.push_back(folderOfFd(fd) + (inPlace ? "" : " before picture " + std::to_string(n) + " was in place"));
        return ::fsync(fd);
    };
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_TRUE(r.atStep(12));
    EXPECT_EQ(syncs, std::vector<std::string>(18, fs::canonical(folder).string()));
    const auto copies = r.copies();
    ASSERT_EQ(copies.size(), 18u);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(copies[size_t(n - 1)],
                  "bonus copy " + std::to_string(n) + " -> " + folder + "/" + pictureName(n) + " ok");
        EXPECT_TRUE(sameBytes(r.dir.file(sourceName(n)), folder + "/" + pictureName(n))) << n;
    }
    EXPECT_EQ(BonusRig::strays(folder), 0);
    // Music: stopped for the copy, back for the talk after it.
    const size_t talk = r.indexOf(message(row::CopyWhenReady)), copy = r.indexOf("bonus copy 1 ");
    EXPECT_LT(r.indexOf("tune stop", talk), copy);
    EXPECT_LT(r.indexOf("tune open midi\\Gabriels_theme.dsm", copy), r.indexOf(message(row::CopyDone)));
    EXPECT_LE(r.timeOf(message(row::Copying)) + 100, r.timeOf("bonus copy 1 "));  // steps 9 and 10 take a tick each

    const size_t m = r.mark();
    for (int row = 27; row <= 34; ++row) {
        r.run->tap(vk::Enter);
        ASSERT_TRUE(r.until([&] { return !r.since(m, message(row)).empty(); })) << row;
    }
    r.run->tap(vk::Enter);
    ASSERT_TRUE(r.until([&] { return r.g().tickMode == tick::Selecting && r.g().selectScreen == screen::Submenu; }));
    EXPECT_EQ(r.since(m, "switch 8").size(), 1u);
    EXPECT_EQ(r.since(m, "message 0 ").size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Targets, BonusTarget, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a medium pulled out during the copy ----

// Where a run of the copy has the stick pulled out (lazily unmounted, as a
// desktop does when the stick vanishes): at a stage of one picture's write,
// or at a random moment from another thread.
enum class PullAt { TempWritten, Renaming, Synced, Random };
struct Pull {
    PullAt at;
    int picture;  // the picture being written then (Random: none)
};

struct PullTally {
    int runs = 0, complete = 0, notReady = 0;
    std::vector<std::string> faults;
};

bool sameBytesAt(int dirFd, const std::string& name, const std::string& expected) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    ::close(fd);
    return got == expected;
}

// Runs the copy onto a fresh stick once for each pull (and first once
// undisturbed, to time a whole run for the random pulls); the stick stays
// readable through a descriptor the test holds. Each run must end with
// nothing in the bare folder the stick was mounted on, and either
// complete with all eighteen on the stick, or fail as "no medium" at the
// picture it was pulled out under, with the pictures before it on the stick.
void pullDuringCopies(BonusRig& r, const std::vector<Pull>& pulls, PullTally& t) {
    const std::string stick = r.media.file("you/STICK");
    fs::create_directories(stick);
    std::vector<std::string> sources;
    for (int n = 1; n <= 18; ++n) sources.push_back(r.dir.read(sourceName(n)));
    std::mt19937 rng(20240518);
    int64_t wholeRun = 0;  // microseconds
    for (size_t i = 0; i <= pulls.size(); ++i) {
        const bool calibrating = i == 0;
        const Pull p = calibrating ? Pull{PullAt::Random, 0} : pulls[i - 1];
        const std::string what = calibrating ? std::string("undisturbed run")
                                 : p.at == PullAt::Random ? "random pull " + std::to_string(i)
                                                          : "pull " + std::to_string(int(p.at)) + " at picture " +
                                                                std::to_string(p.picture);
        auto fault = [&](const std::string& f) { t.faults.push_back(what + ": " + f); };
        if (::mount("tmpfs", stick.c_str(), "tmpfs", 0, "size=4m") != 0) return fault("cannot mount the stick");
        const int held = ::open(stick.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::mutex m;
        std::condition_variable cv;
        bool started = false, over = false;
        std::atomic<bool> pulled{false};
        auto pull = [&] {
            if (!pulled.exchange(true)) ::umount2(stick.c_str(), MNT_DETACH);
        };
        int writes = 0;
        r.run->files().faultAt = [&](WriteStage s) {
            if (s == WriteStage::TempWritten) {
                ++writes;
                std::lock_guard<std::mutex> lock(m);
                started = true;
                cv.notify_all();
            }
            if (!calibrating && p.picture == writes &&
                ((s == WriteStage::TempWritten && p.at == PullAt::TempWritten) ||
                 (s == WriteStage::Renaming && p.at == PullAt::Renaming)))
                pull();
            return FileError::None;
        };
        r.run->files().syncFolder = [&](int fd) {
            const int rc = ::fsync(fd);
            if (!calibrating && p.at == PullAt::Synced && p.picture == writes) pull();
            return rc;
        };
        std::thread puller;
        if (!calibrating && p.at == PullAt::Random) {
            const int64_t delay = std::uniform_int_distribution<int64_t>(0, wholeRun + wholeRun / 5)(rng);
            puller = std::thread([&, delay] {
                std::unique_lock<std::mutex> lock(m);
                cv.wait(lock, [&] { return started || over; });
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
                pull();
            });
        }
        const size_t from = r.mark();
        const auto begun = std::chrono::steady_clock::now();
        r.g().本ソフトからの対象();
        if (calibrating)
            wholeRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun).count();
        {
            std::lock_guard<std::mutex> lock(m);
            over = true;
            cv.notify_all();
        }
        if (puller.joinable()) puller.join();
        pull();  // a stick still in goes now
        r.run->files().faultAt = nullptr;
        r.run->files().syncFolder = nullptr;
        ++t.runs;

        std::error_code ec;
        for (const auto& e : fs::directory_iterator(stick, ec)) fault("left in the bare folder: " + e.path().filename().string());
        int onStick = 0;
        for (int n = 1; n <= 18; ++n) onStick += sameBytesAt(held, pictureName(n), sources[size_t(n - 1)]);
        ::close(held);
        const auto copies = r.copies(from);
        if (copies.empty()) {
            fault("no picture tried");
            continue;
        }
        for (size_t k = 0; k + 1 < copies.size(); ++k)
            if (copies[k].find(" ok") == std::string::npos) fault("an earlier picture failed: " + copies[k]);
        if (r.g().stepNo == 501) {
            ++t.complete;
            if (!calibrating && p.at != PullAt::Random) fault("complete, though pulled out under picture " + std::to_string(p.picture));
            if (onStick != 18 || copies.size() != 18) fault("complete with " + std::to_string(onStick) + " pictures on the stick");
            continue;
        }
        if (calibrating) fault("the undisturbed run failed: " + copies.back());
        if (copies.back().find(" NotReady") == std::string::npos) fault("failed otherwise than without a medium: " + copies.back());
        else ++t.notReady;
        if (r.since(from, "message 0 35").size() != 1) fault("no-medium message not shown once");
        if (r.g().stepNo != 505) fault("the scene is not at the retry prompt");
        const int failedAt = int(copies.size());
        if (p.at != PullAt::Random && failedAt != p.picture)
            fault("failed at picture " + std::to_string(failedAt) + ", pulled out under " + std::to_string(p.picture));
        if (onStick < failedAt - 1) fault(std::to_string(onStick) + " pictures on the stick after " + std::to_string(failedAt - 1) + " copied");
    }
}

// A stick pulled out while the copy runs, many times, at every stage of
// every picture's write and at random moments from another thread, in a
// mount namespace of the test's own: no run writes into the bare mount
// point (the system disk of a real machine), and none says complete unless
// all eighteen are on the stick.
TEST(BonusPulledOut, NeverWritesBelowTheMediumNorSaysComplete) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a stick needs root";
    BonusRig r;
    r.writeNoisySources();  // large enough that a random moment falls inside a run
    const std::string report = r.dir.file("pulled.txt");
    std::vector<Pull> pulls;
    for (PullAt at : {PullAt::TempWritten, PullAt::Renaming, PullAt::Synced})
        for (int n = 1; n <= 18; ++n) pulls.push_back({at, n});
    for (int k = 0; k < 150; ++k) pulls.push_back({PullAt::Random, 0});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ofstream out(report);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            out << "skip no private mount namespace here\n";
            out.close();
            ::_exit(0);
        }
        r.start("A");
        PullTally t;
        pullDuringCopies(r, pulls, t);
        out << "runs " << t.runs << " complete " << t.complete << " notReady " << t.notReady << "\n";
        for (const std::string& f : t.faults) out << "fault " << f << "\n";
        out.close();
        ::_exit(0);
    }
    // The child is ended and reaped on every way out of the test.
    struct Reaped {
        pid_t pid;
        int status = -1;
        bool done = false;
        ~Reaped() {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaped{child};
    ASSERT_TRUE(vmtest::waitUntil([&] { return reaped.done = ::waitpid(child, &reaped.status, WNOHANG) == child; },
                                  std::chrono::minutes(4)));
    ASSERT_TRUE(WIFEXITED(reaped.status) && WEXITSTATUS(reaped.status) == 0) << "status " << reaped.status;
    std::istringstream lines(r.dir.read("pulled.txt"));
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << "no report";
    if (line.rfind("skip ", 0) == 0) GTEST_SKIP() << line.substr(5);
    std::cout << "[ pulled   ] " << line << "\n";
    for (; std::getline(lines, line);) ADD_FAILURE() << line;
    // The mounts lived in the child's namespace alone: here the folder was never more than a folder.
    EXPECT_TRUE(fs::is_empty(r.media.file("you/STICK")));
}

// ---- drive letters ----

// The game's own setting, "A", with no medium in: the player plugs a stick
// in at the retry prompt, and Enter copies onto it.
TEST(Bonus, ALetterCopiesOntoTheMediumPluggedInAtThePrompt) {
    BonusRig r;
    r.start("A");
    ASSERT_NO_FATAL_FAILURE(r.copyOnce());
    ASSERT_TRUE(r.atStep(505));
    EXPECT_EQ(r.copies(), std::vector<std::string>{"bonus copy 1 -> A:\\Captive1.png NotReady"});
    EXPECT_EQ(r.since(0, message(row::CopyNoMedium)).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(r.toPrompt());

    if (!r.plugIn("you/STICK")) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string stick = r.media.file("you/STICK");
    const size_t m = r.mark();
    r.run->tap(vk::Enter);
    ASSERT_TRUE(r.until([&] { return r.atStep(12); }));
    const auto copies = r.copies(m);
    ASSERT_EQ(copies.size(), 18u);
    for (int n = 1; n <= 18; ++n) {
        EXPECT_EQ(copies[size_t(n - 1)], "bonus copy " + std::to_string(n) + " -> " + stick + "/" + pictureName(n) + " ok");
        EXPECT_TRUE(sameBytes(r.dir.file(sourceName(n)), stick + "/" + pictureName(n))) << n;
    }
    EXPECT_EQ(BonusRig::strays(stick), 0);
    EXPECT_EQ(r.since(m, message(row::CopyDone)).size(), 1u);
}

// Which medium a letter names among several: the mounted ones right in a
// media folder or in the player's folder there, by name (byte order, so
// capitals first), A the first; folders with nothing mounted, and media of
// other users, do not count. A letter beyond them finds no medium.
TEST(Bonus, ALetterNamesTheMediumOfItsRankInNameOrder) {
    TempGameDir game(false), media(false), more(false);
    std::vector<std::unique_ptr<Mount>> mounts;
    for (const std::string& at : {media.file("you/STICK"), media.file("you/CARD"), media.file("usb0"),
                                  media.file("other/THEIRS"), more.file("you/CARD")}) {
        mounts.push_back(std::make_unique<Mount>(at, "size=64k"));
        if (!mounts.back()->ok) GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    fs::create_directories(media.file("you/EMPTY"));  // a folder of the local disk
    PosixFileSystem files(game.path());
    files.removableRoots = {media.path(), more.path()};
    files.mediaUser = "you";
    const std::string card = media.file("you/CARD/"), card2 = more.file("you/CARD/"),
                      stick = media.file("you/STICK/"), usb0 = media.file("usb0/");
    const struct {
        const char* drive;
        std::string prefix;
        FileError error;
    } cases[] = {
        {"A", card, FileError::None},
        {"a", card, FileError::None},
        {"B:", card2, FileError::None},  // the same name in the second media folder comes after
        {"c:\\", stick, FileError::None},
        {"Ｃ：￥", stick, FileError::None},
        {"ｄ", usb0, FileError::None},
        {"E", "E:\\", FileError::NotReady},
        {"z:", "Z:\\", FileError::NotReady},
        {"AB", "AB:\\", FileError::PathNotFound},
        {"A:\\x", "A:\\x:\\", FileError::PathNotFound},
        {"1", "1:\\", FileError::PathNotFound},
    };
    for (const auto& c : cases) {
        const BonusDestination to = files.bonusTarget(c.drive);
        EXPECT_EQ(to.prefix, c.prefix) << c.drive;
        EXPECT_EQ(to.error, c.error) << c.drive;
    }
    // Nothing mounted anywhere: no letter names a medium.
    files.removableRoots = {game.path()};
    EXPECT_EQ(files.bonusTarget("A").error, FileError::NotReady);
}

// The scene's own steps: no step 14, and the three introductions are rows
// 23 to 25 with the director's portrait on the office background.
TEST(Bonus, TalksThePlayerThroughTheCopy) {
    BonusRig r;
    r.start("A");
    const Surface& box = r.g().msgbx;
    auto corner = [&] { return box.pixel(box.width() - 16, box.height() - 16); };
    for (int step : {4, 6, 8}) {
        ASSERT_TRUE(r.until([&] { return r.atStep(step); })) << step;
        EXPECT_EQ(corner(), 0xFFCC00u) << "advance mark after the text of step " << step - 1;
        r.run->tap(vk::Enter);
    }
    // Row 44 goes up without the advance mark, with the music stopped, and
    // stays a tick on its own before the copy.
    ASSERT_TRUE(r.until([&] { return r.atStep(10); }));
    EXPECT_NE(corner(), 0xFFCC00u);
    EXPECT_EQ(r.g().musicPlaying, 0);
    EXPECT_TRUE(r.copies().empty());
    ASSERT_TRUE(r.until([&] { return r.atStep(505); }));
    for (int shown : {row::CopyThanks, row::CopyOffer, row::CopyWhenReady, row::Copying, row::CopyNoMedium})
        EXPECT_EQ(r.since(0, message(shown)).size(), 1u) << shown;
    EXPECT_EQ(r.copies(), std::vector<std::string>{"bonus copy 1 -> A:\\Captive1.png NotReady"});
    EXPECT_EQ(corner(), 0xFFCC00u);  // the failure is acknowledged with a key
    EXPECT_FALSE(r.since(0, "picture charact\\Gabe_1.dsg").empty());
    EXPECT_FALSE(r.since(0, "picture graphic\\background\\Office.dsg").empty());
    EXPECT_TRUE(r.since(0, "step 1024 14").empty());

    // Steps 13 and 14 on their own: 13 jumps over 14.
    r.g().stepNo = 13;
    r.g().シナリオ処理();
    EXPECT_EQ(r.g().stepNo, 15);
    r.g().stepNo = 14;
    r.g().シナリオ処理();
    EXPECT_EQ(r.g().stepNo, 14);
}

}  // namespace
