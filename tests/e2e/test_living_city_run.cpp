// End to end: the living city around the player on the demo folder. Standing at the avenue's
// district square the life zone fills it with people and cars of its district's table; after
// the player has walked 100 m away (a step a frame) the square has left the zone and been
// emptied, so the people and cars about differ; the log has no error (the model labels painted
// all the way). And the actors of the
// demo streets' actors file stand at their posts. And a walker of the district square who dies
// while the square lies on the zone's border is replaced there. And a cop the player kills
// files a call; a period later a police car with a driver and a passenger comes from the ring,
// and at the place its passenger gets out. And the activity zone puts a walker far from the
// camera to sleep and wakes it once the player stands by it. And the house, given a default
// square, gets the people of its district when the storage loads its location.
#include "Main/main_window.h"
#include "run_steps.h"

#include "ai/ai_universe.h"
#include "ai/ai_world.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "living/activity_zone.h"
#include "living/life_zone_game.h"
#include "living/population.h"
#include "living/reinforcements.h"
#include "mission/people_table.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/world_space.h"
#include "support/test_support.h"
#include "vehicles/car_entity.h"
#include "world/geometry_storage.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_ai_world.h"
#include "writers/demo_district.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 320, HEIGHT = 240;
constexpr int FRAME_LIMIT = 2000;
constexpr float WALK = 100.0f, STEP = 1.0f, NEAR = 40.0f;

struct Living_Result {
    int people[2] = {-1, -1}, cars[2] = {-1, -1};
    int registered[2] = {-1, -1};
    bool walked = false;
    int frames = 0;
};
Living_Result Result;

// The NPCs and cars within NEAR of the point; the people registered in level-0 squares.
void Count(const Vector3D& at, int& people, int& cars, int& registered) {
    people = cars = registered = 0;
    for (HumanEntity* npc : test::Objects_Named_Ending<HumanEntity>(""))
        people += std::hypot(npc->fields.position.x - at.x, npc->fields.position.y - at.y) < NEAR;
    for (CarEntity* car : test::Objects_Named_Ending<CarEntity>(""))
        cars += std::hypot(car->fields.position.x - at.x, car->fields.position.y - at.y) < NEAR;
    if (Main_AI_World && !Main_AI_World->levels.empty())
        for (const DSquare& s : Main_AI_World->levels[0].squares)
            registered += int(s.humans.size() + s.cars.size());
}

// Stands the player at the point.
void Put(CHand& player, const Vector3D& at) {
    player.fields.position = at;
    static_cast<Space_Entity_class&>(player).Set_Position(at, player.Sphere().radius, nullptr);
}

// The middle of the demo's square (column, row) at height z (the demo's squares: 20 from
// (-120, -190)).
Vector3D Square_Centre(float column, float row, float z) {
    return Vector3D(-120.0f + (column + 0.5f) * 20.0f, -190.0f + (row + 0.5f) * 20.0f, z);
}
Vector3D District_Centre(float z) {
    return Square_Centre(float(writers::DEMO_AI_DISTRICT_COLUMN),
                         float(writers::DEMO_AI_DISTRICT_ROW), z);
}

// The demo played with the script; false when the script did not finish (a failure noted, as is
// an error in the log).
template <class Script>
bool Play_Demo(const bool& done, const int& frames, const std::string& settings = "") {
    test::Demo_Run run("FPSLimit = 0\n" + settings);
    if (::testing::Test::HasFatalFailure())
        return false;
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<Script>);
    EXPECT_TRUE(done) << "frames: " << frames << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    return done;
}

