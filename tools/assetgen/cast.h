// The people of the volume, defined once: face, hair, colours and their
// usual clothes. Every picture of a character starts from these, so the
// captive of an episode is the same person in her episode picture, her
// costume picture and her bonus portrait; a picture sets only where she is,
// her pose, her expression and the light.
#pragma once
#include "tools/assetgen/figures.h"

namespace ag::cast {

// Episode 1: the girl who wakes in the cell (chestnut hair, green eyes, a
// blue-grey dress with a laced bodice).
inline Person wanderer() {
    Person p;
    p.build = Build::Girl;
    p.hair = {HairStyle::Long, Fringe::Straight, rgb(128, 72, 40), rgb(90, 120, 80), false, 1.0f};
    p.eyeCol = rgb(60, 150, 96);
    p.skin = rgb(248, 218, 196);
    Outfit& o = p.outfit;
    o.top = rgb(236, 232, 220), o.trim = rgb(236, 232, 220), o.neck = Neck::Round, o.sleeve = Sleeve::Long;
    o.lower = Lower::LongSkirt, o.lowerCol = rgb(78, 96, 128), o.flare = 1.0f;
    o.bodice = true, o.bodiceCol = rgb(78, 96, 128);
    o.shoes = rgb(90, 60, 40);
    p.face.eyes = Eyes::Open, p.face.brows = Brows::Worried, p.face.mouth = Mouth::Neutral;
    return p;
}

// Episode 1: the woman in the next cell, heard before she is seen (thin,
// ash-dark hair parted in the middle, a ragged shawl).
inline Person neighbour() {
    Person p;
    p.build = Build::Woman;
    p.hair = {HairStyle::Braid, Fringe::Parted, rgb(74, 64, 78), rgb(150, 130, 110), false, 1.0f};
    p.eyeCol = rgb(110, 130, 170);
    p.skin = rgb(236, 212, 196);
    Outfit& o = p.outfit;
    o.top = rgb(150, 136, 120), o.neck = Neck::Round, o.sleeve = Sleeve::Long, o.torn = true;
    o.lower = Lower::LongSkirt, o.lowerCol = rgb(112, 100, 90), o.flare = 0.8f;
    o.shawl = true, o.shawlCol = rgb(92, 70, 104);
    o.barefoot = true;
    p.face.eyes = Eyes::Soft, p.face.brows = Brows::Worried, p.face.mouth = Mouth::Smile, p.face.blush = 0.1f;
    return p;
}

// Episode 2: 尾曲, carried off from an inn on the pass (black hair in a high
// ponytail tied with red, amber eyes, an indigo travelling jacket).
inline Person obi() {
    Person p;
    p.build = Build::Girl;
    p.hair = {HairStyle::Ponytail, Fringe::Swept, rgb(34, 28, 40), rgb(210, 40, 50), true, 1.1f};
    p.eyeCol = rgb(196, 124, 40);
    p.skin = rgb(244, 212, 184);
    Outfit& o = p.outfit;
    o.top = rgb(218, 200, 170), o.trim = rgb(250, 248, 242), o.neck = Neck::Crossed, o.sleeve = Sleeve::Long;
    o.jacket = true, o.jacketCol = rgb(52, 70, 126);
    o.sash = true, o.sashCol = rgb(200, 44, 52);
    o.lower = Lower::Trousers, o.lowerCol = rgb(70, 66, 76);
    o.boots = true, o.shoes = rgb(96, 64, 40);
    p.face.eyes = Eyes::Determined, p.face.brows = Brows::Determined, p.face.mouth = Mouth::Neutral;
    return p;
}

// Episode 2: the man in the cell beyond the wall, ten days a prisoner.
inline Person prisoner() {
    Person p;
    p.build = Build::Man;
    p.hair = {HairStyle::Messy, Fringe::Messy, rgb(76, 54, 40), rgb(0, 0, 0), false, 1.0f};
    p.eyeCol = rgb(90, 110, 80);
    p.skin = rgb(224, 186, 150);
    Outfit& o = p.outfit;
    o.top = rgb(206, 196, 170), o.neck = Neck::V, o.sleeve = Sleeve::Rolled, o.torn = true, o.tunic = true;
    o.belt = true, o.beltCol = rgb(80, 56, 36);
    o.lower = Lower::Trousers, o.lowerCol = rgb(104, 80, 58);
    o.boots = true, o.shoes = rgb(70, 50, 36);
    p.face.eyes = Eyes::Half, p.face.brows = Brows::Worried, p.face.mouth = Mouth::Neutral, p.face.stubble = true, p.face.blush = 0;
    p.face.lashes = false;
    return p;
}

// Episode 3: the girl waiting for the dawn (a strawberry-blond bob with a
// flower clip, blue eyes, a rose pinafore over a cream blouse).
inline Person dawnGirl() {
    Person p;
    p.build = Build::Girl;
    p.height = 0;
    p.hair = {HairStyle::Bob, Fringe::Side, rgb(214, 140, 86), rgb(250, 240, 200), false, 1.0f};
    p.eyeCol = rgb(70, 128, 210);
    p.skin = rgb(250, 222, 204);
    Outfit& o = p.outfit;
    o.top = rgb(244, 236, 218), o.trim = rgb(244, 236, 218), o.neck = Neck::Collar, o.sleeve = Sleeve::Puff;
    o.lower = Lower::Skirt, o.lowerCol = rgb(196, 106, 124), o.flare = 1.1f;
    o.bodice = true, o.bodiceCol = rgb(196, 106, 124);
    o.stockings = true, o.stockingCol = rgb(240, 236, 228), o.shoes = rgb(120, 70, 50);
    p.hat = Hat::Flower, p.hatCol = rgb(255, 240, 160), p.hatCol2 = rgb(240, 160, 60);
    p.face.eyes = Eyes::Soft, p.face.brows = Brows::Neutral, p.face.mouth = Mouth::Smile, p.face.freckles = false;
    return p;
}

// Episode 3: the boy in the next cell (sandy spiky hair, freckles, a green
// vest over a torn shirt).
inline Person boy() {
    Person p;
    p.build = Build::Boy;
    p.hair = {HairStyle::Spiky, Fringe::Spiky, rgb(200, 150, 80), rgb(0, 0, 0), false, 1.0f};
    p.eyeCol = rgb(150, 110, 50);
    p.skin = rgb(240, 200, 168);
    Outfit& o = p.outfit;
    o.top = rgb(222, 214, 196), o.neck = Neck::V, o.sleeve = Sleeve::Rolled, o.torn = true;
    o.vest = true, o.vestCol = rgb(70, 110, 70);
    o.lower = Lower::Shorts, o.lowerCol = rgb(110, 88, 60);
    o.shoes = rgb(90, 60, 40);
    p.face.eyes = Eyes::Open, p.face.brows = Brows::Raised, p.face.mouth = Mouth::Grin, p.face.freckles = true, p.face.plaster = true,
    p.face.blush = 0.15f;
    p.face.lashes = false;
    return p;
}

// The director of the facility.
inline Person director() {
    Person d;
    d.build = Build::Elder;
    d.hair = {HairStyle::Slick, Fringe::Back, rgb(206, 206, 214), rgb(0, 0, 0), false, 1.0f};
    d.eyeCol = rgb(80, 100, 150);
    d.skin = rgb(238, 204, 176);
    Outfit& o = d.outfit;
    o.top = rgb(44, 48, 68), o.trim = rgb(240, 240, 244), o.neck = Neck::Collar, o.sleeve = Sleeve::Long;
    o.tie = true, o.tieCol = rgb(140, 30, 44);
    o.robe = true, o.robeCol = rgb(112, 26, 44), o.robeTrim = rgb(214, 174, 84);
    o.lower = Lower::Trousers, o.lowerCol = rgb(40, 42, 56), o.shoes = rgb(30, 24, 22);
    d.armL = Arm::Clasp, d.armR = Arm::Clasp;
    d.face.eyes = Eyes::Soft, d.face.brows = Brows::Neutral, d.face.mouth = Mouth::Smile;
    d.face.beard = true, d.face.moustache = true, d.face.monocle = true, d.face.blush = 0, d.face.lashes = false;
    return d;
}

// The jailer and his chief.
inline Goblin jailer() {
    Goblin g;
    g.face = GoblinFace::Grin;
    return g;
}
inline Goblin chief() {
    Goblin g;
    g.boss = true, g.keys = false;
    g.skin = rgb(124, 120, 70), g.loin = rgb(130, 36, 36), g.eyes = rgb(255, 110, 40);
    g.face = GoblinFace::Sneer;
    return g;
}

}  // namespace ag::cast
