// The weapon in saved games: a weapon with both modes half used, ready flags, a running fire
// timer and its accepted clips, carried with a half-used clip, is read into a fresh kernel,
// world and model library with every field, and saving again gives the same bytes. The kind
// travels with the record, not only with the name. Damaged weapon states fail the whole load.
#include "test_weapon_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "entity/save_fixture.h"

#include <sstream>

using namespace weaponfix;

namespace {

using savefix::Bytes;

// Every field of a weapon's own state, as text.
std::string Weapon_Text(const CWeapon& w) {
    std::ostringstream out;
    for (const FireMode* m : {&w.primary, &w.alternate}) {
        out << m->cartridges << "/" << m->capacity << " ammo " << m->ammo_type << " class "
            << m->weapon_class << " kind " << m->kind << " shot " << m->shot_type << " clips";
        for (uint32_t t : m->accepted_clips)
            out << " " << t;
        out << "; ";
    }
    out << "alt " << int(w.has_alternate) << " stopped " << int(w.stopped) << " ready "
        << int(w.primary_ready) << int(w.alternate_ready) << " timer " << w.fire_timer << " shots "
        << w.shots_fired << " damage " << w.Parameters().damage << " inventory "
        << (w.inventory != nullptr);
    return out.str();
}

class WeaponSave : public Weapon_Test {
  protected:
    void Restart() {
        savefix::End_World(library, world, kernel);
        savefix::Start_World(library, world, kernel);
    }
    Bytes Save() { return savefix::Save_Bytes(root, *kernel); }
    CWeapon* Find(const char* name) {
        return dynamic_cast<CWeapon*>(
            Model_Entity_class::From_Execute(savefix::Find_Object(*kernel, name)));
    }
};

TEST_F(WeaponSave, AWeaponKeepsEveryFieldAndSavesTheSameBytesAgain) {
    const Vector3D at(1, 2, 0);
    auto* holder =
        new Model_Entity_class("crate.tkm", "holder", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    auto* mg =
        new CWeapon("pistol.tkm", "Machinegun", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    mg->SetKind("Machinegun");
    mg->primary.cartridges = 7;
    mg->alternate.cartridges = 1;
    mg->primary_ready = 1;
    mg->stopped = 0;
    mg->fire_timer = 0.0625f;
    mg->shots_fired = 5;
    // A weapon whose name names no kind keeps the kind it was given.
    auto* odd =
        new CWeapon("pistol.tkm", "Old revolver", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    odd->primary.kind = WEAPON_KIND_PISTOL;
    odd->primary.weapon_class = 1;
    odd->primary.shot_type = SHOT_BULLET;
    odd->primary.ammo_type = 1;
    odd->primary.accepted_clips = {1};
    odd->primary.capacity = 6;
    odd->primary.cartridges = 2;
    auto* clip = new AmmoClipItem("clip.tkm", "Machine Gun Clip", world.get(), 0, &at, nullptr,
                                  nullptr, 10, 0);
    clip->cartridges = 4;
    clip->ammo_type = 4;
    ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *mg));
    ASSERT_TRUE(Add_To_Part_Inventory(*holder, 0, *clip));
    const std::string mg_before = Weapon_Text(*mg), odd_before = Weapon_Text(*odd);
    const Bytes first = Save();

    Restart();
    savefix::Load_Bytes(first);
    CWeapon* loaded_mg = Find("Machinegun");
    CWeapon* loaded_odd = Find("Old revolver");
    ASSERT_TRUE(loaded_mg && loaded_odd);
    EXPECT_EQ(Weapon_Text(*loaded_mg), mg_before);
    EXPECT_EQ(Weapon_Text(*loaded_odd), odd_before);
    EXPECT_EQ(loaded_mg->primary.accepted_clips, std::vector<uint32_t>({4, 10}));
    EXPECT_EQ(loaded_mg->alternate.shot_type, SHOT_GRENADE);
    EXPECT_EQ(loaded_odd->primary.kind, WEAPON_KIND_PISTOL);
    EXPECT_EQ(loaded_mg->Parameters().capacity[0], 12u) << "the parameters from the model again";

    const Bytes second = Save();
    EXPECT_EQ(second.size(), first.size());
    Restart();
    savefix::Load_Bytes(second);
    ASSERT_TRUE(Find("Machinegun"));
    EXPECT_EQ(Weapon_Text(*Find("Machinegun")), mg_before);
    EXPECT_EQ(Save(), second) << "saving again gives the same bytes";
}

TEST_F(WeaponSave, DamagedWeaponStatesFailTheWholeLoad) {
    auto* w = new CWeapon("pistol.tkm", "Pistol", world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
    w->SetKind("Pistol");
    const Bytes bytes = Save();
    delete w;
    // From the end: the end byte; shots fired (4); the timer (4); primary ready, alternate
    // ready, stopped, has alternate; the alternate mode's clip count (4).
    struct Case {
        const char* what;
        size_t from_end; // the byte changed, counted from the end (1: the last)
        int value;       // -1: the record is cut before that byte
        const char* text;
    } cases[] = {
        {"end byte", 1, 0x97, "end"},
        {"primary ready byte", 10, 2, "flag byte"},
        {"has-alternate byte", 13, 7, "flag byte"},
        {"too many clip types", 17, 0x40, "clip types"},
        {"cut short", 5, -1, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = itemfix::Damaged_Load_Text(bytes, c.from_end, c.value);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_EQ(savefix::Object_Count(*kernel), 0) << "the load leaves nothing behind";
    }
    EXPECT_EQ(savefix::Load_Bytes(bytes).size(), 1u) << "the undamaged record loads";
}

} // namespace