class Living_Script : public ExecuteObject {
  public:
    Living_Script() : ExecuteObject(50, "living script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Result.frames, FRAME_LIMIT))
            return;
        CHand* player = CHand::Local();
        if (!player || !Main_AI_World)
            return;
        ++frame;
        if (frame == 2) {
            // Into the middle of the district square.
            start = District_Centre(player->fields.position.z);
            Put(*player, start);
        } else if (frame == 60) {
            Count(player->fields.position, Result.people[0], Result.cars[0], Result.registered[0]);
        } else if (frame > 60 && walked < WALK) {
            walked += STEP;
            Put(*player, start + Vector3D(walked, 0, 0));
        } else if (walked >= WALK && ++after == 30) {
            Count(start, Result.people[1], Result.cars[1], Result.registered[1]);
            Result.walked = true;
            Quit_Requested = true;
        }
    }

  private:
    Vector3D start;
    float walked = 0;
    int frame = 0, after = 0;
};

TEST(LivingCityRun, WalkingAwayFromTheDistrictChangesWhoIsAbout) {
    Result = Living_Result();
    // With the labels on: the labels of the people and cars about are painted on the way.
    if (!Play_Demo<Living_Script>(Result.walked, Result.frames, "DrawModelLabels = 1\n"))
        return;
    EXPECT_GT(Result.registered[0], 0);
    EXPECT_GT(Result.people[0] + Result.cars[0], 0);
    EXPECT_NE(Result.people[0] + Result.cars[0], Result.people[1] + Result.cars[1]);
    EXPECT_LT(Result.registered[1], Result.registered[0]);
}

struct Actors_Result {
    // Per demo actor: found, and its distance from its post at the two looks.
    std::vector<bool> found;
    std::vector<float> off[2];
    bool persistent = true, done = false;
    int frames = 0;
};
Actors_Result Posts;

class Actors_Script : public ExecuteObject {
  public:
    Actors_Script() : ExecuteObject(50, "actors script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Posts.frames, FRAME_LIMIT))
            return;
        // Two looks 300 frames apart.
        if (look < 2 && ++frame == 30 + 300 * look) {
            const std::vector<writers::Actor_Place_Desc> places = writers::Demo_Actor_Places();
            Posts.found.assign(places.size(), false);
            Posts.off[look].assign(places.size(), -1.0f);
            for (size_t i = 0; i < places.size(); ++i)
                for (HumanEntity* npc : test::Objects_Named_Ending<HumanEntity>(places[i].name))
                    if (std::string(npc->Name().Text()) == places[i].name) {
                        Posts.found[i] = true;
                        Posts.off[look][i] = std::hypot(npc->fields.position.x - places[i].x,
                                                        npc->fields.position.y - places[i].y);
                        Posts.persistent = Posts.persistent && (npc->fields.flags & 0x1u);
                    }
            if (++look == 2) {
                Posts.done = true;
                Quit_Requested = true;
            }
        }
    }

  private:
    int frame = 0, look = 0;
};

TEST(LivingCityRun, TheDemoActorsStandAtTheirPosts) {
    Posts = Actors_Result();
    if (!Play_Demo<Actors_Script>(Posts.done, Posts.frames))
        return;
    // The shopkeeper, the employer and the car trader.
    ASSERT_EQ(Posts.found.size(), 3u);
    for (size_t i = 0; i < Posts.found.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Posts.found[i]);
        EXPECT_GE(Posts.off[0][i], 0.0f);
        EXPECT_LT(Posts.off[0][i], 1.0f);
        EXPECT_LT(Posts.off[1][i], 1.0f);
    }
    EXPECT_TRUE(Posts.persistent);
}

// The district square of the demo's main AI world (null before the world is there).
DSquare* District_Square() {
    if (!Main_AI_World || Main_AI_World->levels.empty())
        return nullptr;
    return Main_AI_World->GetSquareByIndex(0, writers::DEMO_AI_DISTRICT_COLUMN +
                                                  writers::DEMO_AI_DISTRICT_ROW *
                                                      Main_AI_World->levels[0].columns);
}

// Stands the player in the square east of the district's: the district square is on the ring.
void Put_East_Of_District(CHand& player) {
    Put(player, Square_Centre(float(writers::DEMO_AI_DISTRICT_COLUMN + 1),
                              float(writers::DEMO_AI_DISTRICT_ROW), player.fields.position.z));
}

