// The local player's frame services, in a room with a floor at z = 0: its sound set made when
// it is built with a sound device, the menu's appearance, the road under it that frees the
// goods it took, the district's ambient sound or CD track, the calm CD track after some quiet,
// the automatic pick-up of loose items within reach, the automatic use of what it keeps
// looking at, and the AI world's answers about the square and the road under the player.
#include "people_fixture.h"
#include "room_fixture.h"

#include "ai/ai_universe.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "kernel/message.h"
#include "model/model_services.h"
#include "people/people_services.h"
#include "people/player.h"
#include "writers/ai_world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each test steps a CHand by hand at a fixed thirtieth of a second and then looks at what the
// frames left behind: its own fields, the sounds recorded and the messages the Listener collected.
// The fixture's SetUp installs two hooks that answer from the one shared Test_World, so a test
// moves the player onto a road or into another square by rewriting that struct between calls to
// Frames, without moving the body. The last test goes round these hooks and asks the real
// functions about a written AI world. Settings, hooks and appearance lists are global, so TearDown
// puts them back before the next test.
constexpr float DT = 1.0f / 30.0f;

// What the objects of the kernel hear: the CD tracks asked for and the entities used.
class Listener : public ExecuteObject {
  public:
    Listener() : ExecuteObject(50, "listener") {}
    void Execute(float) override {}
    // Sorts messages by channel: an input message sent as INPUT_KIND_VIDEO_END carries the track
    // in its first dword, and a game message must parse as a replication message with the number
    // PLAYER_MESSAGE_USED. Everything else is passed over with false.
    bool Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) override {
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_INPUT &&
            sender == INPUT_KIND_VIDEO_END && payload) {
            Message_Reader r(payload, Message_Length(payload));
            tracks.push_back(int32_t(r.Read_Dword()));
            return true;
        }
        Replication_Message m;
        // The order of these tests matters: the payload is checked for null before its length is
        // taken, and the fields for emptiness before the first one is read.
        if ((code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME && payload &&
            Parse_Replication(payload, Message_Length(payload), m) &&
            m.number == PLAYER_MESSAGE_USED && !m.fields.empty())
            used.push_back(m.fields[0].integer);
        return false;
    }
    std::vector<int32_t> tracks;
    std::vector<uint32_t> used;
};

// A thing the player may use.
class Usable_Box : public Model_Entity_class {
  public:
    Usable_Box(Space_class* space, const Vector3D& at)
        : Model_Entity_class("box.tkm", "Usable", space, 0, &at, nullptr, nullptr, 10, 0) {}
    // True for every argument, so whether the box gets used depends on the player's looking, the
    // time and the distance.
    bool IsUsable(uint16_t) override { return true; }
};

// The square under the player and the road, as a test's AI world says.
struct Test_World {
    uint64_t square = 0; // 0: no AI world under the player
    // -1 means the square has no ambient sound; 0 is already a valid sound number, as the
    // "birds.wav" case shows.
    int32_t sound = -1;
    std::string name;
    bool road = false;
};
// The hooks are lambdas without captures, so they reach the answers through this function and see
// a change at their next call.
Test_World& World() {
    static Test_World w;
    return w;
}

} // namespace

