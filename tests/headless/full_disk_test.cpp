// Writes on a disk that is really full: a small tmpfs of the test's own,
// mounted in a user and mount namespace (or, for root, a mount namespace).
// A settings write from the game's own settings screen keeps the old file
// byte for byte, leaves no temporary file, and the message that ends the
// game names the file. An output of a run (a trace, a shot, a state dump)
// that cannot be written ends the run with a line that names it; a trace
// keeps its whole lines, a shot or a state dump is whole or not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// Mounts a tmpfs of 256 KiB on $1 with an older shot s.png ($2/old.png) on
// it, fills it up to $4 free pages, runs the game ($5) on the script
// $2/run.txt and the game folder $2 with the disk as its output folder and
// the arguments after $5, and leaves what it saw in $3.
constexpr const char* kOutputsOnAFullDisk = R"(
set -e
disk=$1 src=$2 out=$3 free=$4 exe=$5
shift 5
mount -t tmpfs -o size=256k tmpfs "$disk"
cp "$src/old.png" "$disk/s.png"
if [ "$free" -gt 0 ]; then dd if=/dev/zero of="$disk/reserve" bs=4096 count="$free" 2>/dev/null; fi
dd if=/dev/zero of="$disk/filler" bs=4096 2>/dev/null || true
rm -f "$disk/reserve"
set +e
"$exe" --headless --script "$src/run.txt" --game-dir "$src" --output-dir "$disk" "$@" 2>"$out/stderr"
echo $? >"$out/status"
ls -A "$disk" >"$out/listing"
for f in trace.txt s.png s.json; do if [ -e "$disk/$f" ]; then cp "$disk/$f" "$out/$f"; fi; done
)";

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
    const auto ns = vmtest::mountNamespace(src.file("probe"));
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

TEST(FullDisk, AnOutputThatCannotBeWrittenEndsTheRunAndSaysWhich) {
    vmtest::TempGameDir src;
    src.writeAllAssets();
    src.write("old.png", "an older shot");
    std::filesystem::create_directories(src.file("probe"));
    const auto ns = vmtest::mountNamespace(src.file("probe"));
    if (ns.empty())
        GTEST_SKIP() << "cannot mount a tmpfs: needs unshare and mount (util-linux) with user namespaces enabled, or root";
    // Enough keys on the settings screen for a trace far longer than two pages.
    std::string presses;
    for (int i = 0; i < 400; ++i)
        presses += "at " + std::to_string(100 + i * 100) + " down " + (i % 2 ? "up" : "down") + "\nat " +
                   std::to_string(150 + i * 100) + " up " + (i % 2 ? "up" : "down") + "\n";
    struct Case {
        const char* what;
        int freePages;
        std::string script;
        bool trace;
        std::string says;  // after "cannot write " and the disk's path
        const char* absent;
    } cases[] = {
        {"a trace", 2, presses + "at 50000 quit\n", true, "the trace {disk}/trace.txt: disk full; the run ends here", nullptr},
        {"a shot", 0, "at 500 shot s.png\nat 600 quit\n", false, "the shot {disk}/s.png: disk full; the run ends here", nullptr},
        {"a state dump", 0, "at 500 state s.json\nat 600 quit\n", false, "the state dump {disk}/s.json: disk full", "s.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        src.write("run.txt", c.script);
        vmtest::TempGameDir scratch(false);
        const std::string disk = scratch.file("disk");
        std::filesystem::create_directories(disk);
        std::vector<std::string> argv = ns;
        argv.insert(argv.end(), {"sh", "-c", kOutputsOnAFullDisk, "sh", disk, src.path(), scratch.path(),
                                 std::to_string(c.freePages), VALMERIO_EXE});
        if (c.trace) argv.insert(argv.end(), {"--trace", disk + "/trace.txt"});
        vmtest::Child run(argv, {{}, "", scratch.file("setup.txt")});
        ASSERT_EQ(run.waitExit(), 0) << vmtest::slurp(scratch.file("setup.txt"));

        const std::string err = scratch.read("stderr");
        EXPECT_EQ(scratch.read("status"), "1\n") << err;
        std::string says = "valmerio: cannot write " + c.says;
        says.replace(says.find("{disk}"), 6, disk);
        EXPECT_NE(err.find(says), std::string::npos) << err;
        // The older shot of that name stays as it was, and nothing half-made is left.
        EXPECT_EQ(scratch.read("s.png"), "an older shot");
        const std::string listing = scratch.read("listing");
        EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
        if (c.absent) {
            EXPECT_FALSE(scratch.exists(c.absent)) << listing;
        }
        if (c.trace) {
            const std::string trace = scratch.read("trace.txt");
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(trace.back(), '\n') << "the trace ends inside a line";
            std::istringstream lines(trace);
            for (std::string line; std::getline(lines, line);)
                EXPECT_TRUE(!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) << line;
            EXPECT_EQ(trace.find("50000 shutdown"), std::string::npos) << "the run went on after the trace failed";
        }
    }
}
