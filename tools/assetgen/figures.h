// Characters and props drawn from shapes, shared by the event pictures, the
// bonus portraits and the director's portrait. A person is built on a
// skeleton measured in head heights (so a face keeps its proportions at any
// size), dressed from a few garment pieces, and given a face with eyes,
// brows, nose and mouth that carry an expression; parts are cel-shaded and
// outlined so they read when the picture is small.
#pragma once
#include "tools/assetgen/canvas.h"

namespace ag {

// ---- people ----

enum class Build { Girl, Woman, Man, Boy, Elder };
enum class Legs { Stand, Apart, KneesUp };  // KneesUp: sitting on the floor, knees drawn up
// One arm's pose; "out" is towards the figure's own side of the picture.
// Knee and Hug go with Legs::KneesUp: a forearm resting on a knee, arms round the knees.
enum class Arm { Down, Hip, Chest, Clasp, Up, Reach, Wave, Fist, Cross, Hold, OnWall, Knee, Hug };

enum class Eyes { Open, Wide, Soft, Half, Determined, Sad, Angry, Closed, Happy, Wink };
enum class Brows { Neutral, Worried, Angry, Raised, Determined };
enum class Mouth { Neutral, Smile, Grin, Open, Frown, Talk, Gasp, Pout, Smirk };

struct Face {
    Eyes eyes = Eyes::Open;
    Brows brows = Brows::Neutral;
    Mouth mouth = Mouth::Neutral;
    float gazeX = 0, gazeY = 0;  // where the irises look, -1 .. 1 (screen left .. right, up .. down)
    float blush = 0.3f;
    bool tear = false, sweat = false, freckles = false;
    bool stubble = false, beard = false, moustache = false;
    bool glasses = false, monocle = false, scar = false, plaster = false;
    bool lashes = true;  // drawn lashes and a lid crease (girls and women)
};

enum class HairStyle { Long, Bob, Ponytail, TwinTails, Braid, Bun, Short, Spiky, Messy, Slick, Curly };
enum class Fringe { Straight, Swept, Parted, Spiky, Messy, Back, Side };

struct Hair {
    HairStyle style = HairStyle::Long;
    Fringe fringe = Fringe::Straight;
    Col col = rgb(110, 66, 38);
    Col tie = rgb(200, 40, 50);  // ribbon or band
    bool ribbon = false;         // a bow where the hair is tied (or on top)
    float length = 1.f;          // scales how far long hair falls
};

enum class Neck { Round, V, Square, Collar, Sailor, Crossed, High };
enum class Sleeve { None, Short, Long, Puff, Rolled };
enum class Lower { Skirt, LongSkirt, Trousers, Shorts, Hakama, Tights };

struct Outfit {
    Col top = rgb(80, 90, 120), trim = rgb(235, 232, 222);
    Neck neck = Neck::Round;
    Sleeve sleeve = Sleeve::Long;
    Col sleeveCol{-1, -1, -1};  // < 0: the top's colour
    bool tunic = false;          // the top reaches over the hips
    Lower lower = Lower::LongSkirt;
    Col lowerCol = rgb(70, 80, 110);
    float flare = 1.f;  // skirt width
    bool stripes = false;
    Col stripeCol = rgb(255, 255, 255);
    bool torn = false;  // ragged hems

    bool bodice = false;
    Col bodiceCol = rgb(110, 70, 45);
    bool apron = false;
    Col apronCol = rgb(245, 245, 240);
    bool sash = false;
    Col sashCol = rgb(190, 40, 50);
    bool belt = false;
    Col beltCol = rgb(70, 45, 30);
    bool vest = false;
    Col vestCol = rgb(70, 100, 60);
    bool jacket = false;  // a short open jacket
    Col jacketCol = rgb(50, 70, 120);
    bool robe = false;    // a long open coat with trimmed edges
    Col robeCol = rgb(90, 22, 36), robeTrim = rgb(210, 170, 80);
    bool cape = false;
    Col capeCol = rgb(150, 30, 40);
    bool shawl = false;
    Col shawlCol = rgb(90, 70, 100);
    bool armor = false;
    Col armorCol = rgb(170, 180, 200);
    bool tie = false;
    Col tieCol = rgb(130, 30, 40);
    bool scarf = false;
    Col scarfCol = rgb(200, 60, 60);

