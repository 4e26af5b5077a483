// Characters and props drawn from simple shapes, shared by the event
// pictures, the bonus portraits and the director's portrait.
#pragma once
#include "tools/assetgen/canvas.h"

namespace ag {

enum class Pose { Stand, ArmsUp, Sit, HoldMop, Lean, HandsFolded, Reach };
enum class Hair { Long, Short, Bun, Ponytail, Bald, Grey };
enum class Outfit { Dress, Tunic, Maid, Sport, Suit, Rags };

struct Person {
    float x = 0, footY = 0, height = 400;  // feet centre and standing height in pixels
    Pose pose = Pose::Stand;
    Hair hair = Hair::Long;
    Outfit outfit = Outfit::Dress;
    Col skin = rgb(240, 200, 170);
    Col hairCol = rgb(90, 50, 30);
    Col cloth = rgb(120, 60, 60);
    Col cloth2 = rgb(230, 225, 215);  // apron, shirt, trim
    float lightX = 0.6f;    // direction of the key light, -1 left .. 1 right
    float ambient = 0.55f;  // brightness of the shadow side
    Col rim = rgb(255, 220, 170);  // colour of the light's edge
    float rimStrength = 0.5f;
    bool face = true;  // eyes and mouth
    bool catEars = false;
    bool headband = false;
    bool facingLeft = false;
    float breadth = 1.f;  // horizontal build
    float headScale = 1.f;
    bool robe = false;  // a long open coat over the clothes
    Col robeCol = rgb(70, 20, 30);
    Col trim = rgb(200, 160, 70);
};
void drawPerson(Canvas& c, const Person& p);

// A goblin: hunched, long ears, glowing eyes; club and keys.
struct Goblin {
    float x = 0, footY = 0, height = 300;
    Col skin = rgb(90, 120, 60);
    Col cloth = rgb(80, 60, 40);
    Col eyes = rgb(255, 220, 60);
    bool club = true, keys = true;
    bool armsUp = false;  // doing exercises
    float lightX = 0.5f, ambient = 0.45f;
    bool silhouette = false;
};
void drawGoblin(Canvas& c, const Goblin& g);

// Props and set pieces
void stoneWall(Canvas& c, float x, float y, float w, float h, const Col& base, uint32_t seed, float block = 48);
void ironBars(Canvas& c, float x0, float x1, float y0, float y1, float spacing, float thick, const Col& col,
              const Col& highlight);
void torch(Canvas& c, float x, float y, float scale = 1.f);
void strawPile(Canvas& c, float cx, float cy, float w, float h, uint32_t seed, const Col& col);
void stars(Canvas& c, int count, float yMax, uint32_t seed, float bright = 1.f);
void lightBeam(Canvas& c, const Poly& p, const Col& col, float strength, float blur = 12);
void sparkle(Canvas& c, float x, float y, float size, const Col& col);
void bookshelf(Canvas& c, float x, float y, float w, float h, uint32_t seed, float light = 1.f);

}  // namespace ag