// The start of a frame of a script that works on the district square from its border: the frame
// is counted in `frames` (the run given up past FRAME_LIMIT) and, once the player and the square
// are there, in `frame`; at that count's second frame the player stands east of the square. The
// square, or null on a frame the script skips.
DSquare* Border_Frame(int& frames, int& frame) {
    if (!test::Script_Frame(frames, FRAME_LIMIT))
        return nullptr;
    CHand* player = CHand::Local();
    DSquare* s = District_Square();
    if (!player || !s)
        return nullptr;
    if (++frame == 2)
        Put_East_Of_District(*player);
    return s;
}

// The first of the people (kernel ids) who walks alive on foot, or null.
HumanEntity* Walker_On_Foot(Base_server& kernel, const std::vector<uint32_t>& ids) {
    for (uint32_t id : ids)
        if (auto* npc = dynamic_cast<HumanEntity*>(kernel.Find_Execute_By_ID(id)))
            if (!(npc->state & (HUMAN_IN_CAR | HUMAN_PASSENGER | HUMAN_DEAD)))
                return npc;
    return nullptr;
}

struct Replacement_Result {
    size_t before = 0, after = 0;
    bool killed = false, new_one = false, done = false;
    int frames = 0;
};
Replacement_Result Replaced;

class Replacement_Script : public ExecuteObject {
  public:
    Replacement_Script() : ExecuteObject(50, "replacement script") {}
    void Execute(float) override {
        DSquare* s = Border_Frame(Replaced.frames, frame);
        if (!s)
            return;
        if (frame >= 60 && !killed_at) {
            // The first frame from the 60th on with a walker on foot in the square.
            ids = s->humans;
            HumanEntity* npc = Walker_On_Foot(*Kernel(), ids);
            if (!npc) {
                if (frame > 600) {
                    Replaced.done = true;
                    Quit_Requested = true;
                }
                return;
            }
            killed_at = frame;
            Replaced.before = ids.size();
            npc->OnDamageThreshold2(0, nullptr, nullptr, nullptr, nullptr, false, 0);
            Replaced.killed = (npc->state & HUMAN_DEAD) != 0;
        } else if (killed_at && frame == killed_at + 10) {
            Replaced.after = s->humans.size();
            for (uint32_t id : s->humans)
                Replaced.new_one =
                    Replaced.new_one || std::find(ids.begin(), ids.end(), id) == ids.end();
            Replaced.done = true;
            Quit_Requested = true;
        }
    }

  private:
    std::vector<uint32_t> ids;
    int frame = 0, killed_at = 0;
};

TEST(LivingCityRun, AWalkerWhoDiesOnTheBorderIsReplacedThere) {
    Replaced = Replacement_Result();
    if (!Play_Demo<Replacement_Script>(Replaced.done, Replaced.frames))
        return;
    ASSERT_GT(Replaced.before, 0u);
    ASSERT_TRUE(Replaced.killed);
    EXPECT_TRUE(Replaced.new_one);
    EXPECT_GT(Replaced.after, Replaced.before - 1);
}

struct Reinforcement_Result {
    bool killed = false, called = false, car = false, driver = false, arrived = false;
    bool got_out = false, done = false;
    int passengers = 0;
    int frames = 0;
};
Reinforcement_Result Called;

