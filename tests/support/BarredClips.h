#pragma once

#include <string>

namespace marvo::test {

// A film with black bars as users have them: H.264 with B-frames and a key picture every 5 in
// Matroska, 25 fps, `frameWidth` x `frameHeight` with a picture of `pictureWidth` x `pictureHeight`
// at its middle and black around it. Its scenes are made for a search that samples the whole file:
// a moving test picture (2 `scene` seconds), a dark scene whose only light is a small picture in
// the middle of the black (1 `scene`), a white scene (1), a fade to black that ends in black
// pictures (1) and the moving picture again (1).
std::string BarredClip(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight, double scene = 1.0);

}  // namespace marvo::test
