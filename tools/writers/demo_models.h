// The shapes of the demo's models that say what they are: the street furniture (trees, a bench,
// a bin, a hydrant, the bus stop), the people's skins on the jointed human, and the weapons and
// items (pistol, shotgun, rifle, the ammunition, the key, the medikit). Every mesh comes from the
// mesh builder: lit, its faces culled by the side seen. Where a model stands or lies as a
// physical object its hull is a simple box or post of its own (hull_faces) while the mesh shows
// the detail.
#pragma once

#include "writers/demo_textures.h"
#include "writers/human_writer.h"
#include "writers/model_writer.h"

#include <string>
#include <vector>

namespace writers {

// A tree of a variant (0 round, 1 tall, 2 wide; District_Tree_Model names its file): its trunk
// (the hull) and crown, about 6 to 9 m high, its foot at the origin.
Tkm_Model Demo_Tree_Model(int variant);
// A park bench 1.8 m long along y, facing +x; a bin; a hydrant; the bus stop's shelter 4 m
// long along y, open to +x. Each stands with its foot at the origin.
Tkm_Model Demo_Bench_Model();
Tkm_Model Demo_Bin_Model();
Tkm_Model Demo_Hydrant_Model();
Tkm_Model Demo_Bus_Stop_Model();

// The jointed human in a look: every body part's box keeps its points and hull, and each of its
// faces shows its region of the look's skin (the texture Person_Look_Texture(look)).
Tkm_Model Dressed_Human(Tkm_Model jointed, Person_Look look);

// The item shapes, x forward (a weapon's barrel), z up, lying or standing on z = `bottom`.
enum Item_Shape : uint8_t {
    SHAPE_PISTOL,
    SHAPE_SHOTGUN,
    SHAPE_RIFLE,
    SHAPE_PISTOL_CLIP,
    SHAPE_SHELLS,
    SHAPE_RIFLE_CLIP,
    SHAPE_KEY,
    SHAPE_MEDIKIT,
    SHAPE_LAUNCHER, // a grenade launcher: a wide tube over a drum, a grip and a stock
};
constexpr int ITEM_SHAPES = SHAPE_LAUNCHER + 1;
// The textures the shapes name, in order (the triangles' texture numbers count from 1).
const std::vector<std::string>& Item_Shape_Textures();
// Gives the model's first node the shape's mesh (its hull the box round the shape, at least
// 0.2 m on every side, from the shape's bottom up) and the model the shapes' textures. A
// weapon's other nodes (its muzzle) keep theirs.
void Shape_Item_Model(Tkm_Model& model, Item_Shape shape);
// The lowest point of a shape about its origin (metres; negative), where it rests.
float Item_Shape_Bottom(Item_Shape shape);

// Every file of the furniture under the data folder ("data/models/tree.tkm" ...), the people's
// skins and the item textures (Demo_Model_Textures).
struct Demo_Model_File {
    std::string path; // relative to the data folder
    std::vector<uint8_t> bytes;
};
std::vector<Demo_Model_File> Demo_Street_Model_Files(uint32_t seed);

} // namespace writers
