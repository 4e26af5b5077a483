// The portrait copy: the director hands the player eighteen portrait
// pictures, copied from "graphic\omake" to the drive named in
// "fontcfg.txt". The whole copy runs inside one tick; the first failure
// ends it and is told in the director's words, then the player may retry
// with other media or give up.
//
// Where the copies go is the platform's reading of `bonusDrive` (a drive
// letter, a folder or nothing), opened once for each run of the copy; the
// game only names each picture in it and tells the player the failure.
#include "scenes/steps.h"
#include "formats/utf8.h"

namespace vm {

namespace {

constexpr const char* kTheme = "midi\\Gabriels_theme.dsm";

// Row of the director's column that tells the player about a failure.
int failureRow(FileError e) {
    switch (e) {
    case FileError::NotReady: return row::CopyNoMedium;
    case FileError::AccessDenied: return row::CopyWriteProtected;
    case FileError::DiskFull: return row::CopyMediumFull;
    case FileError::BadName: return row::CopyBadDisk;
    case FileError::ReadOnlyFile: return row::CopyReadOnlyFile;
    case FileError::PathNotFound: return row::CopyNoTarget;
    case FileError::NotFound: return row::CopyGameFileMissing;
    case FileError::IoError: return row::CopyDriveError;
    default: return row::CopyFailed;
    }
}

}  // namespace

void Game::おまけファイルコピー(const std::u32string& source, const std::u32string& target) {
    stepNo = 0;
    // Called on its own, it opens the place for its one picture.
    std::unique_ptr<BonusFolder> own;
    if (!bonusFolder) own = svc.files.openBonusFolder(utf8(bonusDrive));
    BonusFolder& to = bonusFolder ? *bonusFolder : *own;
    const FileError err = to.put(svc.files.resolve("graphic\\omake\\" + utf8(source)), utf8(target));
    trace("bonus copy " + utf8(numberText) + " -> " + tracedPath(to.prefix() + utf8(target)) + " " + fileErrorName(err));
    if (err == FileError::None) {
        stepNo = 501;
        return;
    }
    Message(0, failureRow(err), 0);
    keyCode = key::None;
    stepNo = 505;
}

// The place is opened once for the whole run: a medium pulled out during
// it fails the next picture, never sends it elsewhere.
void Game::本ソフトからの対象() {
    bonusFolder = svc.files.openBonusFolder(utf8(bonusDrive));
    for (int n = 1; n <= 18; ++n) {
        数字変換(n);
        おまけファイルコピー(U"Captive" + numberText + U".dsz", U"Captive" + numberText + U".png");
        if (stepNo != 501) break;
    }
    bonusFolder.reset();
}

void Game::イベント_ブロマイドコピー() {
    SceneSteps s(*this);
    // 15, 17, ... 29: rows 27 to 34, each waited for on the even step after it.
    if (s.texts(15, 29, 0, 27)) return;
    if (s.waits(16, 30)) return;
    switch (stepNo) {
    case 1:
        openBackground(kTheme, "graphic\\background\\Office.dsg", 2);
        break;
    case 2: 画面エフェクト処理(); break;
    case 3:
        メッセージウインドゥ出現();
        キャラクター立ち絵出現("charact\\Gabe_1.dsg", "charact\\Gabe_1m.dsg", -1, 0);
        Message(0, row::CopyThanks, 0);
        stepNo = 4;
        break;
    case 4: kwtt(); break;
    case 5: Message(0, row::CopyOffer, 0); break;
    case 6: kwtt(); break;
    case 7: Message(0, row::CopyWhenReady, 0); break;
    case 8: kwtt(); break;
    case 9:
        // The notice goes up on this tick; the next lets it reach the screen
        // before the copy holds the window.
        midistop();
        Message(0, row::Copying, 1);
        break;
    case 10: stepNo = 500; break;
    case 500: 本ソフトからの対象(); break;
    case 501: stepNo = 11; break;
    case 11:
        Midiplay(kTheme, 1);
        Message(0, row::CopyDone, 0);
        break;
    case 12: kwtt(); break;
    case 13: stepNo = 15; break;  // there is no step 14
    case 31: メッセージウインドゥ消去(); break;
    case 32: 画面エフェクト処理(); break;
    case 33:
        総合(tick::Nothing);
        stepNo = 9999;
        midistop();
        evttr2(sw::IntoSubmenu);
        break;
    case 505: kwtt(); break;
    case 506:
        Message(0, row::CopyRetry, 1);
        keyAnswer = -1;
        keyCode = key::None;
        break;
    case 507: kwtt(); break;
    case 508:
        if (keyAnswer == 1) {
            Message(0, row::Copying, 1);
            stepNo = 500;
        } else if (keyAnswer == 2) {
            Message(0, row::CopyGivenUp, 0);
            stepNo = 30;
        } else {
            Soundpl(2);
            keyCode = key::None;
            stepNo = 507;
        }
        break;
    default: break;
    }
}

}  // namespace vm
