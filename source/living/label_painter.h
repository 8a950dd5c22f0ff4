// The painting of a model label over the picture: a text block with a dark-to-coloured
// background, standing beside its entity (LabelStyle 0: a car's label above its body in the
// plane of its length and height, a person's in the plane of its width and height, another
// model's at its back) or facing the camera over it (LabelStyle 1, seen through everything).
//
// Status lines ("_PL:" and a digit) leave the label when it is painted; the last one chooses
// the background: 1 green, 2 yellow, 3 red, 0 the label's colour, any other black. Characters are
// the console font's glyphs (cell 98 for those it lacks); blanks take their place unpainted.
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <vector>

struct ModelLabel;

// Where the label stands: the style, the entity's kind, place, rotation (columns X, Y, Z) and
// model box, and the camera's position and screen axes (right and down, unit vectors).
struct Label_View {
    int style = 0;
    bool car = false, person = false;
    Vector3D position;
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D box_min, box_max;
    Vector3D camera, camera_right, camera_down;
};

// One quadrilateral of a label in world space, corners in order, with their colours (0..255 with
// alpha) and, for a glyph, its texture rectangle in the console font.
struct Label_Quad {
    Vector3D corners[4];
    float rgba[4][4];
    bool glyph = false;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The background and the glyphs of the label (none for a label without lines); takes the
// status lines out of it.
std::vector<Label_Quad> Label_Quads(ModelLabel& label, const Label_View& view);

// Installs the painter of the running game's labels (through the render device).
void Install_Label_Painter();
