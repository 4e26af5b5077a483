// A settings write on a disk that is really full: a small tmpfs of the
// test's own, mounted in a user and mount namespace (or, for root, a mount
// namespace), with the game's own settings screen writing into it. The old
// file stays byte for byte, no temporary file is left, and the message that
// ends the game names the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/support/fixture.h"
#include "tests/support/process.h"

namespace {

// Mounts a tmpfs of 256 KiB on $1 with the game's folders of $2 linked in
// and its settings files copied, fills it up to $4 free pages, runs the game
// ($5) on the script $2/run.txt, and leaves what it saw in $3 (the mount
// goes with the namespace).
constexpr const char* kOnAFullDisk = R"(
set -e
disk=$1 src=$2 out=$3 free=$4 exe=$5
mount -t tmpfs -o size=256k tmpfs "$disk"
for d in graphic charact font midi se voice; do ln -s "$src/$d" "$disk/$d"; done
cp "$src/D_System" "$src/fontcfg.txt" "$disk/"
if [ "$free" -gt 0 ]; then dd if=/dev/zero of="$disk/reserve" bs=4096 count="$free" 2>/dev/null; fi
dd if=/dev/zero of="$disk/filler" bs=4096 2>/dev/null || true
rm -f "$disk/reserve"
set +e
"$exe" --headless --script "$src/run.txt" --game-dir "$disk" 2>"$out/stderr"
echo $? >"$out/status"
ls -A "$disk" >"$out/listing"
cp "$disk/D_System" "$disk/fontcfg.txt" "$out/"
)";

// The namespace command under which a tmpfs can be mounted here, or "".
std::vector<std::string> mountNamespace(const std::string& probeDir) {
    if (!vmtest::commandExists("unshare")) return {};
    const std::vector<std::vector<std::string>> ways = {
        {"unshare", "--user", "--map-root-user", "--mount"},
        {"unshare", "--mount"},  // root without user namespaces
    };
    for (const auto& way : ways) {
        std::string cmd;
        for (const auto& w : way) cmd += w + " ";
        if (vmtest::sh(cmd + "sh -c 'mount -t tmpfs -o size=16k tmpfs " + probeDir + " && echo ok' 2>/dev/null") == "ok")
            return way;
    }
    return {};
}

std::string fontSettings(const std::string& drive) {
    // Nine items as the game reads them; the drive's length is what matters here.
    std::string text;
    for (const char* line : {"x", "x", " 1 ", "x", " 0 ", "x", " 0 ", "x"}) text += std::string(line) + "\r\n";
    return text + drive + "\r\n\r\n\r\n(C)\r\n";
}

}  // namespace

TEST(FullDisk, ASettingsWriteKeepsTheOldFileAndLeavesNoTemporary) {
    vmtest::TempGameDir src;
    src.writeAllAssets();
    std::filesystem::create_directories(src.file("probe"));
    const auto ns = mountNamespace(src.file("probe"));
    if (ns.empty())
        GTEST_SKIP() << "cannot mount a tmpfs: needs unshare and mount (util-linux) with user namespaces enabled, or root";
    // The settings screen comes up (a speed class out of range) and is
    // answered: D_System is written, then fontcfg.txt.
    src.write("run.txt", "at 100 down enter\nat 160 up enter\nat 200 down enter\nat 260 up enter\nat 3000 quit\n");
    const std::string oldProgress = " #\r\n !\r\n !\r\n";
    struct Case {
        const char* what;
        int freePages;
        std::string drive;
        const char* failing;  // the file whose write fails
    } cases[] = {
        {"no room at all", 0, "D", "D_System."},
        // D_System's new page fits; fontcfg.txt with a long folder needs two.
        {"room for one page", 1, "/media/" + std::string(4200, 'x'), "fontcfg.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string oldFonts = fontSettings(c.drive);
        src.write("D_System", oldProgress);
        src.write("fontcfg.txt", oldFonts);
        vmtest::TempGameDir scratch(false);
        std::filesystem::create_directories(scratch.file("disk"));
        std::vector<std::string> argv = ns;
        argv.insert(argv.end(), {"sh", "-c", kOnAFullDisk, "sh", scratch.file("disk"), src.path(), scratch.path(),
                                 std::to_string(c.freePages), VALMERIO_EXE});
        vmtest::Child run(argv, {{}, "", scratch.file("setup.txt")});
        ASSERT_EQ(run.waitExit(), 0) << vmtest::slurp(scratch.file("setup.txt"));

        const std::string err = scratch.read("stderr");
        EXPECT_EQ(scratch.read("status"), "1\n") << err;
        EXPECT_NE(err.find(std::string("Cannot write \"") + c.failing + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("disk full"), std::string::npos) << err;
        if (std::string(c.failing) == "D_System.") {
            EXPECT_EQ(scratch.read("D_System"), oldProgress);
        } else {
            EXPECT_NE(scratch.read("D_System"), oldProgress);  // written before the disk ran out
        }
        EXPECT_EQ(scratch.read("fontcfg.txt"), oldFonts);
        std::istringstream listing(scratch.read("listing"));
        std::vector<std::string> names;
        for (std::string n; std::getline(listing, n);) names.push_back(n);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"D_System", "charact", "filler", "font", "fontcfg.txt", "graphic",
                                                   "midi", "se", "voice"}))
            << "a temporary file was left behind";
    }
}
