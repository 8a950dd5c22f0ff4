// The player's weapon side with the demo weapons: the weapon held in the view and its walking
// bob, the click of an empty magazine, the CD track of the first shot, the grenade launcher's
// projectile (made where the view looks, linked to the player) and its launch told to the peers
// and replayed on a remote copy, the weapons that run out of rounds, the reload of the spare
// weapons, and what the player's creation announces.
#include "player_fixture.h"
#include "recording_sounds.h"

#include "console/console.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/small_items.h"
#include "items/weapon.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/model_services.h"
#include "people/people_install.h"
#include "people/player.h"
#include "physics/dynamic_entity.h"
#include "physics/shots.h"
#include "platform/input_action_table.h"
#include "writers/demo_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using playerfix::DT;
using playerfix::OWNER;

inline constexpr char GRENADE[] = "Action_fragment_Glauncher";

bool Near(const Vector3D& a, const Vector3D& b, float tolerance = 1e-3f) {
    return (a - b).Length() < tolerance;
}

// What would go to the transport: number and fields of each kind-2 message.
struct Sent {
    uint32_t sender;
    Replication_Message message;
};
std::vector<Sent>* g_sent = nullptr;
void Record_Sent(uint32_t, uint32_t sender, uint32_t, const uint8_t* payload, uint32_t length) {
    Sent s{sender, {}};
    if (Parse_Replication(payload, length, s.message) && g_sent)
        g_sent->push_back(std::move(s));
}

using peoplefix::Name_Sound;
using peoplefix::Recording_Sounds;
using peoplefix::Sound_Names;

// The CD player: the first object that takes a track request.
class Track_Listener : public ExecuteObject {
  public:
    Track_Listener() : ExecuteObject(1, "track listener") {}
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_INPUT ||
            sender != INPUT_KIND_VIDEO_END)
            return false;
        Message_Reader reader(payload);
        tracks.push_back(int32_t(reader.Read_Dword()));
        return true;
    }
    std::vector<int32_t> tracks;
};

class Player_Weapons_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        saved_shots = Shot_Hooks();
        Install_Shots();
        saved_settings = {Settings().UnlimitedAmmo, Settings().WeaponPositionOverride};
        Settings().UnlimitedAmmo = 0;
        g_sent = &sent;
    }
    void TearDown() override {
        g_sent = nullptr;
        Shot_Hooks() = saved_shots;
        Settings().UnlimitedAmmo = saved_settings[0];
        Settings().WeaponPositionOverride = saved_settings[1];
        Player_Test::TearDown();
    }
    // A weapon of the name and model the player carries.
    CWeapon* Carry(CHand& p, const char* model, const char* name) {
        auto* w = new CWeapon(model, name, world.get(), 0, nullptr, nullptr, nullptr, 10, 0);
        w->SetKind(name);
        EXPECT_TRUE(p.AddItem(w, true, true));
        return w;
    }
    // A clip of the demo's in the player's inventory.
    AmmoClipItem* Clip(CHand& p, const char* model) {
        auto* c = new AmmoClipItem(model, "Pistol clip", world.get(), 0, nullptr, nullptr, nullptr,
                                   10, 0);
        EXPECT_TRUE(p.Carried()->Add(c, true));
        return c;
    }
    // The player holding its view weapon of the name (a weapon of that name carried).
    CWeapon* Holding(CHand& p, const char* model, const char* name) {
        Carry(p, model, name);
        CWeapon* view = p.View_Weapon(name);
        EXPECT_NE(view, nullptr);
        p.SelectWeaponByName(name, true);
        EXPECT_EQ(p.held, view);
        return view;
    }
    // FIRE held for some frames, then left for as many.
    void Pull_Trigger(CHand& p, CWeapon& w, int frames = 20) {
        Action(p, input_action::FIRE, true);
        for (int i = 0; i < frames; ++i)
            Frame(p, w);
        Action(p, input_action::FIRE, false);
        for (int i = 0; i < frames; ++i)
            Frame(p, w);
    }
    // The network game, with what would go to the transport recorded.
    void Start_Recorded_Network() {
        Start_Network();
        kernel->Hooks().network_send = Record_Sent;
    }
    Dynamic_Entity_class* Grenade() const {
        return Dynamic_Entity_class::From_Execute(kernel->Find_Execute_By_Name(GRENADE));
    }
    std::vector<Sent> Sent_Numbered(uint8_t number) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.message.number == number)
                out.push_back(s);
        return out;
    }

    Shot_Services saved_shots;
    std::vector<uint8_t> saved_settings;
    std::vector<Sent> sent;
};