class Player_Frame_Test : public peoplefix::People_Test {
  protected:
    // Runs before each test. The settings are kept before the test can change them, the area is
    // taken from the room after it is built, and the static Test_World is reset because it
    // outlives the test.
    void SetUp() override {
        People_Test::SetUp();
        GameSettings& s = Settings();
        // Filled by position, so this order must stay that of the members of Kept.
        kept = {s.HandTakeRadius, s.AutoUseTime, s.AutoUseDistance, s.CDBackgroundMusic};
        room.Add_Top(-50, 50, -50, 50, 0);
        ASSERT_TRUE(room.Build());
        area = room.area;
        World() = Test_World();
        Player_Hooks& hooks = Player_Services();
        hooks.on_road = [](const CHand&) { return World().road; };
        hooks.population_square = [](const CHand&, uint64_t& square, int32_t& sound,
                                     std::string& name) {
            // The outputs are written even when the answer is false; square 0 is what makes it
            // false.
            square = World().square, sound = World().sound, name = World().name;
            return World().square != 0;
        };
        listener = new Listener;
    }
    // The player goes first, while its area, the kernel and the hooks still stand; the base class
    // is torn down last. A test that made no player deletes null, which does nothing.
    void TearDown() override {
        delete player;
        player = nullptr;
        Player_Services() = Player_Hooks();
        Player_Texture_Lists() = Player_Appearance_Lists();
        GameSettings& s = Settings();
        s.HandTakeRadius = kept.take_radius, s.AutoUseTime = kept.use_time;
        s.AutoUseDistance = kept.use_distance, s.CDBackgroundMusic = kept.cd_music;
        People_Test::TearDown();
    }
    // Replaces the player of an earlier call, so a test can build a second one under other
    // conditions. The default height of 0.85 puts the feet on the floor at z = 0.
    CHand* Make_Player(Vector3D at = Vector3D(0, 0, 0.85f)) {
        delete player;
        player = new CHand("human.tkm", PLAYER_NAME, area, 0, &at, nullptr, nullptr, 10, 0, true);
        return player;
    }
    // Executes the player alone, not the kernel's other objects, so a test sees the effect of
    // exactly n player frames.
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            player->Execute(DT);
    }
    Dynamic_Entity_class* Loose(const char* name, Vector3D at) {
        return new Dynamic_Entity_class("box.tkm", name, area, 0, &at, nullptr, nullptr, 10, 0);
    }
    // False also when the player has no inventory at all.
    bool Carries(Model_Entity_class* item) const {
        return player->Carried() && player->Carried()->Contains(item);
    }

    struct Kept {
        float take_radius, use_time, use_distance;
        uint8_t cd_music;
    } kept{};
    peoplefix::Test_Room room;
    Area_Space_class* area = nullptr;
    CHand* player = nullptr;
    Listener* listener = nullptr;
    // Must stay declared before the reference below, which binds to a member of it; members are
    // initialised in the order of declaration.
    peoplefix::Sound_Recording_Scope recording;
    peoplefix::Recording_Sounds& sounds = recording.sounds;
};

TEST_F(Player_Frame_Test, The_Sound_Set_Is_Made_In_Its_Order_With_A_Sound_Device) {
    std::vector<std::string>& made = peoplefix::Sound_Names();
    made.clear();
    Make_Player();
    // Other sounds may be made before the player's, so the set is looked for by its first name and
    // the 19 names from there are compared. The std::min keeps a list that is too short from being
    // read past its end; it then fails the comparison.
    const auto first = std::find(made.begin(), made.end(), PLAYER_SOUND_SET[0]);
    ASSERT_NE(first, made.end());
    const std::vector<std::string> set(first,
                                       first + std::min<std::ptrdiff_t>(19, made.end() - first));
    EXPECT_EQ(set, std::vector<std::string>(PLAYER_SOUND_SET, PLAYER_SOUND_SET + 19));
    // Its sounds play by those handles.
    player->Play_Sound("taxi.wav");
    EXPECT_EQ(sounds.Count("taxi.wav"), 1);

    Set_Action_Sound_Device(nullptr);
    made.clear();
    Make_Player();
    for (const char* name : {"scream1.wav", "taxi.wav", "relgun1.wav", "nobullet.wav"})
        EXPECT_EQ(std::count(made.begin(), made.end(), name), 0) << name;
    // The device is back before the sound is asked for, so the silence comes from the player
    // having been built without one. The count of 1 is still the first player's.
    Set_Action_Sound_Device(&sounds);
    player->Play_Sound("taxi.wav");
    EXPECT_EQ(sounds.Count("taxi.wav"), 1) << "made without a device, it has no sounds";
}

TEST_F(Player_Frame_Test, The_Menus_Appearance_Is_Taken_On_The_First_Frame_And_When_Applied) {
    Player_Texture_Lists().parts = {"torso"};
    Player_Texture_Lists().skins = {"human_cloth.mt"};
    Make_Player();
    EXPECT_TRUE(player->appearance_parts.empty());
    Frames(1);
    EXPECT_EQ(player->appearance_parts, std::vector<std::string>{"torso"});
    EXPECT_EQ(player->appearance_skins, std::vector<std::string>{"human_cloth.mt"});
    // Two names against the one taken before, so the size alone tells whether a later frame took
    // the lists again.
    Player_Texture_Lists().parts = {"head", "torso"};
    Player_Texture_Lists().skins = {"human_skin.mt", "human_cloth.mt"};
    Frames(1);
    EXPECT_EQ(player->appearance_parts.size(), 1u) << "only the first frame takes them";
    player->ApplyNameLists();
    EXPECT_EQ(player->appearance_parts, (std::vector<std::string>{"head", "torso"}));
    EXPECT_EQ(player->appearance_skins,
              (std::vector<std::string>{"human_skin.mt", "human_cloth.mt"}));
}