    Col shoes = rgb(60, 40, 30);
    bool boots = false;
    bool barefoot = false;
    bool stockings = false;
    Col stockingCol = rgb(40, 40, 50);
};

enum class Hat { None, Maid, Headband, Witch, Cap, Bandana, Circlet, CatEars, Veil, Flower };
enum class Prop { None, Mop, Sword, Staff, Books, Lute, Hammer, Bell, Rope, Key };

struct Person {
    float x = 0, footY = 0, height = 400;  // feet centre and standing height in pixels
    Build build = Build::Girl;
    Legs legs = Legs::Stand;
    Arm armL = Arm::Down, armR = Arm::Down;  // the arm on the screen's left and right
    Face face;
    Hair hair;
    Outfit outfit;
    Hat hat = Hat::None;
    Col hatCol = rgb(250, 250, 250), hatCol2 = rgb(200, 40, 60);
    Prop prop = Prop::None;
    Col propCol = rgb(150, 110, 70);
    bool propLeft = false;  // held in the screen-left hand
    Col skin = rgb(246, 214, 190);
    Col eyeCol = rgb(90, 60, 40);
    float turn = 0;  // head turned towards screen right (+) or left (-), -1 .. 1
    float tilt = 0;  // head tilt in radians, positive clockwise
    bool catTail = false;
    bool ropeMarks = false;  // red marks round the wrists
    // light
    float lightX = 0.6f;    // side of the key light, -1 left .. 1 right
    float ambient = 0.68f;  // brightness of the shaded side
    float light = 1.f;      // overall brightness of the figure
    Col tint{1, 1, 1};      // colour of the light on the figure
    Col rim = rgb(255, 220, 170);
    float rimStrength = 0.4f;
    float line = 1.f;  // outline width factor
};
void drawPerson(Canvas& c, const Person& p);

// Where a person's face is drawn (centre and head height in pixels), for
// pictures that compose around it.
struct HeadBox {
    float x, y, size;
};
HeadBox headOf(const Person& p);
// Sizes and places a standing person so that the top of the head is at
// crownY and the knees at kneeY (a knee-up picture when kneeY is low).
void frameKneeUp(Person& p, float x, float crownY, float kneeY);

// ---- goblins ----

enum class GoblinFace { Grin, Sneer, Surprised, Puffing };
enum class GoblinPose { Stand, ArmsUp, StepUp, Point };

struct Goblin {
    float x = 0, footY = 0, height = 300;
    GoblinFace face = GoblinFace::Grin;
    GoblinPose pose = GoblinPose::Stand;
    Col skin = rgb(112, 148, 72);
    Col cloth = rgb(96, 66, 40);   // vest
    Col loin = rgb(120, 80, 46);
    Col eyes = rgb(255, 214, 60);
    bool club = true, keys = true;
    bool boss = false;  // the chief: bigger, horned helmet, fur mantle
    bool sweat = false;
    float gazeX = 0;    // -1 .. 1
    float turn = 0;     // head turned, -1 .. 1
    float lightX = 0.5f, ambient = 0.62f, light = 1.f;
    Col tint{1, 1, 1};
    Col rim = rgb(255, 200, 140);
    float rimStrength = 0.35f;
};
void drawGoblin(Canvas& c, const Goblin& g);

// ---- props and set pieces ----

void stoneWall(Canvas& c, float x, float y, float w, float h, const Col& base, uint32_t seed, float block = 48);
void ironBars(Canvas& c, float x0, float x1, float y0, float y1, float spacing, float thick, const Col& col,
              const Col& highlight);
void torch(Canvas& c, float x, float y, float scale = 1.f);
void strawPile(Canvas& c, float cx, float cy, float w, float h, uint32_t seed, const Col& col);
void stars(Canvas& c, int count, float yMax, uint32_t seed, float bright = 1.f);
void lightBeam(Canvas& c, const Poly& p, const Col& col, float strength, float blur = 12);
void sparkle(Canvas& c, float x, float y, float size, const Col& col);
void bookshelf(Canvas& c, float x, float y, float w, float h, uint32_t seed, float light = 1.f);
void keyRing(Canvas& c, float x, float y, float size, const Col& metal);
void motionMarks(Canvas& c, float x, float y, float size, int side);  // short strokes of movement

}  // namespace ag