TEST_F(Player_Weapons_Test, TheHeldWeaponSitsInTheViewWhereItsModelSaysAndBobsWithTheWalk) {
    CHand& p = *Player(true);
    CWeapon* pistol = Holding(p, "Data\\Models\\pistol.tkm", "Pistol");
    const Vector3D own(0.6f, -0.18f, -0.18f); // the demo pistol's place in the view
    struct Case {
        const char* name;
        float walked; // since the last frame, along the body's forward axis
        bool override_settings;
        Vector3D expected; // in the view frame
    } cases[] = {
        {"at rest", 0, false, own},
        // A quarter of the phase: the full swing to the side (and half of it back), no dip.
        {"a quarter of a step", 0.25f, false, own + Vector3D(-0.025f, 0.05f, 0)},
        {"back to the middle", 0.25f, false, own + Vector3D(0, 0, 0)},
        {"the settings' place", 0, true, Vector3D(0.3f, 0.1f, -0.2f)},
    };
    GameSettings& s = Settings();
    s.WeaponPositionX = 0.3f, s.WeaponPositionY = 0.1f, s.WeaponPositionZ = -0.2f;
    p.PlaceHeldWeapon(0);
    for (const Case& c : cases) {
        s.WeaponPositionOverride = c.override_settings ? 1 : 0;
        p.fields.position += p.fields.orientation.Column(0) * c.walked;
        p.PlaceHeldWeapon(0);
        Vector3D local = pistol->fields.position - p.Eye_Point();
        local.Rotate_Inverse(p.View_Frame());
        EXPECT_TRUE(Near(local, c.expected, 1e-4f))
            << c.name << ": " << local.x << " " << local.y << " " << local.z;
        EXPECT_TRUE(pistol->fields.orientation == p.View_Frame()) << c.name;
    }
    // The empty hand is not placed.
    Action(p, input_action::NO_WEAPON, true);
    const Vector3D kept = pistol->fields.position;
    p.PlaceHeldWeapon(0);
    EXPECT_TRUE(pistol->fields.position == kept);
}

TEST_F(Player_Weapons_Test, AnEmptyMagazineClicksAndTheFirstShotAsksForTheFightTrack) {
    Recording_Sounds sounds;
    const Model_Sound_Creator kept_creator = Set_Model_Sound_Creator(Name_Sound);
    Action_Sound_Device* kept_device = Set_Action_Sound_Device(&sounds);
    Sound_Names().clear();
    auto* listener = new Track_Listener; // the kernel deletes it
    CHand& p = *Player(true);
    CWeapon* pistol = Holding(p, "Data\\Models\\pistol.tkm", "Pistol");

    Pull_Trigger(p, *pistol);
    EXPECT_EQ(p.shots, 1u);
    EXPECT_TRUE(sounds.played.empty() || std::find(sounds.played.begin(), sounds.played.end(),
                                                   PLAYER_EMPTY_CLICK) == sounds.played.end());
    Pull_Trigger(p, *pistol);
    EXPECT_EQ(p.shots, 2u);
    // Only the first shot after a controls reset asks for the track (the calm track, asked for
    // once at the start, is not the shots').
    std::vector<int32_t> shot_tracks = listener->tracks;
    std::erase(shot_tracks, int32_t(PLAYER_CALM_TRACK));
    EXPECT_EQ(shot_tracks, std::vector<int32_t>{PLAYER_SHOT_TRACK});

    pistol->primary.cartridges = 0;
    const size_t before = sounds.played.size();
    Action(p, input_action::FIRE, true);
    Action(p, input_action::FIRE, false);
    ASSERT_EQ(sounds.played.size(), before + 1);
    EXPECT_EQ(sounds.played.back(), PLAYER_EMPTY_CLICK);
    EXPECT_EQ(p.shots, 2u);

    Set_Model_Sound_Creator(kept_creator);
    Set_Action_Sound_Device(kept_device);
}

