// The weapon: kinds by name, parameters from the model, one shot of each kind, reload and
// empty clips, the animation events in the order the ACTIONS script sends them, automatic fire
// at its rate (stepped frame by frame), the sounds and shot noise, ratings, and the weapon
// combination table.
#include "test_weapon_fixture.h"

#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon_combinations.h"
#include "model/actions.h"
#include "model/damage.h"
#include "model/model_services.h"

#include <cmath>
#include <map>

using namespace weaponfix;

namespace {

// Each row builds a weapon whose two fire modes are chosen by its name alone, with the letter case
// varied between rows (knife, SHOTGUN, Smg). Clip sizes are independent of the name: every row
// expects 12 for the primary mode, even the empty hand, because that number is read from the
// model.
TEST_F(Weapon_Test, KindsComeFromTheNameInAnyLetterCase) {
    struct Case {
        const char* name;
        uint16_t kind;
        uint32_t weapon_class, shot_type, ammo_type;
        // The machine gun lists two clip types: its own 4 and the grenades' 10. Both belong to the
        // primary mode, while its alternate grenade mode must have an empty list, so code that
        // looks for clips with the alternate flag set finds none.
        std::vector<uint32_t> clips;
        uint16_t alt_kind; // 0: no alternate mode
        uint32_t alt_shot_type;
    } cases[] = {
        {"Empty Hand", 0, 0, SHOT_NONE, 0, {}, 0, 0},
        {"knife", WEAPON_KIND_KNIFE, 1, SHOT_NONE, 0, {}, 0, 0},
        {"Pistol", WEAPON_KIND_PISTOL, 1, SHOT_BULLET, 1, {1}, 0, 0},
        {"SHOTGUN", WEAPON_KIND_SHOTGUN, 1, SHOT_SHOTGUN, 2, {2}, 0, 0},
        {"Smg", WEAPON_KIND_SMG, 1, SHOT_BULLET, 3, {3}, 0, 0},
        {"Machinegun",
         WEAPON_KIND_MACHINEGUN,
         2,
         SHOT_BULLET,
         4,
         {4, 10},
         WEAPON_KIND_GRENADE,
         SHOT_GRENADE},
        {"Snipe", WEAPON_KIND_SNIPE, 2, SHOT_BULLET, 5, {5}, WEAPON_KIND_ZOOM, SHOT_NONE},
        {"Minigun", WEAPON_KIND_MINIGUN, 2, SHOT_BULLET, 6, {6}, 0, 0},
        {"Glauncher", WEAPON_KIND_GLAUNCHER, 3, SHOT_GRENADE, 7, {7}, 0, 0},
        {"Rlauncher", WEAPON_KIND_RLAUNCHER, 3, SHOT_ROCKET, 8, {8}, 0, 0},
        {"Altweapon", WEAPON_KIND_ALTWEAPON, 3, SHOT_ROCKET, 9, {9}, 0, 0},
        {"Grenade", WEAPON_KIND_GRENADE, 3, SHOT_GRENADE, 10, {10}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe_Weapon* w = Weapon(c.name);
        EXPECT_EQ(w->primary.kind, c.kind);
        EXPECT_EQ(w->primary.weapon_class, c.weapon_class);
        EXPECT_EQ(w->primary.shot_type, c.shot_type);
        EXPECT_EQ(w->primary.ammo_type, c.ammo_type);
        EXPECT_EQ(w->primary.accepted_clips, c.clips);
        EXPECT_EQ(w->primary.capacity, 12u) << "the model's primary clip size";
        EXPECT_EQ(w->primary.cartridges, 12u) << "a mode is set full";
        // The flag must agree with the row in both directions: a name without an alternate mode
        // may not leave one switched on. The fields of the alternate mode are compared only where
        // the row expects one.
        EXPECT_EQ(w->has_alternate, c.alt_kind != 0);
        if (c.alt_kind) {
            EXPECT_EQ(w->alternate.kind, c.alt_kind);
            EXPECT_EQ(w->alternate.shot_type, c.alt_shot_type);
            EXPECT_TRUE(w->alternate.accepted_clips.empty());
            EXPECT_EQ(w->alternate.cartridges, 3u) << "the model's alternate clip size";
        }
        delete w;
    }
    // An unknown name is no error: the object is still built, but its primary mode equals a
    // default FireMode and there is no alternate one. Code that uses a weapon must therefore cope
    // with a mode that has no kind and no cartridges.
    Probe_Weapon* unknown = Weapon("Crossbow");
    EXPECT_EQ(unknown->primary, FireMode()) << "an unknown name leaves the modes empty";
    EXPECT_FALSE(unknown->has_alternate);
    delete unknown;
}

TEST_F(Weapon_Test, ParametersComeFromTheWeaponDescriptorOrDefault) {
    writers::Weapon_Desc_Values v;
    // Index 0 is the primary mode and index 1 the alternate one. The two values of each pair
    // differ, so reading the pairs in swapped order would be noticed below.
    v.damage = 77, v.range[0] = 55, v.range[1] = 33, v.capacity[0] = 7, v.capacity[1] = 2;
    v.spread[0] = 2.5f, v.spread[1] = 4, v.single_shot[0] = 1, v.single_shot[1] = 3;
    v.rate[0] = 6, v.rate[1] = 0.5f, v.uses_ammo = 0, v.laser_sight = 1, v.shot_value = 0.25f;
    Write_Gun(v);
    Probe_Weapon* gun = Weapon("Pistol", "gun.tkm");
    const Weapon_Parameters& p = gun->Parameters();
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.damage, 77u);
    EXPECT_EQ(p.range[0], 55.0f);
    EXPECT_EQ(p.range[1], 33.0f);
    EXPECT_EQ(p.capacity[0], 7u);
    EXPECT_EQ(p.capacity[1], 2u);
    EXPECT_EQ(p.spread[0], 2.5f);
    EXPECT_EQ(p.spread[1], 4.0f);
    EXPECT_EQ(p.single_shot[0], 1u);
    EXPECT_EQ(p.single_shot[1], 3u);
    EXPECT_EQ(p.rate[0], 6.0f);
    EXPECT_EQ(p.rate[1], 0.5f);
    EXPECT_FALSE(p.uses_ammo);
    EXPECT_TRUE(p.laser_sight);
    EXPECT_EQ(p.shot_value, 0.25f);
    // The mode takes its capacity from the parameters when the weapon is built: 7 from the
    // descriptor here, against WEAPON_DEFAULT_CAPACITY for the plain model further down.
    EXPECT_EQ(gun->primary.capacity, 7u);
    delete gun;

    // A model without a weapon descriptor still makes a usable pistol. Its parameters report
    // themselves as not present, it uses no ammunition, and its capacity falls back to the default
    // rather than to 0.
    Probe_Weapon* plain = Weapon("Pistol", "plain_gun.tkm");
    EXPECT_FALSE(plain->Parameters().present);
    EXPECT_EQ(plain->primary.capacity, WEAPON_DEFAULT_CAPACITY);
    EXPECT_FALSE(plain->Parameters().uses_ammo);
    delete plain;
}

// What one received hit by a weapon may carry (the replication's bound): the damage per shot
// times the largest shooter-and-target factor and the largest car factor (none below 1); no
// bound of its own for an entity that is no weapon.
TEST_F(Weapon_Test, AHitByAWeaponCarriesAtMostItsDamageTimesTheLargestFactors) {
    writers::Weapon_Desc_Values v = Pistol_Values();
    v.damage = 40;
    Write_Gun(v);
    Probe_Weapon* gun = Weapon("Pistol", "gun.tkm");
    GameSettings& s = Settings();
    // The settings are shared by the whole program, so the four factors are kept here and put back
    // after the loop. The checks in the loop are EXPECT, not ASSERT, so a failing row can't leave
    // the function before they are restored.
    const float kept[4] = {s.DamageHandShootsNPC, s.DamageNPCShootsCar, s.DamageCar,
                           s.DamageOurCar};
    struct Case {
        const char* what;
        // The first two factors form the shooter group and the last two the car group. One maximum
        // is taken from each group and they are multiplied: the last row gives 40 * max(1, 2) *
        // max(1.5, 4) = 320, and the row before it 40 * 3 * 1 = 120.
        float hand_npc, npc_car, car, our_car;
        int32_t bound;
    } cases[] = {
        {"every factor 1", 1, 1, 1, 1, 40},
        {"factors below 1 count as 1", 0.5f, 0.25f, 0.5f, 0.1f, 40},
        {"the largest shooter factor", 3, 2, 1, 1, 120},
        {"and the largest car factor", 1, 2, 1.5f, 4, 320},
    };
    for (const Case& c : cases) {
        s.DamageHandShootsNPC = c.hand_npc;
        s.DamageNPCShootsCar = c.npc_car;
        s.DamageCar = c.car;
        s.DamageOurCar = c.our_car;
        EXPECT_EQ(Weapon_Hit_Bound(*gun), c.bound) << c.what;
    }
    s.DamageHandShootsNPC = kept[0];
    s.DamageNPCShootsCar = kept[1];
    s.DamageCar = kept[2];
    s.DamageOurCar = kept[3];
    auto* body =
        new Dynamic_Entity_class("gun.tkm", "body", nullptr, 0, nullptr, nullptr, nullptr, 10, 0);
    // The body uses the same gun model with its descriptor, yet gets -1: what counts is that the
    // object is a weapon, not what its model holds. Callers must treat -1 as no bound, not as a
    // damage.
    EXPECT_EQ(Weapon_Hit_Bound(*body), -1);
    delete body;
    delete gun;
}

TEST_F(Weapon_Test, TheStrongestWeaponOfTheLibraryCountsShotgunPelletsAndSkipsLaunchers) {
    writers::Weapon_Desc_Values v = Pistol_Values();
    v.damage = 1000;
    Write_Gun(v);
    // A known starting maximum makes each step readable. The weapons below are built only for what
    // their construction does to this field, so they are deleted at once, and the maximum outlives
    // them.
    library->maximum_weapon_value = 50;
    delete Weapon("Rlauncher", "gun.tkm");
    EXPECT_EQ(library->maximum_weapon_value, 50.0f) << "a rocket does not count";
    // A shotgun spreads its damage over eight pellets, so 1000 / 8 = 125 is compared with the
    // maximum of 50 and replaces it. Without the division the result would be 1000.
    delete Weapon("Shotgun", "gun.tkm");
    EXPECT_EQ(library->maximum_weapon_value, 125.0f) << "one pellet of eight";
    delete Weapon("Pistol");
    EXPECT_EQ(library->maximum_weapon_value, 125.0f) << "a weaker weapon keeps the maximum";
}

// The damage of 240 divides evenly by the shotgun's eight pellets, giving 30 for each, so the
// expected floats are exact. The launchers count the shot and spend a cartridge like the others
// but never reach the ballistics, which is why their rows skip the checks of the recorded shot.
TEST_F(Weapon_Test, OneShotOfEachKind) {
    writers::Weapon_Desc_Values v = Pistol_Values();
    v.damage = 240;
    Write_Gun(v);
    struct Case {
        const char* name;
        int pellets; // -1: the ballistics are not asked
        float damage;
    } cases[] = {{"Pistol", 1, 240},
                 {"Shotgun", 8, 30},
                 {"Glauncher", -1, 0},
                 {"Rlauncher", -1, 0},
                 {"Knife", 1, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe_Weapon* w = Weapon(c.name, "gun.tkm");
        // The test arms the mode by hand because no script runs here to send "ready". ShotEffect
        // refuses a mode that isn't ready and clears the flag itself after a single shot, as the
        // last check of the loop shows.
        w->primary_ready = 1;
        w->ShotEffect(nullptr, Vector3D(), Vector3D(1, 0, 0), true, false, false);
        EXPECT_EQ(w->shots_fired, 1u);
        EXPECT_EQ(w->primary.cartridges, 11u) << "the model uses ammunition";
        if (c.pellets < 0) {
            EXPECT_TRUE(w->fired.empty());
        } else {
            ASSERT_EQ(w->fired.size(), 1u);
            EXPECT_EQ(w->fired[0].pellets, c.pellets);
            EXPECT_EQ(w->fired[0].damage, c.damage);
            EXPECT_EQ(w->fired[0].range, 80.0f);
            EXPECT_EQ(w->fired[0].spread, 1.5f);
            EXPECT_EQ(w->fired[0].value, 1.0f);
            EXPECT_EQ(w->fired[0].shot_type, int(w->primary.shot_type));
        }
        EXPECT_EQ(w->primary_ready, 0) << "a single-shot mode re-arms after each shot";
        delete w;
    }
}

TEST_F(Weapon_Test, AShotNeedsAReadyModeAndACartridge) {
    struct Case {
        const char* what;
        bool alternate;
        uint8_t ready;
        uint32_t cartridges;
        bool fires;
    } cases[] = {
        {"ready and loaded", false, 1, 5, true},
        {"not ready", false, 0, 5, false},
        {"empty magazine", false, 1, 0, false},
        {"no alternate mode", true, 1, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Probe_Weapon* w = Weapon("Pistol");
        // Both modes get the same flag and the cartridges go to the mode being asked for. The last
        // row is thus ready and loaded in every respect, and is refused only because a pistol has
        // no alternate mode.
        w->primary_ready = w->alternate_ready = c.ready;
        (c.alternate ? w->alternate : w->primary).cartridges = c.cartridges;
        w->ShotEffect(nullptr, Vector3D(), Vector3D(1, 0, 0), true, false, c.alternate);
        EXPECT_EQ(w->fired.size(), c.fires ? 1u : 0u);
        EXPECT_EQ(w->shots_fired, c.fires ? 1u : 0u);
        delete w;
    }
}

// A reload takes at most capacity minus loaded cartridges out of a matching clip: 30 - 10 = 20, so
// a clip of 25 keeps 5 and a clip of 20 is used up. Without a clip, an NPC's magazine is simply
// filled, while the player and a weapon without a carrier get nothing unless ammunition is
// unlimited.
TEST_F(Weapon_Test, ReloadFromClipsAndWithout) {
    enum Carrier { NONE, NPC, PLAYER };
    struct Case {
        const char* what;
        uint32_t loaded, capacity;
        int clip;           // cartridges of the clip in the inventory, -1 none
        uint32_t clip_type; // its ammunition type
        Carrier carrier;
        // With unlimited ammunition the passive flag decides what happens to the magazine. Both
        // rows report success, but without the flag the 10 loaded cartridges stay as they are, and
        // with it they become 30. The result alone therefore doesn't tell whether anything was
        // loaded.
        bool unlimited, passive;
        bool result;
        uint32_t loaded_after;
        int clip_after; // -1: used up and deleted
    } cases[] = {
        {"a clip of 25 into 10 of 30", 10, 30, 25, 1, PLAYER, false, false, true, 30, 5},
        {"a clip of 20 into 10 of 30", 10, 30, 20, 1, PLAYER, false, false, true, 30, -1},
        {"a clip of 20 into 10 of 30 exactly", 10, 30, 20, 1, NPC, false, false, true, 30, -1},
        {"a full magazine", 30, 30, 20, 1, PLAYER, false, false, false, 30, 20},
        {"a clip of another type", 10, 30, 20, 2, PLAYER, false, false, false, 10, 20},
        {"the player without clips", 10, 30, -1, 1, PLAYER, false, false, false, 10, 0},
        {"no carrier without clips", 10, 30, -1, 1, NONE, false, false, false, 10, 0},
        {"an NPC without clips", 10, 30, -1, 1, NPC, false, false, true, 30, 0},
        {"unlimited ammunition, not carried", 10, 30, -1, 1, PLAYER, true, false, true, 10, 0},
        {"unlimited ammunition, carried", 10, 30, -1, 1, PLAYER, true, true, true, 30, 0},
        {"a clip beyond 32 bits", 5, 30, -1, 1, PLAYER, false, false, true, 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
        Test_Human& player = Human("player", CLASS_HUMAN | CLASS_PLAYER);
        Test_Inventory inventory;
        inventory.owner = c.carrier == NPC ? &npc : c.carrier == PLAYER ? &player : nullptr;
        Probe_Weapon* w = Weapon("Pistol");
        inventory.Add(w);
        w->primary.capacity = c.capacity;
        w->primary.cartridges = c.loaded;
        w->primary_ready = 1;
        if (c.passive)
            w->fields.flags |= ENTITY_PASSIVE;
        AmmoClipItem* clip = nullptr;
        if (c.clip >= 0)
            inventory.Add(clip = Clip(uint32_t(c.clip), c.clip_type));
        // The count 0xFFFFFFF0 doesn't fit the row's int field, so this row is recognised by its
        // text and makes its own clip. Renaming the row means changing this comparison too. It
        // needs 30 - 5 = 25 cartridges, and the check further down expects just those to be
        // missing.
        if (std::string(c.what) == "a clip beyond 32 bits")
            inventory.Add(clip = Clip(0xFFFFFFF0u, 1));
        Settings().UnlimitedAmmo = c.unlimited;
        EXPECT_EQ(w->Reload(&inventory, false), c.result);
        // The shared setting is cleared right after the call, before the checks, because an ASSERT
        // below may leave the function early and would otherwise leave unlimited ammunition on for
        // later tests.
        Settings().UnlimitedAmmo = 0;
        EXPECT_EQ(w->primary.cartridges, c.loaded_after);
        // Being armed is lost even when the reload fails for want of a matching clip; only a full
        // magazine is turned away before the flag is touched.
        if (c.loaded < c.capacity) {
            EXPECT_EQ(w->primary_ready, 0) << "a reload that is not refused as full re-arms";
        }
        // The clip may already be deleted here. The search compares pointer values only, and the
        // clip is read further down only after it has been found in the list.
        const bool kept = std::find(inventory.items.begin(), inventory.items.end(), clip) !=
                          inventory.items.end();
        if (c.clip_after < 0) {
            EXPECT_FALSE(kept) << "the used-up clip leaves the inventory";
        } else if (clip && c.clip >= 0) {
            ASSERT_TRUE(kept);
            EXPECT_EQ(clip->cartridges, uint32_t(c.clip_after));
        } else if (clip) {
            ASSERT_TRUE(kept);
            EXPECT_EQ(clip->cartridges, 0xFFFFFFF0u - 25u) << "the clip keeps the excess";
        }
        // What is still listed is deleted here, which relies on a used-up clip having left the
        // list: if it stayed, it would be deleted twice.
        for (Model_Entity_class* item : inventory.items)
            delete item;
    }
}

TEST_F(Weapon_Test, ClipsAndRoundsCountEveryAcceptedType) {
    Test_Inventory inventory;
    Probe_Weapon* mg = Weapon("Machinegun");
    inventory.Add(mg);
    inventory.Add(Clip(30, 4));
    inventory.Add(Clip(5, 10));
    inventory.Add(Clip(12, 1));
    mg->primary.cartridges = 3;
    EXPECT_EQ(mg->CountClips(&inventory, false), 2);
    // The rounds are those in the magazine plus those in both accepted clip types: 3 + 30 + 5 =
    // 38. The clip of 12 has type 1 and is left out.
    EXPECT_EQ(mg->CountRounds(&inventory, false), 38u);
    EXPECT_EQ(mg->CountClips(&inventory, true), 0) << "the grenade mode takes no clips";
    Probe_Weapon* pistol = Weapon("Pistol");
    EXPECT_EQ(pistol->CountClips(&inventory, true), 0) << "no alternate mode";
    // The pistol was never added to this inventory. Counting goes by the inventory passed in,
    // where the clip of type 1 that the machine gun ignored is the one that fits.
    EXPECT_EQ(pistol->CountClips(&inventory, false), 1);
    delete pistol;
    for (Model_Entity_class* item : inventory.items)
        delete item;
}

// Steps the weapon frame by frame (its own Execute runs the model's ACTIONS).
void Frames(CWeapon& w, int count, float dt) {
    for (int i = 0; i < count; ++i)
        w.Execute(dt);
}

// The inventory's owner is the weapon's carrier and records what it is sent. "ready" arrives
// inside StartFire, before any frame has run, while the shot needs the script to advance, so
// frames are stepped before and after StopFire.
TEST_F(Weapon_Test, TheScriptsEventsReachTheCarrierInOrder) {
    Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Inventory inventory{&npc, {}};
    Probe_Weapon* w = Weapon("Pistol");
    inventory.Add(w);
    ASSERT_TRUE(w->Actions());
    w->StartFire(false);
    EXPECT_EQ(w->stopped, 0);
    EXPECT_EQ(npc.events, std::vector<std::string>({"ready"})) << "at once";
    EXPECT_EQ(w->primary_ready, 1);
    Frames(*w, 4, 1.0f / 32);
    w->StopFire(false);
    Frames(*w, 2, 1.0f / 32);
    // "do_shot" reaches the carrier once: as the weapon's answer, not again as the event.
    EXPECT_EQ(npc.events, std::vector<std::string>({"ready", "do_shot", "stop_fire"}));
    EXPECT_EQ(w->primary_ready, 0);
    EXPECT_EQ(w->stopped, 1);
    delete w;
}

TEST_F(Weapon_Test, DoShotAsksForTheModeThatIsReady) {
    Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Inventory inventory{&npc, {}};
    Probe_Weapon* w = Weapon("Machinegun");
    inventory.Add(w);
    const struct {
        uint8_t primary, alternate;
        std::vector<std::string> events;
    } cases[] = {{1, 1, {"do_shot"}}, {0, 1, {"do_alt_shot"}}, {0, 0, {}}};
    // The primary mode is asked first and wins when both are ready. With neither ready the event
    // is swallowed: the carrier gets no request and not the event itself either.
    for (const auto& c : cases) {
        npc.events.clear();
        w->primary_ready = c.primary, w->alternate_ready = c.alternate;
        w->OnEvent("do_shot");
        EXPECT_EQ(npc.events, c.events);
    }
    // Both modes are still not ready from the last row, so a recognised "do_shot" would send
    // nothing. That the carrier receives the text shows it took the path for unknown events.
    npc.events.clear();
    w->OnEvent("DO_SHOT"); // compared exactly: an unknown event, passed on as it is
    EXPECT_EQ(npc.events, std::vector<std::string>({"DO_SHOT"}));
    delete w;
}

// At 8 shots a second the interval is 0.125 s, or four frames of 1/32 s. All these numbers are
// binary fractions, so the timer adds up without rounding and the exact frame numbers can be
// expected.
TEST_F(Weapon_Test, AutomaticFireKeepsItsRateFrameByFrame) {
    Test_Inventory inventory;
    Probe_Weapon* w = Npc_Gun(8, inventory);
    w->OnEvent("ready");
    // "ready" sets the timer to a whole interval, not to 0, which makes the first shot due on the
    // next frame. Starting from 0 would delay it by four frames.
    EXPECT_EQ(w->fire_timer, 0.125f);
    std::vector<int> shot_frames;
    for (int frame = 1; frame <= 32; ++frame) {
        // Shots are detected by the growth of the shared call log, where the shot of a human
        // carrier is noted. A frame that logged several calls would still be listed once, so the
        // count of shots is checked separately below.
        const size_t before = Calls().size();
        w->Execute(1.0f / 32);
        if (Calls().size() > before)
            shot_frames.push_back(frame);
    }
    EXPECT_EQ(shot_frames, std::vector<int>({1, 5, 9, 13, 17, 21, 25, 29}))
        << "the first shot on the next frame, then one every 1/8 s";
    EXPECT_EQ(Calls().front(), "human_shot npc");
    EXPECT_EQ(w->shots_fired, 8u);
    EXPECT_EQ(w->primary.cartridges, 92u);
    EXPECT_FLOAT_EQ(w->GetAverageFireRate(), 8.0f);
    w->OnEvent("stop_fire");
    Frames(*w, 8, 1.0f / 32);
    EXPECT_EQ(w->shots_fired, 8u) << "no fire once stopped";
    delete w;
}

// A single_shot value of 1 limits only the local player. At rate 4 and 16 frames a second, shots
// fall due on frames 1, 5, 9 and 13: four in the second stepped here. The player's single-shot gun
// stops after the first, and an NPC's gun with the same value fires all four.
TEST_F(Weapon_Test, SingleShotModesFireOnceForThePlayerAndKeepFiringForNpcs) {
    struct Case {
        const char* what;
        int32_t single_shot;
        bool player; // the local player's weapon in its hand, else an NPC's
        uint32_t shots;
    } cases[] = {
        {"player, single shot", 1, true, 1},
        {"player, repeating", 2, true, 4},
        {"npc, single shot", 1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writers::Weapon_Desc_Values v = Pistol_Values();
        v.rate[0] = 4, v.single_shot[0] = c.single_shot, v.capacity[0] = 50;
        // The row's index, found from its address, names the model file, so each row reads a file
        // of its own and none depends on a changed file being read again. The loop must go by
        // reference for this to work.
        const std::string model = test::Format("gun%d.tkm", int(&c - cases));
        Write_Gun(v, false, model.c_str());
        Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
        // The hook below is a lambda without captures, which can reach a static variable but not a
        // local one. The initialiser runs only once, so the pointer is assigned anew in each row
        // for that row's human.
        static Test_Human* player = nullptr;
        Test_Human& hand = Human("hand", CLASS_HUMAN | CLASS_PLAYER);
        player = &hand;
        Weapon_Services().local_player = [] { return static_cast<Model_Entity_class*>(player); };
        Test_Inventory inventory{c.player ? static_cast<Model_Entity_class*>(&hand) : &npc, {}};
        Probe_Weapon* w = Weapon("Pistol", model.c_str());
        inventory.Add(w);
        if (c.player)
            w->fields.flags |= ENTITY_LOCAL_PLAYER_WEAPON;
        w->OnEvent("ready");
        Frames(*w, 16, 1.0f / 16); // one second
        EXPECT_EQ(w->shots_fired, c.shots);
        if (c.player) {
            // Nothing here calls Set_Holder: the weapon, marked as the local player's, reports the
            // human that the hook returned.
            EXPECT_EQ(w->Holder(), &hand) << "the local player holds its weapon";
        }
        delete w;
    }
}

TEST_F(Weapon_Test, TheAverageFireRateIsThatOfTheLastBurst) {
    Test_Inventory inventory;
    Probe_Weapon* w = Npc_Gun(8, inventory);
    EXPECT_EQ(w->GetAverageFireRate(), 0.0f) << "no burst yet";
    w->OnEvent("ready");
    // Shots fall on frames 1, 5 and 9. The rate counts the gaps, not the shots: two gaps in 8/32 s
    // give 8 a second, where three shots over the same time would give 12.
    Frames(*w, 9, 1.0f / 32); // three shots, 1/8 s apart
    w->OnEvent("stop_fire");
    Frames(*w, 10, 1.0f / 32);
    EXPECT_FLOAT_EQ(w->GetAverageFireRate(), 8.0f);
    // A new burst must not wipe the old figure at once: a single shot has no gap to measure, so
    // the rate of the previous burst is still reported.
    w->OnEvent("ready");
    Frames(*w, 1, 1.0f / 32); // the new burst's first shot
    EXPECT_FLOAT_EQ(w->GetAverageFireRate(), 8.0f) << "one shot is no burst yet";
    delete w;
}

TEST_F(Weapon_Test, TheTriggerStartsTheScriptOnlyWhenTheWeaponCanFire) {
    Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Human& player = Human("player", CLASS_HUMAN | CLASS_PLAYER);
    struct Case {
        const char* what;
        const char* name;
        uint32_t cartridges;
        bool player_reloading; // the player carries it and its current weapon lists "reload"
        bool starts;
    } cases[] = {
        {"an empty pistol", "Pistol", 0, false, false},
        {"a loaded pistol", "Pistol", 1, false, true},
        {"a knife needs no cartridges", "Knife", 0, false, true},
        {"the player reloading", "Pistol", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Test_Inventory inventory{
            c.player_reloading ? static_cast<Model_Entity_class*>(&player) : &npc, {}};
        Probe_Weapon* w = Weapon(c.name);
        inventory.Add(w);
        w->primary.cartridges = c.cartridges;
        if (c.player_reloading) {
            Current_Weapon() = w;
            // Reloading is recognised by the "reload" action being listed on the player's current
            // weapon, so both have to be set up. The weapon has five cartridges, which leaves the
            // reload as the only reason to refuse.
            ASSERT_TRUE(w->Actions()->StartAction("reload"));
        }
        w->StartFire(false);
        EXPECT_EQ(w->Actions()->IsActionListed("start_fire"), c.starts);
        EXPECT_EQ(w->primary_ready, c.starts) << "an NPC's weapon is ready at once";
        // The stopped flag is cleared even when the trigger is refused, so it can't be used to
        // tell whether the script was started.
        EXPECT_EQ(w->stopped, 0);
        delete w;
        // The shared pointer would otherwise still point at the weapon just deleted when the next
        // row runs.
        Current_Weapon() = nullptr;
    }
}

// The same event leads to different calls depending on who has the weapon. On "start_fire" a
// pending reload is finished first in both cases; then an NPC carrier raises the weapon while a
// hand starts firing. After a shot only the hand is told.
TEST_F(Weapon_Test, HumansAreAskedByTheEvents) {
    Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Human& hand = Human("hand", CLASS_HUMAN | CLASS_PLAYER);
    struct Case {
        const char* event;
        bool npc_carrier; // else carried by nobody and held by the hand
        std::vector<std::string> calls;
    } cases[] = {
        {"wait_reload", true, {"finish_reload npc"}},
        {"wait_reload", false, {"finish_reload hand"}},
        {"wait_fire", true, {}},
        {"wait_fire", false, {"shot_fired hand"}},
        {"start_fire", true, {"finish_reload npc", "raise npc"}},
        {"start_fire", false, {"finish_reload hand", "hand_start hand"}},
        {"start_alt_fire", true, {"finish_reload npc alt", "raise npc alt"}},
        {"reload_started", false, {"human_reload hand"}},
        {"stop_fire", false, {"hand_stop hand"}},
        {"alt_stop_fire", false, {"hand_stop hand alt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << (c.npc_carrier ? " npc" : " hand"));
        Test_Inventory inventory{&npc, {}};
        Probe_Weapon* w = Weapon("Pistol");
        if (c.npc_carrier)
            inventory.Add(w);
        // The hand is made the holder in every row, including those where the NPC carries the
        // weapon. The npc rows therefore also show that the carrier takes precedence over the
        // holder.
        w->Set_Holder(&hand);
        Current_Weapon() = w;
        w->stopped = 0;
        Calls().clear();
        w->OnEvent(c.event);
        EXPECT_EQ(Calls(), c.calls);
        delete w;
    }
}

// A sound device that records the voices it makes.
struct Recording_Device : Action_Sound_Device {
    void* Create_Voice(uint32_t sound, uint32_t flags, float, float) override {
        voices.push_back(sound);
        EXPECT_EQ(flags, ACTION_VOICE_AT_ONCE);
        // The address is only a non-null token for the voice. The other methods ignore the handle
        // they are given, so nothing reads it back as a voice.
        return &voices;
    }
    void Set_Position(void*, const Vector3D& p, const Vector3D&, Space_class*) override { at = p; }
    void Set_End_Callback(void*, float, void (*)(void*), void*) override {}
    void Release_Voice(void*) override {}
    std::vector<uint32_t> voices;
    Vector3D at;
};

std::vector<std::string>& Sound_Names() {
    // The list is a function's static because the sound creator below is a lambda without captures
    // and needs storage it can reach. It lasts beyond the test, so the test clears it before use.
    static std::vector<std::string> names;
    return names;
}

// A hearer of shot noise.
class Hearer : public Model_Entity_class {
  public:
    Hearer(Space_class* space, const Vector3D& at)
        : Model_Entity_class("crate.tkm", "hearer", space, 0, &at, nullptr, nullptr, 10, 0) {}
    // A shot noise is recorded with its sender and its second field, which the test compares with
    // the noise radius. The channel is tested before the payload is parsed, and every message goes
    // on to the base class whether it was recorded or not.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override {
        Replication_Message m;
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME &&
            Parse_Replication(payload, Message_Length(payload), m) &&
            m.number == MESSAGE_SHOT_NOISE)
            noises.push_back({sender, m.fields[1].real});
        return Model_Entity_class::Message(code, sender, target, payload);
    }
    std::vector<std::pair<uint32_t, float>> noises;
};

TEST_F(Weapon_Test, SoundEventsPlayAtTheWeaponAndShotsAreHeard) {
    Sound_Names().clear();
    const Model_Sound_Creator kept_creator = Set_Model_Sound_Creator([](const char* name) {
        Sound_Names().push_back(name);
        // The sound's number is the length of the list after adding the name, so numbers start at
        // 1. The lookup in the loop subtracts 1 to get back to the name.
        return uint32_t(Sound_Names().size());
    });
    Recording_Device device;
    Action_Sound_Device* kept_device = Set_Action_Sound_Device(&device);
    Test_Human& npc = Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Inventory inventory{&npc, {}};
    Hearer& near = *new Hearer(world.get(), Vector3D(50, 0, 1));
    Hearer& far = *new Hearer(world.get(), Vector3D(150, 0, 1));
    Probe_Weapon* w = Weapon("Pistol");
    inventory.Add(w);
    // Only the firing events make a noise others can hear; reloading, the minigun's stop and
    // drawing the knife just play their sound. The event in capitals shows that sounds are found
    // in any letter case, unlike "do_shot", which is compared exactly.
    const struct {
        const char* event;
        const char* sound;
        bool heard;
    } cases[] = {
        {"pistol_fire", "gun.wav", true},       {"PISTOL_RELOAD", "Reload gun.wav", false},
        {"shotgun_fire", "Shotgun.wav", true},  {"minigun_fire_stop", "together-end.wav", false},
        {"pompa_fire", "pompa_fire.wav", true}, {"knife_get", "knife_get.wav", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        device.voices.clear();
        near.noises.clear();
        w->OnEvent(c.event);
        ASSERT_EQ(device.voices.size(), 1u);
        EXPECT_EQ(Sound_Names()[device.voices[0] - 1], c.sound);
        EXPECT_TRUE(physfix::Near(device.at, w->fields.position));
        ASSERT_EQ(near.noises.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            EXPECT_EQ(near.noises[0].first, npc.Id()) << "the noise comes from the carrier";
            EXPECT_EQ(near.noises[0].second, WEAPON_SHOT_NOISE_RADIUS);
        }
    }
    EXPECT_TRUE(far.noises.empty()) << "beyond the radius nothing is heard";
    // A shot of a weapon that uses ammunition is heard too.
    near.noises.clear();
    // The shot is made directly, with no sound event before it, so the one noise counted here
    // comes from ShotEffect itself.
    w->primary_ready = 1;
    w->ShotEffect(&npc, w->fields.position, Vector3D(1, 0, 0), true, false, false);
    EXPECT_EQ(near.noises.size(), 1u);
    delete w;
    // The device is a local object, so the previous one has to be put back before this function
    // returns and destroys it.
    Set_Action_Sound_Device(kept_device);
    Set_Model_Sound_Creator(kept_creator);
}

TEST_F(Weapon_Test, RatingAndEffectiveness) {
    const std::map<std::string, float> ratings = {
        {"Empty Hand", 0},   {"Knife", 0.1f},      {"Pistol", 0.3f},    {"Shotgun", 0.9f},
        {"Smg", 0.6f},       {"Machinegun", 0.7f}, {"Snipe", 0.8f},     {"Minigun", 0.8f},
        {"Glauncher", 0.8f}, {"Rlauncher", 1.0f},  {"Altweapon", 0.8f}, {"Grenade", 0.6f},
        {"Crossbow", 0}};
    for (const auto& [name, rating] : ratings) {
        Probe_Weapon* w = Weapon(name.c_str());
        EXPECT_EQ(w->GetRating(), rating) << name;
        delete w;
    }
    // Damage 60, rate 4, range 80, spread 1.5 %: the circle is 0.25 wide at 16.67 units.
    Probe_Weapon* w = Weapon("Pistol");
    // Full effect is damage times rate, 60 * 4 = 240, as long as the circle of 0.015 * distance
    // stays within 0.25. At 50 it is 0.75 wide, three times as much, so a ninth of the effect
    // remains, about 26.7. At 81 the target is beyond the range of 80 and the result is 0.
    const struct {
        float distance, effectiveness;
    } cases[] = {{0, 240}, {10, 240}, {16, 240}, {50, 240 * (1 / 9.0f)}, {81, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(w->EffectivenessAt(c.distance), c.effectiveness, 1e-3f) << c.distance;
    delete w;
}

TEST_F(Weapon_Test, TheItemFactoryMakesWeaponsOfTheirKind) {
    // The model file and the name disagree on purpose: the kind must follow the name "Shotgun" and
    // not the pistol model.
    Dynamic_Entity_class* e = CreateItemByName("pistol.tkm", "Shotgun", world.get(), 0, nullptr,
                                               nullptr, false, ITEM_SHORT_DISTANCE_WEAPON);
    auto* w = dynamic_cast<CWeapon*>(e);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->primary.kind, WEAPON_KIND_SHOTGUN);
    EXPECT_EQ(w->GetItemType(), ITEM_TYPE_WEAPON);
    EXPECT_TRUE(w->fields.flags & ITEM_WEAPON_ENTITY_FLAG);
    EXPECT_TRUE(w->fields.flags & ENTITY_NOT_CARRIED);
    delete w;

    Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
    info.model_file = String_class("pistol.tkm");
    info.name = String_class("Smg");
    // This second route goes through the entity factory, which picks the maker by class and item
    // type and takes name and model from the info record. Both routes must set the kind, as a
    // weapon without it would have empty modes.
    ExecuteObject* made = CreateEntity(CLASS_DYNAMIC_ENTITY, ITEM_TYPE_WEAPON, info);
    auto* smg = dynamic_cast<CWeapon*>(Model_Entity_class::From_Execute(made));
    ASSERT_TRUE(smg) << "the entity factory's weapon line";
    EXPECT_EQ(smg->primary.kind, WEAPON_KIND_SMG) << "the entity factory sets the kind too";
    delete smg;
}

TEST_F(Weapon_Test, AnExtraClipIsOfTheFirstAcceptedType) {
    root.Write_File("data/Items.dat", std::string("ITEMS\nName = Machine Gun Clip\nType = Ammo\n"
                                                  "InventoryFile = clip.tkm\n"));
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
    // The machine gun accepts types 4 and 10. The clip made is the one for 4, the first in its
    // list, and the item table must hold a record for it. An empty list, as for the knife or the
    // grenade mode, gives null, so callers have to check the result.
    Probe_Weapon* mg = Weapon("Machinegun");
    Dynamic_Entity_class* clip = mg->CreateClipItem(info, false);
    ASSERT_TRUE(clip);
    EXPECT_STREQ(clip->Name().Text(), "Machine Gun Clip");
    EXPECT_TRUE(clip->fields.flags & ENTITY_EXTRA_CLIP);
    delete clip;
    EXPECT_EQ(mg->CreateClipItem(info, true), nullptr) << "the grenade mode takes no clips";
    delete mg;
    Probe_Weapon* knife = Weapon("Knife", "plain_gun.tkm");
    EXPECT_EQ(knife->CreateClipItem(info, false), nullptr);
    delete knife;
}

TEST_F(Weapon_Test, CombinationsAreFoundByTheArmamentOfBothSides) {
    // Each Combination line opens a record and the lines after it fill that record. The first
    // From1 = 5 stands before any record and is dropped, which is why record 0 keeps 1; the
    // unknown name is skipped too. Keys may be decimal or hexadecimal.
    root.Write_File("data/Weapons.dat",
                    std::string("WEAPONS\nFrom1 = 5\nCombination = 1179650\nFrom1 = 1\nTo1 = 20\n"
                                "Effectiveness1 = 0.5\nFrom2 = 20\nTo2 = 40\n"
                                "Effectiveness2 = 0.25\nUnknown = 3\nCombination = 0\n"
                                "Combination = 0x10002\n"));
    CWeaponCombinations table;
    ASSERT_TRUE(table.Load("Data\\Weapons.dat"));
    ASSERT_EQ(table.Count(), 3);
    const CWeaponCombination& r = table.Record(0);
    // The key packs the armament of both sides, the first in the upper 16 bits and the second in
    // the lower: 1179650 = 18 * 65536 + 2.
    EXPECT_EQ(r.key, 1179650u);
    EXPECT_EQ(r.ranges, 2u);
    EXPECT_EQ(r.from1, 1.0f);
    EXPECT_EQ(r.to1, 20.0f);
    EXPECT_EQ(r.effectiveness1, 0.5f);
    EXPECT_EQ(r.from2, 20.0f);
    EXPECT_EQ(r.to2, 40.0f);
    EXPECT_EQ(r.effectiveness2, 0.25f);
    EXPECT_EQ(table.Record(1).ranges, 0u);
    EXPECT_EQ(table.Record(2).key, 0x10002u);

    // a: a pistol and a machine gun (its heavy weapon); b: an smg, a knife and the local
    // player's own shotgun, which does not count.
    Test_Human& a = Human("a", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Human& b = Human("b", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Human& c = Human("c", CLASS_HUMAN | CLASS_NPC_HUMAN);
    Test_Inventory ia{&a, {}}, ib{&b, {}};
    a.Model()->SetNodeInventory(0, &ia);
    b.Model()->SetNodeInventory(0, &ib);
    ia.Add(Weapon("Pistol"));
    ia.Add(Weapon("Machinegun"));
    ib.Add(Weapon("Smg"));
    ib.Add(Weapon("Knife"));
    Probe_Weapon* own = Weapon("Shotgun");
    own->fields.flags |= ENTITY_LOCAL_PLAYER_WEAPON;
    ib.Add(own);
    // The pistol stands for 2 and the machine gun adds 16, which makes 18. For b the smg gives 8
    // and the knife adds nothing to it.
    EXPECT_EQ(CWeaponCombinations::Armament_Of(a), 18u);
    EXPECT_EQ(CWeaponCombinations::Armament_Of(b), 8u);
    // The order of the arguments matters: b against a gives 8 << 16 | 18, which no record has, and
    // a missing combination is answered with null.
    EXPECT_EQ(table.Compare(b, a), nullptr);
    EXPECT_EQ(CWeaponCombinations::Armament_Of(c), 0u) << "no inventory";
    EXPECT_EQ(table.Compare(c, c), &table.Record(1)) << "two unarmed humans give key 0";
    // b keeps only its own shotgun and takes a's pistol: 18 << 16 | 2.
    delete ib.items[0];
    delete ib.items[1];
    ib.items.erase(ib.items.begin(), ib.items.begin() + 2);
    // The pistol is put straight into the list and now stands in both inventories, so a still
    // counts as 18 while b counts as 2. It must be deleted only once, which is why the clean-up
    // goes through a's list and leaves b's alone.
    ib.items.push_back(ia.items[0]);
    EXPECT_EQ(table.Compare(a, b), &table.Record(0));
    delete own;
    for (Model_Entity_class* item : ia.items)
        delete item;
    // Both inventories are local objects, so the models must let go of them before the function
    // returns.
    a.Model()->SetNodeInventory(0, nullptr);
    b.Model()->SetNodeInventory(0, nullptr);
}

} // namespace

namespace {

TEST_F(Weapon_Test, TheDemoItemDataLoadsAndArms) {
    std::string error;
    ASSERT_TRUE(writers::Write_Demo_Items(error)) << error;
    ASSERT_TRUE(Items_Table().Load("Data\\Items.dat"));
    CPreferences preferences;
    CDoorKeys keys;
    CWeaponCombinations combinations;
    EXPECT_TRUE(preferences.Load("Data\\Preferences.dat"));
    EXPECT_TRUE(keys.Load("Data\\DoorKeys.dat"));
    EXPECT_TRUE(combinations.Load("Data\\Weapons.dat"));
    EXPECT_EQ(preferences.Count(), 3);
    ASSERT_EQ(keys.Count(), 1);
    // This ties two data files together: the key named in the door table must also have a record
    // in the item table.
    EXPECT_TRUE(Items_Table().Find(keys.Record(0).key_name.Text())) << "the key is an item";
    ASSERT_EQ(combinations.Count(), 3);
    EXPECT_EQ(combinations.Record(1).key, uint32_t(WEAPON_KIND_PISTOL) << 16 | WEAPON_KIND_SHOTGUN);
    EXPECT_EQ(combinations.Record(1).ranges, 2u);

    const struct {
        const char* name;
        uint16_t kind;
        uint32_t capacity;
        uint32_t clip_type, clip_cartridges;
    } weapons[] = {{"Pistol", WEAPON_KIND_PISTOL, 12, 1, 12},
                   {"Shotgun", WEAPON_KIND_SHOTGUN, 6, 2, 8}};
    for (const auto& c : weapons) {
        SCOPED_TRACE(c.name);
        const CItemInfo* record = Items_Table().Find(c.name);
        // Model file and item type are taken from the table's record, not written into the test,
        // so a record without a model stops the test before its first entry is read.
        ASSERT_TRUE(record && !record->model_files.empty());
        Dynamic_Entity_class* e =
            CreateItemByName(record->model_files[0].Text(), c.name, world.get(), 0, nullptr,
                             nullptr, false, record->type);
        auto* w = dynamic_cast<CWeapon*>(e);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->primary.kind, c.kind);
        EXPECT_EQ(w->primary.capacity, c.capacity);
        EXPECT_TRUE(w->Parameters().uses_ammo);
        ASSERT_TRUE(w->Actions());
        for (const char* action : {"start_fire", "stop_fire", "shot_effect", "reload"})
            EXPECT_TRUE(w->Actions()->FindAction(action)) << action;
        // Its clip from the table reloads it.
        Entity_Create_Info info(CLASS_DYNAMIC_ENTITY);
        Dynamic_Entity_class* made = w->CreateClipItem(info, false);
        auto* clip = dynamic_cast<AmmoClipItem*>(made);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->ammo_type, c.clip_type);
        EXPECT_EQ(clip->cartridges, c.clip_cartridges);
        Test_Inventory inventory{&Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN), {}};
        inventory.Add(w);
        inventory.Add(clip);
        w->primary.cartridges = 0;
        EXPECT_TRUE(w->Reload(&inventory, false));
        // The smaller number limits the reload: the pistol takes all 12 cartridges of its clip,
        // while the shotgun has room for 6 and leaves 2 of 8 in the clip.
        EXPECT_EQ(w->primary.cartridges, std::min(c.capacity, c.clip_cartridges));
        for (Model_Entity_class* item : inventory.items)
            delete item;
    }
    for (const char* sound : {"gun.wav", "Reload shotgun.wav", "pompa_remove.wav"})
        EXPECT_TRUE(root.Exists(std::string("data/sounds/") + sound)) << sound;
}

} // namespace

namespace {

// A rate of 0 or less has no usable interval, so the gun must never fire, and the timer must stay
// finite instead of taking the infinity that 1 / 0 gives. A clip size of -5 must be read as 0:
// converted directly to unsigned it would become 4294967291 cartridges.
TEST_F(Weapon_Test, OddParametersNeitherDivideByZeroNorWrapAround) {
    struct Case {
        const char* what;
        float rate;
        int32_t capacity;
        uint32_t shots, capacity_read;
    } cases[] = {{"rate 0", 0, 10, 0, 10},
                 {"negative rate", -4, 10, 0, 10},
                 {"negative clip size", 8, -5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writers::Weapon_Desc_Values v = Pistol_Values();
        // The single-shot value of 10 marks a repeating mode, so the lack of shots can't be put
        // down to a single-shot limit.
        v.rate[0] = c.rate, v.capacity[0] = c.capacity, v.single_shot[0] = 10;
        const std::string model = test::Format("odd%d.tkm", int(&c - cases));
        Write_Gun(v, false, model.c_str());
        Test_Inventory inventory{&Human("npc", CLASS_HUMAN | CLASS_NPC_HUMAN), {}};
        Probe_Weapon* w = Weapon("Pistol", model.c_str());
        inventory.Add(w);
        EXPECT_EQ(w->primary.capacity, c.capacity_read);
        w->OnEvent("ready");
        Frames(*w, 16, 1.0f / 16);
        EXPECT_EQ(w->shots_fired, c.shots);
        EXPECT_TRUE(std::isfinite(w->fire_timer));
        delete w;
    }
}

// The inventories fill the weapon's inventory services: a weapon sitting in a holder's real
// inventory finds its clips there, knows its carrier and deletes a clip it used up.
class Weapon_Inventory_Test : public Weapon_Test {
  protected:
    void SetUp() override {
        // The base class goes first, so the hooks saved next are the ones it leaves in place. They
        // have to be copied before Install_Inventories replaces them, or the new hooks would be
        // restored at the end and stay active for later tests.
        Weapon_Test::SetUp();
        saved_save = Entity_Inventory_Services();
        saved_entity = Entity_Services();
        saved_replication = Replication_Services();
        saved_rebind = Damage_Hooks().rebind_inventory;
        Install_Inventories();
    }
    void TearDown() override {
        Weapon_Test::TearDown(); // the kernel deletes the entities with the hooks in place
        Entity_Inventory_Services() = saved_save;
        Entity_Services() = saved_entity;
        Replication_Services() = saved_replication;
        Damage_Hooks().rebind_inventory = saved_rebind;
    }
    Entity_Inventory_Hooks saved_save;
    Model_Entity_Services saved_entity;
    Entity_Replication_Services saved_replication;
    void (*saved_rebind)(void*, uint16_t, CModel*) = nullptr;
};

TEST_F(Weapon_Inventory_Test, AWeaponReloadsFromTheRealInventoryItSitsIn) {
    const Vector3D at(0, 0, 0);
    auto* holder =
        new Model_Entity_class("crate.tkm", "holder", world.get(), 0, &at, nullptr, nullptr, 10, 0);
    CInventory* inventory = Make_Part_Inventory(*holder, 0);
    ASSERT_TRUE(inventory);
    Probe_Weapon* w = Weapon("Pistol");
    // The clip of the wrong type is added ahead of the two that fit, so a reload that simply took
    // the first clip would be caught by the last check.
    AmmoClipItem* other = Clip(30, 2);
    AmmoClipItem* first = Clip(5, 1);
    AmmoClipItem* second = Clip(20, 1);
    for (Model_Entity_class* item :
         std::initializer_list<Model_Entity_class*>{w, other, first, second})
        ASSERT_TRUE(inventory->Add(item, true));
    EXPECT_EQ(w->Carrier(), holder);
    EXPECT_EQ(w->CountClips(w->inventory, false), 2);
    w->primary.capacity = 12;
    w->primary.cartridges = 2;
    // One call uses one clip, even if there is still room: 2 + 5 = 7 of 12 after the first. The
    // second call needs 12 - 7 = 5 and takes them from the clip of 20, leaving 15. A caller that
    // wants a full magazine may have to reload more than once.
    ASSERT_TRUE(w->Reload(w->inventory, false));
    EXPECT_EQ(w->primary.cartridges, 7u);
    EXPECT_FALSE(inventory->Contains(first)) << "the used-up clip is deleted";
    ASSERT_TRUE(w->Reload(w->inventory, false));
    EXPECT_EQ(w->primary.cartridges, 12u);
    EXPECT_EQ(second->cartridges, 15u) << "the clip keeps the excess";
    // Four objects were added and one clip was used up, so the weapon, the clip of the other type
    // and the part-used clip remain.
    EXPECT_EQ(inventory->Count(), 3);
    EXPECT_EQ(other->cartridges, 30u) << "a clip of another type is not touched";
}

} // namespace