TEST_F(Player_Frame_Test, Reaching_A_Road_Frees_What_The_Player_Took) {
    Make_Player();
    Frames(1);
    Dynamic_Entity_class* taken = Loose("Loot", Vector3D(30, 30, 0.5f));
    ASSERT_TRUE(player->AddItem(taken, true, true));
    // Set by hand after the item is added, so the test does not depend on what adding does to the
    // mark.
    taken->fields.flags |= ENTITY_TAKEN_MARK;
    Frames(2);
    EXPECT_TRUE(taken->fields.flags & ENTITY_TAKEN_MARK) << "off the road";
    World().road = true;
    Frames(1);
    EXPECT_TRUE(player->on_road);
    EXPECT_FALSE(taken->fields.flags & ENTITY_TAKEN_MARK);
    // Only the frame the road is reached: a mark given on the road stays.
    taken->fields.flags |= ENTITY_TAKEN_MARK;
    Frames(2);
    EXPECT_TRUE(taken->fields.flags & ENTITY_TAKEN_MARK);
    // The player has to leave the road here, or the part with the car below would not count as
    // reaching it again.
    World().road = false;
    Frames(1);
    EXPECT_FALSE(player->on_road);
    // In a car the car and what its parts hold are freed too.
    auto* car = Loose("Car", Vector3D(-30, -30, 0.5f));
    Dynamic_Entity_class* in_trunk = Loose("Spare", Vector3D(-30, 30, 0.5f));
    CInventory* trunk = Make_Part_Inventory(*car, 0);
    ASSERT_NE(trunk, nullptr);
    ASSERT_TRUE(trunk->Add(in_trunk, true));
    car->fields.flags |= ENTITY_TAKEN_MARK;
    in_trunk->fields.flags |= ENTITY_TAKEN_MARK;
    player->car = car;
    player->state |= HUMAN_IN_CAR;
    World().road = true;
    // Called directly instead of through Frames, so the car and the state bit set by hand meet
    // just this step. The loot was marked again above, so this also shows that carried goods are
    // freed along with the car.
    player->UpdateOnRoad();
    EXPECT_FALSE(car->fields.flags & ENTITY_TAKEN_MARK);
    EXPECT_FALSE(in_trunk->fields.flags & ENTITY_TAKEN_MARK);
    EXPECT_FALSE(taken->fields.flags & ENTITY_TAKEN_MARK);
    // The link to the car was made by hand, so it is undone by hand before TearDown deletes the
    // player.
    player->state &= ~HUMAN_IN_CAR;
    player->car = nullptr;
}

TEST_F(Player_Frame_Test, A_New_District_Plays_Its_Ambient_Sound_Or_Asks_For_Its_Track) {
    World() = {7, 2, "wind.wav", false};
    Make_Player();
    Frames(3);
    // Three frames in the same square give one play: the change of square starts the sound, not
    // the frame. The ASSERT also guarantees that the index found next is valid for flags_of.
    ASSERT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "wind.wav"), 1);
    const size_t at = size_t(std::find(sounds.played.begin(), sounds.played.end(), "wind.wav") -
                             sounds.played.begin());
    EXPECT_EQ(sounds.flags_of[at], PLAYER_AMBIENT_VOICE_FLAGS);
    // Another square without a sound: the ambience stops.
    World() = {8, -1, "", false};
    Frames(2);
    EXPECT_EQ(sounds.released, 1);
    World() = {9, 0, "birds.wav", false};
    Frames(1);
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "birds.wav"), 1);
    // With the CD's music a district asks for its track (its sound number + 1).
    Settings().CDBackgroundMusic = 1;
    // Drops the calm track asked for in the first frames, so the whole list can be compared: sound
    // 4 gives track 5, once in two frames.
    listener->tracks.clear();
    World() = {10, 4, "rain.wav", false};
    Frames(2);
    EXPECT_EQ(listener->tracks, std::vector<int32_t>{5});
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "rain.wav"), 0);
    // Without a sound device nothing is played nor asked.
    Set_Action_Sound_Device(nullptr);
    listener->tracks.clear();
    // A new square with the CD music still on, so the missing request can be put down to the
    // missing device.
    World() = {11, 3, "sea.wav", false};
    Frames(2);
    EXPECT_TRUE(listener->tracks.empty());
    Set_Action_Sound_Device(&sounds);
}