class Reinforcement_Script : public ExecuteObject {
  public:
    Reinforcement_Script() : ExecuteObject(50, "reinforcement script") {}
    void Execute(float) override {
        DSquare* s = Border_Frame(Called.frames, frame);
        if (!s)
            return;
        if (frame >= 60 && !killed_at) {
            // A walker of the square made a cop, and killed by the player: the first frame
            // from the 60th on with one on foot there (the people walk in and out of the
            // square, and a loaded machine's long frames take them farther).
            HumanEntity* npc = Walker_On_Foot(*Kernel(), s->humans);
            if (!npc) {
                if (frame > 600)
                    Finish();
                return;
            }
            killed_at = frame;
            npc->characteristics.type = HUMAN_COP;
            npc->OnDamageThreshold2(0, nullptr, CHand::Local(), nullptr, nullptr, false, 0);
            Called.killed = (npc->state & HUMAN_DEAD) != 0;
            const std::vector<ReinforcementCall>* calls = Reinforcement_Calls(*Main_AI_World, 0);
            Called.called = calls && calls->size() == 1 && calls->front().kind == HUMAN_COP;
            if (Called.called)
                place = Vector3D(calls->front().x, calls->front().y, 0);
        } else if (killed_at && !car_id) {
            for (CarEntity* car : test::Objects_Named_Ending<CarEntity>(""))
                if (car->state & CAR_REINFORCEMENT) {
                    car_id = car->Id();
                    Called.car = true;
                    Called.driver = car->Seated_Driver() != nullptr;
                    Called.passengers =
                        int(car->pending_passengers.size() + car->seated_passengers.size());
                    // Brought to the place at once: the drive itself is the car AI's.
                    Vector3D at = place;
                    at.z = car->fields.position.z;
                    car->SetTransform(&at, nullptr);
                }
            if (frame > killed_at + 1800)
                Finish();
        } else if (car_id && ++after == 30) {
            auto* car = dynamic_cast<CarEntity*>(Kernel()->Find_Execute_By_ID(car_id));
            Called.arrived = car && !car->Has_Passengers();
            for (HumanEntity* npc : test::Objects_Named_Ending<HumanEntity>(""))
                if (std::string(npc->Name().Text()).find("reinforcement to late") !=
                        std::string::npos &&
                    !(npc->state & (HUMAN_IN_CAR | HUMAN_PASSENGER)))
                    Called.got_out = true;
            Finish();
        }
    }

  private:
    void Finish() {
        Called.done = true;
        Quit_Requested = true;
    }
    Vector3D place;
    uint32_t car_id = 0;
    int frame = 0, after = 0, killed_at = 0;
};

TEST(LivingCityRun, ACopKilledByThePlayerBringsAPoliceCarWhosePassengerGetsOut) {
    Called = Reinforcement_Result();
    if (!Play_Demo<Reinforcement_Script>(
            Called.done, Called.frames,
            "ReinforcementPeriod = 1\nReinforcementStrengthFactor = 10\nDrawPassengers = 1\n"))
        return;
    ASSERT_TRUE(Called.killed);
    EXPECT_TRUE(Called.called);
    ASSERT_TRUE(Called.car);
    EXPECT_TRUE(Called.driver);
    EXPECT_EQ(Called.passengers, 1);
    EXPECT_TRUE(Called.arrived);
    EXPECT_TRUE(Called.got_out);
}

struct Activity_Result {
    bool placed = false, far_asleep = false, near_awake = false, woken = false, done = false;
    int frames = 0;
};
Activity_Result Activity;

// The activity zone: with the scene's view distance at 400, a walker made 170 .. 300 units from
// the player is put to sleep and one made by the player stays awake; once the player stands by
// the sleeper it is woken.
class Activity_Script : public ExecuteObject {
  public:
    Activity_Script() : ExecuteObject(50, "activity script") {}
    void Execute(float) override {
        if (!test::Script_Frame(Activity.frames, FRAME_LIMIT))
            return;
        CHand* player = CHand::Local();
        if (!player || !Main_AI_World || Main_AI_World->levels.empty())
            return;
        ++frame;
        if (frame == 2) {
            start = District_Centre(player->fields.position.z);
            Put(*player, start);
        } else if (frame == 10) {
            far_id = Place_At(170, 300);
            near_id = Place_At(0, 40);
            Activity.placed = far_id && near_id;
        } else if (frame == 40) {
            ExecuteObject* far = Kernel()->Find_Execute_By_ID(far_id);
            ExecuteObject* near = Kernel()->Find_Execute_By_ID(near_id);
            Activity.far_asleep =
                far && (far->Flags() & EXEC_SLEEPING) && Activity_Zone_Slept(*far);
            Activity.near_awake = near && !(near->Flags() & EXEC_SLEEPING);
            if (auto* sleeper = dynamic_cast<HumanEntity*>(far))
                Put(*player, sleeper->fields.position + Vector3D(3, 0, 0));
        } else if (frame == 70) {
            ExecuteObject* far = Kernel()->Find_Execute_By_ID(far_id);
            Activity.woken = far && !(far->Flags() & EXEC_SLEEPING);
            Activity.done = true;
            Quit_Requested = true;
        }
    }

