// The demo's generated textures, every one with its mip levels down to 1 x 1: the world's
// (asphalt with its lane markings, crossings and parking bays, paving, kerbs, grass, gravel,
// boards, the quay's stone, the harbour's water and bed, roofs, the facades of brick, plaster,
// concrete and glass with their windows, shop fronts and lobbies, and the interiors' floors and
// walls) and the models' (bark and leaves, the street furniture's wood, iron and paint, the lit
// windows, the people's skins and clothes, the cars' paint, glass, lights and tyres, the
// weapons' metal and wood, the items'). The seed draws their noise.
#pragma once

#include "writers/demo_district.h"
#include "writers/texture_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Demo_Texture {
    std::string name; // the file's name in "Data\Textures\" without ".mt"
    Mt_Texture texture;
};

// The world's texture list after its untextured entry 0, in order (names only).
const std::vector<std::string>& Demo_World_Texture_Names();
// Its index in the world's texture list (from 1); 0 when there is none of that name.
uint16_t Demo_World_Texture(const std::string& name);
// The name of a facade's texture: its floors above the ground ("wall"), a shop front ("shop")
// or a lobby ("lobby"), of the facade's material and shade (0..3).
std::string Facade_Texture_Name(const char* what, District_Facade facade, int shade);
// The world's textures in list order.
std::vector<Demo_Texture> Demo_World_Textures(uint32_t seed);

// The people's skins: one texture atlas per look. Its regions are the jointed human's parts'
// faces (Person_Atlas_Region).
enum Person_Look : uint8_t {
    LOOK_CIVILIAN_MAN,
    LOOK_CIVILIAN_WOMAN,
    LOOK_POLICEMAN,
    LOOK_BANDIT,
    LOOK_PLAYER,
    LOOK_COUNT
};
const char* Person_Look_Texture(Person_Look look);
// The names a dressed person's model gives its skin's parts (head, arms) and its clothes'
// parts: both the look's atlas; the civilian man's are "human_skin.mt" and "human_cloth.mt",
// the human's own names, under which make_demo writes his atlas too.
const char* Person_Look_Skin_Texture(Person_Look look);
const char* Person_Look_Cloth_Texture(Person_Look look);
// A car's paint atlas of a style and colour (0xRRGGBB).
enum Car_Style : uint8_t { CAR_SEDAN, CAR_POLICE, CAR_VAN, CAR_STYLE_COUNT };
std::string Car_Paint_Texture(Car_Style style, uint32_t rgb);

// The atlas regions of the skins and the paints, in texels of a 256 x 256 atlas: x0, y0, x1, y1.
struct Atlas_Rect {
    int x0, y0, x1, y1;
};
// A person's regions: the head's front, side, back and top, the torso's front, back, side and
// top, the pelvis's front, back and side, a leg's side and sole, an arm's side and hand, and
// plain skin.
enum Person_Region : uint8_t {
    PERSON_HEAD_FRONT,
    PERSON_HEAD_SIDE,
    PERSON_HEAD_BACK,
    PERSON_HEAD_TOP,
    PERSON_TORSO_FRONT,
    PERSON_TORSO_BACK,
    PERSON_TORSO_SIDE,
    PERSON_TORSO_TOP,
    PERSON_PELVIS_FRONT,
    PERSON_PELVIS_BACK,
    PERSON_PELVIS_SIDE,
    PERSON_LEG,
    PERSON_SOLE,
    PERSON_ARM,
    PERSON_HAND,
    PERSON_SKIN,
    PERSON_REGION_COUNT
};
Atlas_Rect Person_Atlas_Region(Person_Region region);
// A car's regions: the body's side, front and rear, the hood and roof, the underside, the
// cabin's glass and pillars, a tyre's tread and its hub, the lights' glass.
enum Car_Region : uint8_t {
    CAR_SIDE,
    CAR_FRONT,
    CAR_REAR,
    CAR_TOP,
    CAR_UNDER,
    CAR_GLASS,
    CAR_PILLAR,
    CAR_TREAD,
    CAR_HUB,
    CAR_BUMPER,
    CAR_LIGHT_BAR,
    CAR_REGION_COUNT
};
Atlas_Rect Car_Atlas_Region(Car_Region region);

// Every model texture the demo's models name (skins, paints of the demo's cars, furniture,
// windows, weapons and items).
std::vector<Demo_Texture> Demo_Model_Textures(uint32_t seed);

} // namespace writers
