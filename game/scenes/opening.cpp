// The two opening scenes: the rights screen, which stays about five seconds
// or until a key, and the title screen, which waits for a key over the title
// music. Both put their picture straight into the background surface and
// test the key themselves.
#include "scenes/steps.h"

namespace vm {

// Rights screen (scene 1). Steps 4 and 5 alternate, one per 50 ms tick: 50
// rounds of two ticks without a key. A key ends the wait early but is not
// taken, so a key still held when the title screen reaches its wait ends
// the title too.
void Game::イベント_著作権() {
    SceneSteps s(*this);
    switch (stepNo) {
    case 1:
        loadPicture(*surfaces[12], "graphic\\event\\author.dsg");
        画面エフェクト初期(1);
        stepNo = 2;
        break;
    case 2: 画面エフェクト処理(); break;
    case 3:
        Soundpl(99);
        waitCount = 0;
        stepNo = 4;
        break;
    case 4:
        if (keyCode != key::None) {
            waitCount = 0;
            Soundst();
            Soundpl(0);
            stepNo = 6;
        } else if (waitCount == 50) {
            waitCount = 0;  // the sound is left to finish by itself
            stepNo = 6;
        } else {
            stepNo = 5;
        }
        break;
    case 5:
        ++waitCount;
        stepNo = 4;
        break;
    case 6:
    case 7:
    case 8: closeThen([this] { evttr(scene::Title); }, 6); break;
    default: break;
    }
}

// Title screen (scene 2). Any key ends it and is taken; the greeting follows
// until it has been seen once, the main menu afterwards.
void Game::イベント_タイトル() {
    SceneSteps s(*this);
    switch (stepNo) {
    case 1:
        loadPicture(*surfaces[12], "graphic\\event\\title.dsj");
        画面エフェクト初期(1);
        stepNo = 2;
        break;
    case 2: 画面エフェクト処理(); break;
    case 3:
        Midiplay("midi\\title.dsm", 1);  // nothing can be playing yet
        stepNo = 4;
        break;
    case 4:
        if (keyCode != key::None) {
            Soundpl(0);
            keyCode = key::None;
            stepNo = 5;
            画面エフェクト初期(2);
        }
        break;
    case 5: 画面エフェクト処理(); break;
    case 6:
        midistop();
        stepNo = 7;
        break;
    case 7:
        総合(tick::Nothing);
        if (greetingSeen == 0) {
            evttr(scene::Greeting);
        } else {
            keepMenuBackdrop = 0;  // the main menu brings its own music and background
            fromMainMenu = 1;
            evttr2(sw::IntoMenu);
        }
        break;
    default: break;
    }
}

}  // namespace vm