TEST_F(Player_Frame_Test, The_Calm_Track_Comes_Once_At_The_Start_And_Ten_Seconds_After_A_Shot) {
    Make_Player();
    Frames(5);
    EXPECT_EQ(std::count(listener->tracks.begin(), listener->tracks.end(), PLAYER_CALM_TRACK), 1);
    player->time_since_shot = 0; // a shot
    // With a delay of ten seconds this is about 295 frames, some 9.8 s, and the ten frames after
    // it pass the mark. The margins absorb the cut by int() and the rounding of summed steps.
    Frames(int(PLAYER_CALM_TRACK_DELAY / DT) - 5);
    EXPECT_EQ(std::count(listener->tracks.begin(), listener->tracks.end(), PLAYER_CALM_TRACK), 1);
    Frames(10);
    EXPECT_EQ(std::count(listener->tracks.begin(), listener->tracks.end(), PLAYER_CALM_TRACK), 2);
}

// Five items lie around the player, and those not taken each break one condition: distance, rest
// or having no parent.
TEST_F(Player_Frame_Test, Loose_Items_Within_Reach_Are_Picked_Up) {
    Settings().HandTakeRadius = 2.0f;
    Make_Player(Vector3D(0, 0, 0.85f));
    Frames(1);
    struct Case {
        const char* what;
        Vector3D at;
        bool taken;
    } cases[] = {
        {"at the feet", {1.0f, 0.5f, 0.5f}, true},
        {"just within the box", {1.9f, -1.9f, 0.5f}, true},
        {"beyond it", {2.5f, 0, 0.5f}, false},
    };
    std::vector<Dynamic_Entity_class*> items;
    for (const Case& c : cases)
        items.push_back(Loose(c.what, c.at));
    Dynamic_Entity_class* rolling = Loose("rolling", Vector3D(-1, 0, 0.5f));
    rolling->Velocity() = Vector3D(0.5f, 0, 0);
    Dynamic_Entity_class* held = Loose("held", Vector3D(0, -1, 0.5f));
    Model_Entity_class* holder =
        new Model_Entity_class("box.tkm", "holder", area, 0, nullptr, nullptr, nullptr, 10, 0);
    held->AttachTo(holder, 0, true);
    // Set after attaching, so the numbers put it within reach and the parent is what keeps it from
    // being taken.
    held->fields.position = Vector3D(0, -1, 0.5f);
    kernel->Add_To_Disappear_List(items[0], 1.0f, 25.0f);
    Frames(2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Carries(items[i]), cases[i].taken) << cases[i].what;
    EXPECT_FALSE(Carries(rolling)) << "a moving item";
    EXPECT_FALSE(Carries(held)) << "an item on a parent";
    const auto& disappear = kernel->Disappear_List();
    for (int i = 0; i < disappear.Count(); ++i)
        EXPECT_NE(disappear[i]->entity, items[0]) << "off the disappear list";
    EXPECT_TRUE(std::find(std::begin(player->pickup_ring), std::end(player->pickup_ring),
                          items[0]) != std::end(player->pickup_ring))
        << "shown in the pick-up strip";
    EXPECT_EQ(player->pickup_next, 2) << "the two taken, not what the player carried already";

    // The item that follows lies 0.5 away on each axis, well inside the former reach of 2, so the
    // zero radius is what leaves it lying.
    Settings().HandTakeRadius = 0;
    Dynamic_Entity_class* later = Loose("later", Vector3D(0.5f, 0.5f, 0.5f));
    Frames(2);
    EXPECT_FALSE(Carries(later)) << "no reach, no pick-up";
}

