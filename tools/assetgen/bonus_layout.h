// Where the bonus portraits (graphic/omake/CaptiveN.dsz, 320 x 480) carry
// their words: the number plate "No.xx" in the top right corner and the
// name band along the bottom. The generator draws them there and the
// tests read them back from the same boxes.
#pragma once

namespace ag::bonus {

struct Box {
    int x, y, w, h;
};

constexpr int kWidth = 320, kHeight = 480;
constexpr int kCards = 18;
// The number plate: a dark plate with a thin gold edge; the words stay
// inside `kNumberText`, which lies inside the plate's edge.
constexpr Box kNumberPlate{226, 14, 80, 30};
constexpr Box kNumberText{229, 17, 74, 24};
// The name band across the bottom and the box its words stay in.
constexpr Box kNameBand{0, 432, 320, 48};
constexpr Box kNameText{12, 436, 296, 34};

}  // namespace ag::bonus
