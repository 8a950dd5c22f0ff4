// The loopback session tests of the multiplayer world: the crate session (every network and
// entity service put back afterwards) with the multiplayer world installed over a playing field
// of one district square, and the helpers that find a player's entities and make its own.
#pragma once

#include "game/multiplayer_world.h"

#include "entity/crate_session_fixture.h"
#include "world/placed_entities.h"

#include <vector>

namespace mpfix {

// The field: one square of 32 inside grid cell (10, 10), district "Center".
inline bool One_Square(Multiplayer_Square_Grid& grid) {
    grid = {10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 16,
            10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 16, 32, 1, 1};
    return true;
}
inline const char* Center(int, int) {
    return "Center";
}

// The live entities of a player's kernel called `name`.
inline std::vector<Model_Entity_class*> Named(netfix::Player& player, const char* name) {
    std::vector<Model_Entity_class*> out;
    for (ExecuteObject* list : {player.kernel->First_Awake(), player.kernel->First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            if (Model_Entity_class* e = Model_Entity_class::From_Execute(o);
                e && o->Name() == String_class(name) && !o->Has_Flags(EXEC_DELETED))
                out.push_back(e);
    return out;
}
// The one live entity of that name, or null (none or several).
inline Model_Entity_class* The_One(netfix::Player& player, const char* name) {
    const std::vector<Model_Entity_class*> found = Named(player, name);
    return found.size() == 1 ? found[0] : nullptr;
}

class Multiplayer_Field_Test : public repfix::Crate_Session_Test {
  protected:
    void SetUp() override {
        Crate_Session_Test::SetUp();
        saved_world_hooks = Multiplayer_World_Services();
        Multiplayer_World_Services() = Multiplayer_World_Hooks{};
        Install_Multiplayer_World();
        Multiplayer_World_Services().ai_grid = One_Square;
        Multiplayer_World_Services().square_district = Center;
        Settings().MultiplayerDistricts.Clear();
        Settings().MultiplayerDistricts.Append(Str_Dup("Center"));
    }
    void TearDown() override {
        Crate_Session_Test::TearDown();
        Multiplayer_World_Services() = saved_world_hooks;
        Placement_District_Test = nullptr;
        Multiplayer_Playing_Field().Clear();
        Settings().MultiplayerDistricts.Clear();
        Settings().Host = 1;
    }
    // Hosts the session on a free port (a few ports are tried); the game starts on connecting.
    void Host(netfix::Player& host) {
        for (int attempt = 0; attempt < 5 && !host.net->Connected(); ++attempt) {
            Settings().IPPort = netfix::Loopback_Players::Free_Port();
            session.Connect(host, true);
        }
    }
    // An entity of the crate model at `at` in `player`'s world, owned there; a replicated one is
    // announced to the others.
    Model_Entity_class* Make_Owned(netfix::Player& player, const char* name, const Vector3D& at,
                                   bool replicated = true) {
        Model_Entity_class* e = nullptr;
        player.In([&] {
            e = new Model_Entity_class(crate_model->name.Text(), name, world.get(), 0, &at, nullptr,
                                       crate_model, 10, 0);
            if (replicated) {
                e->fields.flags |= ENTITY_REPLICATED;
                e->SendCreate();
            }
        });
        return e;
    }

    Multiplayer_World_Hooks saved_world_hooks;
};

} // namespace mpfix