TEST_F(Player_Weapons_Test, TheLauncherMakesItsGrenadeWhereTheViewLooksLinkedToThePlayer) {
    CHand& p = *Player(true);
    CWeapon* launcher = Holding(p, "Data\\Models\\glauncher.tkm", "Glauncher");
    p.look = Matrix3D::Rotation_Y(-0.3f); // looking up a little
    const uint32_t rounds = launcher->primary.cartridges;
    ASSERT_GT(rounds, 0u);
    Pull_Trigger(p, *launcher);

    Dynamic_Entity_class* grenade = Grenade();
    ASSERT_NE(grenade, nullptr) << "no projectile made";
    EXPECT_EQ(launcher->primary.cartridges, rounds - 1);
    const Matrix3D frame = p.View_Frame();
    Vector3D ahead(writers::DEMO_GRENADE_AHEAD, 0, 0),
        speed(writers::DEMO_GRENADE_SPEED, 0, writers::DEMO_GRENADE_RISE);
    ahead.Rotate(frame);
    speed.Rotate(frame);
    EXPECT_TRUE(Near(grenade->Velocity(), speed));
    // Made where the view was when it left, and it has flown since.
    Vector3D back = grenade->fields.position - p.Eye_Point() - ahead;
    EXPECT_GT(back.Dot(speed), 0.0f);
    EXPECT_FALSE(grenade->Physics_Flags() & (PHYSICS_RESTING | PHYSICS_PINNED));
    EXPECT_EQ(grenade->launcher, launcher);
    EXPECT_EQ(grenade->Linked_Entity(), &p);
    // Outside a network game nothing is told.
    EXPECT_TRUE(sent.empty());
}

TEST_F(Player_Weapons_Test, ANetworkLaunchGoesToThePeersAndItsReplayLaunchesOnTheRemoteCopy) {
    Start_Recorded_Network();
    CHand& p = *Player(true);
    CWeapon* launcher = Holding(p, "Data\\Models\\glauncher.tkm", "Glauncher");
    sent.clear();
    Pull_Trigger(p, *launcher);
    Dynamic_Entity_class* grenade = Grenade();
    ASSERT_NE(grenade, nullptr);
    const std::vector<Sent> launches = Sent_Numbered(PLAYER_MESSAGE_LAUNCH);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].sender, p.Id());
    // The peers get the transform the grenade was made from (the view of that moment).
    const Vector3D point = launches[0].message.fields[0].vector;
    const Vector3D angles = launches[0].message.fields[1].vector;
    Vector3D ahead(writers::DEMO_GRENADE_AHEAD, 0, 0);
    ahead.Rotate(Matrix3D::From_Euler(angles.x, angles.y, angles.z));
    EXPECT_TRUE(Near(grenade->fields.position, point + ahead));
    delete grenade;

    // The copy of another player replays its owner's launch from the owner's point.
    CHand& copy = *Player(false, Vector3D(20, 0, 0.85f));
    copy.owner_player = OWNER;
    CWeapon* copy_launcher = Holding(copy, "Data\\Models\\glauncher.tkm", "Glauncher");
    ASSERT_NE(copy_launcher, nullptr);
    const Vector3D from(5, 6, 2);
    Receive(OWNER, copy, PLAYER_MESSAGE_LAUNCH,
            {Rep_Vector(from), Rep_Vector(Vector3D(0, 0, 1.5707964f))});
    Dynamic_Entity_class* replayed = Grenade();
    ASSERT_NE(replayed, nullptr) << "the launch was dropped";
    const Matrix3D turned = Matrix3D::From_Euler(0, 0, 1.5707964f);
    Vector3D turned_ahead(writers::DEMO_GRENADE_AHEAD, 0, 0);
    turned_ahead.Rotate(turned);
    EXPECT_TRUE(Near(replayed->fields.position, from + turned_ahead));
    EXPECT_EQ(replayed->Linked_Entity(), &copy);
}