  private:
    // A stroller of the table placed in the first square of level 0 whose centre lies between the
    // distances from the start; its kernel id, 0 when none could be placed.
    uint32_t Place_At(float from, float to) {
        const CHumanCharacteristics* stroller = People_Table().FindTemplate("Avenue stroller");
        if (!stroller)
            return 0;
        CHumanCharacteristics walker = *stroller;
        walker.model_file = "civilian.tkm";
        const CHumanCharacteristics* person = &walker;
        AIWorldSmall& world = *Main_AI_World;
        const LocationLevel& level = world.levels[0];
        for (int32_t i = 0; i < int32_t(level.squares.size()); ++i) {
            const Vector3D c =
                Square_Centre(float(i % level.columns), float(i / level.columns), start.z);
            const float d = std::hypot(c.x - start.x, c.y - start.y);
            if (d < from || d > to)
                continue;
            const size_t before = level.squares[size_t(i)].humans.size();
            if (Place_Walker(world, i, *person, person->type, 0) &&
                level.squares[size_t(i)].humans.size() > before)
                return level.squares[size_t(i)].humans.back();
        }
        return 0;
    }
    Vector3D start;
    uint32_t far_id = 0, near_id = 0;
    int frame = 0;
};

TEST(LivingCityRun, TheActivityZoneSleepsPeopleFarFromTheCameraAndWakesThemNear) {
    Activity = Activity_Result();
    if (!Play_Demo<Activity_Script>(Activity.done, Activity.frames,
                                    "FarPlane = 400\nUseHumans = 0\n"))
        return;
    ASSERT_TRUE(Activity.placed);
    EXPECT_TRUE(Activity.far_asleep);
    EXPECT_TRUE(Activity.near_awake);
    EXPECT_TRUE(Activity.woken);
}

constexpr uint32_t HOUSE_LOCATION = 1;

struct House_Result {
    bool loaded = false, populated = false, done = false;
    // The people the house's population made; those in the house's space, and those who have
    // walked out of its door into the city (standing by the door in the city's frame).
    int listed = 0, inside = 0, walked_out = 0, from_table = 0;
    std::string elsewhere; // the others: where they stand
    // What the last frame saw: 1 the house's space, 2 its AI world, 4 the world populated, 8
    // people made for it, 16 the population on, 32 the world's default square.
    int seen = 0;
    int frames = 0;
};
House_Result House;