TEST_F(Player_Frame_Test, What_The_Player_Keeps_Looking_At_Is_Used_Once) {
    Settings().HandTakeRadius = 0;
    Settings().AutoUseTime = 1.0f;
    Settings().AutoUseDistance = 2.0f;
    Make_Player(Vector3D(0, 0, 0.85f));
    // Straight ahead of the eye (1.6 high), 1.5 away.
    auto* thing = new Usable_Box(area, Vector3D(1.5f + 0.5f, 0, 1.6f));
    Frames(1);
    // With the frame before, this makes at most 29 frames of looking, just under AutoUseTime; the
    // next four carry it past a second.
    Frames(int(1.0f / DT) - 2);
    EXPECT_TRUE(listener->used.empty()) << "not yet a second";
    Frames(4);
    EXPECT_EQ(listener->used, std::vector<uint32_t>{thing->Id()});
    // Two more seconds of the same look, twice AutoUseTime, would show a timer that starts over by
    // itself.
    Frames(60);
    EXPECT_EQ(listener->used.size(), 1u) << "once";
    // Looking away and back starts it again; too far, nothing.
    player->fields.orientation = Matrix3D::Rotation_Z(3.14159f);
    Frames(2);
    player->fields.orientation = Matrix3D::Identity();
    Frames(int(1.0f / DT) + 3);
    EXPECT_EQ(listener->used.size(), 2u);
    // The near side of the box is 1.5 away, inside the former 2 but outside 1. The same turn away
    // and back is repeated, so the distance is the one thing that differs from the use before.
    Settings().AutoUseDistance = 1.0f;
    player->fields.orientation = Matrix3D::Rotation_Z(3.14159f);
    Frames(2);
    player->fields.orientation = Matrix3D::Identity();
    Frames(int(1.0f / DT) + 3);
    EXPECT_EQ(listener->used.size(), 2u) << "beyond AutoUseDistance";
}

TEST_F(Player_Frame_Test, The_Ai_World_Tells_The_Square_And_The_Road_Under_The_Player) {
    std::string error;
    ASSERT_TRUE(writers::Write_Demo_Ai_Universe(root.Path(), error)) << error;
    // The demo's AI world, with its roads on the district's streets (the avenue: y -24..-8).
    GameSettings& s = Settings();
    const String_class kept_file = s.AIWorldFile;
    s.AIWorldFile.Assign_Text(writers::DEMO_AI_UNIVERSE_FILE);
    Create_AI_Universe();
    ASSERT_NE(Main_AI_World, nullptr);
    // The demo's avenue square (x -20..0, y -30..-10) gets an ambient sound here.
    AI_Universe->district_sounds = {"avenue.wav"};
    // The number is an index into district_sounds, so 0 must come back below as "avenue.wav".
    Main_AI_World->GetSquareAt(-10, -20)->ambient_sound = 0;

    // Both points have y = -20, but x = -30 lies outside the avenue square's -20..0, so the second
    // falls in a neighbour without a sound.
    const Vector3D on_avenue(-10, -20, 0.85f), beside(-30, -20, 0.85f);
    // Stands in the fixture's world, not in the room's area that Make_Player uses, so the test
    // deletes it itself.
    auto* street = new CHand("human.tkm", PLAYER_NAME, world.get(), 0, &on_avenue, nullptr, nullptr,
                             10, 0, true);
    uint64_t square = 0, other = 0;
    // Starts at a value that is neither a sound number nor -1, so the 0 expected below must have
    // been written by the call.
    int32_t sound = -9;
    std::string name;
    ASSERT_TRUE(Player_Population_Square(*street, square, sound, name));
    EXPECT_NE(square, 0u);
    EXPECT_EQ(sound, 0);
    EXPECT_EQ(name, "avenue.wav");
    EXPECT_TRUE(Player_On_Road(*street));
    street->fields.position = beside;
    ASSERT_TRUE(Player_Population_Square(*street, other, sound, name));
    EXPECT_NE(other, square);
    EXPECT_EQ(sound, -1);
    // The name still held "avenue.wav" from the call before, so the function has to clear it for a
    // square without a sound.
    EXPECT_EQ(name, "");
    street->fields.position = Vector3D(-10, 20, 0.85f);
    EXPECT_FALSE(Player_On_Road(*street)) << "a square of the world without a road";
    street->fields.position = Vector3D(500, 500, 0.85f);
    EXPECT_FALSE(Player_Population_Square(*street, other, sound, name)) << "off the AI world";
    EXPECT_FALSE(Player_On_Road(*street));
    delete street;
    // A location without an AI world of its own (the room) has neither.
    Make_Player(on_avenue);
    // The same coordinates that had a square and a road above: the location the player stands in
    // decides, not the position alone.
    EXPECT_FALSE(Player_Population_Square(*player, other, sound, name));
    EXPECT_FALSE(Player_On_Road(*player));
    // TearDown does not keep this setting, so the test restores it.
    s.AIWorldFile = kept_file;
}