// The console's key stops the local player's fire, the alternative trigger first, and tells
// the peers of each (message 79).
TEST_F(Player_Weapons_Test, TheConsolesKeyStopsTheAlternativeThenTheMainFire) {
    const Console_Hooks kept_console = Console_Hook;
    Install_Player_Console();
    ASSERT_NE(Console_Hook.stop_player_fire, nullptr);
    Console_Hook.stop_player_fire(); // no player: nothing to stop
    Start_Recorded_Network();
    CHand& p = *Player(true);
    CWeapon* pistol = Holding(p, "Data\\Models\\pistol.tkm", "Pistol");
    Action(p, input_action::FIRE, true);
    Frame(p, *pistol);
    ASSERT_FALSE(pistol->stopped);
    sent.clear();
    Console_Hook.stop_player_fire();
    EXPECT_TRUE(pistol->stopped);
    const std::vector<Sent> stops = Sent_Numbered(PLAYER_MESSAGE_STOP_FIRE);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].message.fields[0].integer, 1u) << "the alternative trigger first";
    EXPECT_EQ(stops[1].message.fields[0].integer, 0u);
    Console_Hook = kept_console;
}

TEST_F(Player_Weapons_Test, AWeaponOutOfRoundsReloadsOrGivesWayToTheNextWithRounds) {
    struct Case {
        const char* name;
        bool clip, unlimited, shotgun;
        const char* held; // after one frame
        uint32_t pistol_rounds;
    } cases[] = {
        {"a clip reloads it", true, false, false, "Pistol", 12},
        {"unlimited ammunition reloads it", false, true, false, "Pistol", 12},
        {"the carried shotgun has rounds", false, false, true, "Shotgun", 0},
        {"nothing else: the empty hand", false, false, false, PLAYER_EMPTY_HAND, 0},
    };
    for (const Case& c : cases) {
        CHand& p = *Player(true);
        CWeapon* pistol = Holding(p, "Data\\Models\\pistol.tkm", "Pistol");
        if (c.shotgun)
            Carry(p, "Data\\Models\\shotgun.tkm", "Shotgun");
        if (c.clip)
            Clip(p, "Data\\Models\\clip.tkm");
        Settings().UnlimitedAmmo = c.unlimited ? 1 : 0;
        pistol->primary.cartridges = 0;
        Frame(p, *pistol);
        ASSERT_NE(p.held, nullptr) << c.name;
        EXPECT_EQ(std::string(p.held->Name().Text()), c.held) << c.name;
        EXPECT_EQ(pistol->primary.cartridges, c.pistol_rounds) << c.name;
    }
}

TEST_F(Player_Weapons_Test, TheSpareWeaponsReloadFromTheCarriedClipsWhenTheBarterEnds) {
    CHand& p = *Player(true);
    CWeapon* held = Holding(p, "Data\\Models\\shotgun.tkm", "Shotgun");
    CWeapon* pistol = p.View_Weapon("Pistol");
    ASSERT_NE(pistol, nullptr);
    pistol->primary.cartridges = 2;
    held->primary.cartridges = 1;
    AmmoClipItem* first = Clip(p, "Data\\Models\\clip.tkm");
    AmmoClipItem* second = Clip(p, "Data\\Models\\clip.tkm");
    int shown = 0;
    static int* counter = nullptr;
    counter = &shown;
    Player_Services().show_damage_diagram = [](CHand&) { ++*counter; };
    p.ReleaseHud();
    // 2 + 12 is more than the magazine takes: the first clip keeps 2, the second is untouched.
    EXPECT_EQ(pistol->primary.cartridges, 12u);
    EXPECT_EQ(first->cartridges, 2u);
    EXPECT_EQ(second->cartridges, 12u);
    EXPECT_EQ(held->primary.cartridges, 1u) << "the held weapon is not reloaded";
    EXPECT_EQ(shown, 1);
    // Drained by a spare weapon to its end, a clip is used up and the walk starts again.
    pistol->primary.cartridges = 0;
    first->cartridges = 12;
    const int items = p.Carried()->Count();
    p.ReloadSpareWeapons();
    EXPECT_EQ(pistol->primary.cartridges, 12u);
    EXPECT_EQ(p.Carried()->Count(), items - 1);
}