// The house's location loaded by the storage (as the player's approach loads it): its AI world
// is populated from its default square's district, the people stand in the house's space or,
// having walked out through its door, in the city before the door.
class House_Script : public ExecuteObject {
  public:
    House_Script() : ExecuteObject(50, "house script") {}
    void Execute(float) override {
        if (!test::Script_Frame(House.frames, FRAME_LIMIT))
            return;
        World_Geometry_Storage* storage = global_geometry_storage;
        if (!CHand::Local() || !storage || !AI_Universe)
            return;
        ++frame;
        if (frame < 30)
            return;
        // Loaded at the first ask, then kept in use.
        Space_class* house = storage->Get_Location_Space(
            HOUSE_LOCATION, STORAGE_LOAD | STORAGE_URGENT | STORAGE_STAMP_USED);
        // The storage loads on its own thread and may take a while on a busy machine: wait for
        // the populated world (up to a minute, however fast the frames run), then let its people
        // take a few frames in their space.
        AIWorldSmall* world = GetAIWorldById(int32_t(HOUSE_LOCATION));
        const bool ready = house && world && (world->world_type & AI_WORLD_POPULATED);
        House.seen = (house ? 1 : 0) | (world ? 2 : 0) | (ready ? 4 : 0) |
                     (world && Location_Population_Count(*world) > 0 ? 8 : 0) |
                     (Population_On() ? 16 : 0) | (world && world->default_square ? 32 : 0);
        if (frame == 30)
            asked = std::chrono::steady_clock::now();
        if (!ready && std::chrono::steady_clock::now() - asked < std::chrono::seconds(60))
            return;
        if (ready && ++settled < 30)
            return;
        House.loaded = house != nullptr;
        if (world) {
            House.populated = (world->world_type & AI_WORLD_POPULATED) != 0;
            House.listed = Location_Population_Count(*world);
            for (uint32_t id : Location_Population_Ids(*world)) {
                auto* npc = dynamic_cast<HumanEntity*>(Kernel()->Find_Execute_By_ID(id));
                if (!npc)
                    continue;
                const Vector3D& at = npc->fields.position;
                Space_class* in = Space_Entity_class::Get_Space(npc);
                if (house && in == house)
                    ++House.inside;
                else if (in == static_cast<Space_class*>(storage->Root_Space()) &&
                         std::hypot(at.x - door.x, at.y - door.y) < 5)
                    ++House.walked_out;
                else
                    House.elsewhere +=
                        test::Format(" %s at %.1f %.1f", npc->Name().Text(), at.x, at.y);
                House.from_table += std::string(npc->Name().Text()).rfind("Avenue ", 0) == 0;
            }
        }
        House.done = true;
        Quit_Requested = true;
    }

  private:
    int frame = 0, settled = 0;
    std::chrono::steady_clock::time_point asked;
    // The house's street door in the city (the middle of its door line).
    const DPoint2 door = [] {
        const writers::District_Door& d = *writers::Find_District_Door("house");
        const writers::District_Building& b = *writers::Find_District_Building(d.building);
        switch (d.side) {
        case writers::SIDE_SOUTH:
            return DPoint2(d.centre, b.y0);
        case writers::SIDE_NORTH:
            return DPoint2(d.centre, b.y1);
        case writers::SIDE_WEST:
            return DPoint2(b.x0, d.centre);
        default:
            return DPoint2(b.x1, d.centre);
        }
    }();
};

TEST(LivingCityRun, TheHouseGetsThePeopleOfItsDistrictWhenItsLocationLoads) {
    House = House_Result();
    test::Demo_Run run("FPSLimit = 0\n");
    ASSERT_FALSE(HasFatalFailure());
    // The house's AI world with a default square: its district (the avenue's, by the names
    // file) gives it people.
    std::string file;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root.Path()))
        if (entry.path().filename() == "house.aiw")
            file = std::filesystem::relative(entry.path(), run.root.Path()).generic_string();
    ASSERT_FALSE(file.empty());
    std::string text = run.root.Read_File(file);
    const std::string plain = "\tWorld type 0\n";
    ASSERT_NE(text.find(plain), std::string::npos);
    text.replace(text.find(plain), plain.size(),
                 "\tWorld type 2\n Ambient Sound '-'\n Echo level 0\n");
    run.root.Write_File(file, text);
    const std::string& log = run.Play(WIDTH, HEIGHT, test::Build_Script<House_Script>);
    ASSERT_TRUE(House.done) << "frames: " << House.frames << " seen " << House.seen << "\n" << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    ASSERT_TRUE(House.loaded);
    EXPECT_TRUE(House.populated);
    EXPECT_GT(House.listed, 0);
    EXPECT_GT(House.inside, 0);
    EXPECT_EQ(House.inside + House.walked_out, House.listed) << House.elsewhere;
    EXPECT_EQ(House.from_table, House.listed);
}

} // namespace