TEST_F(Player_Weapons_Test, TheCreationOfThePlayerAnnouncesItsHeldWeaponThenItsAppearance) {
    Start_Recorded_Network();
    CHand& p = *Player(true);
    Holding(p, "Data\\Models\\pistol.tkm", "Pistol");
    p.appearance_parts = {"head", "a name too long for its slot " + std::string(80, 'x')};
    p.appearance_skins = {"face_2", "jacket_1"};
    sent.clear();
    p.SendCreate();
    std::vector<uint8_t> numbers;
    for (const Sent& s : sent)
        numbers.push_back(s.message.number);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), MESSAGE_CREATE);
    const auto weapon = std::find(numbers.begin(), numbers.end(), PLAYER_MESSAGE_WEAPON);
    ASSERT_NE(weapon, numbers.end());
    EXPECT_EQ(numbers.back(), MESSAGE_APPEARANCE);
    EXPECT_LT(weapon, numbers.end() - 1);
    EXPECT_EQ(Sent_Numbered(PLAYER_MESSAGE_WEAPON)[0].message.fields[0].text, "Pistol");
    const Replication_Message& look = sent.back().message;
    ASSERT_EQ(look.fields.size(), 1 + 2 * MESSAGE_APPEARANCE_NAMES);
    EXPECT_EQ(look.fields[0].integer, 2u);
    EXPECT_EQ(look.fields[1].text, "head");
    EXPECT_EQ(look.fields[2].text, "") << "a name that does not fit goes empty";
    EXPECT_EQ(look.fields[1 + MESSAGE_APPEARANCE_NAMES].text, "face_2");
    EXPECT_EQ(look.fields[2 + MESSAGE_APPEARANCE_NAMES].text, "jacket_1");
}

} // namespace

// A weapon taken in hand is hung on the human in every machine's world by its own draw: it is
// no link of the replicated world. Any other replicated thing hung on the human is.
TEST_F(Player_Weapons_Test, AWeaponDrawnIntoTheHandIsNoLinkOfTheReplicatedWorld) {
    Start_Recorded_Network();
    Install_Physical_Entities(); // the item types the replication asks for
    CHuman* npc = Human("Holder");
    npc->fields.flags |= ENTITY_REPLICATED | ENTITY_OWNED_HERE;
    auto* pistol = new CWeapon("Data\\Models\\pistol.tkm", "Pistol", world.get(), 0, nullptr,
                               nullptr, nullptr, 10, 0);
    pistol->SetKind("Pistol");
    pistol->fields.flags |= ENTITY_REPLICATED;
    People_Test::Carry(*npc, *pistol);
    sent.clear();
    npc->DrawWeapon("Pistol");
    EXPECT_EQ(pistol->Parent(), npc);
    EXPECT_TRUE(Sent_Numbered(MESSAGE_LINK).empty());

    auto* box = new Dynamic_Entity_class("box.tkm", "box", world.get(), 0, nullptr, nullptr,
                                         nullptr, 10, 0);
    box->fields.flags |= ENTITY_REPLICATED;
    box->AttachTo(npc, 0, false);
    EXPECT_EQ(Sent_Numbered(MESSAGE_LINK).size(), 1u);
    delete box;
    delete npc;
}
