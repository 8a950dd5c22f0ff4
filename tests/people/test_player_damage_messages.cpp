// The messages of a remote player's owner about its death, respawn, appearance and cars,
// delivered through the network transport's receive path: each is taken only from the player
// that owns the copy, a respawn takes only an unused id of that player's own range, an
// appearance block only names that fit their slots, and a car taken over goes to the player
// whose packet it is.
#include "player_fixture.h"

#include "model/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using playerfix::HOSTILE;
using playerfix::OWNER;

// An id carries its owner's number in the top byte and an index in the 24 bits below, so
// OWNER_RANGE | 0x100 is index 0x100 of the owner's range.
constexpr uint32_t OWNER_RANGE = OWNER << 24;
constexpr uint32_t HOSTILE_RANGE = HOSTILE << 24;

// The network has to be started in SetUp, because the tests hand their messages to the receive
// path instead of calling the player directly.
class Player_Messages_Test : public playerfix::Player_Test {
  protected:
    void SetUp() override {
        Player_Test::SetUp();
        Start_Network();
    }
    // Each call makes a fresh non-local player, so the kill and death counts of one case never
    // reach the next. The owner is set by hand, as the copy is not made by a message.
    CHand& Copy() {
        CHand& copy = *Player(false, Vector3D(2, 2, 0.85f));
        copy.owner_player = OWNER;
        return copy;
    }
    // The appearance block (length word, number, count, ten part slots, ten skin slots).
    static std::vector<uint8_t> Appearance(uint32_t count, const std::vector<std::string>& parts,
                                           const std::vector<std::string>& skins) {
        // The block starts zeroed, which gives each name shorter than its slot its terminator. A
        // name as long as the slot is copied whole and has none. The skins start at 1012, which is
        // 12 plus ten slots of 100 bytes, so the literal has to follow any change of the slot
        // size.
        std::vector<uint8_t> b(MESSAGE_APPEARANCE_SIZE, 0);
        const auto put = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
        put(0, MESSAGE_APPEARANCE_SIZE);
        put(4, MESSAGE_APPEARANCE);
        // The count is written as given and not derived from the vectors, so a block can claim 11
        // names while carrying two.
        put(8, count);
        for (size_t i = 0; i < parts.size(); ++i)
            std::memcpy(&b[12 + i * MESSAGE_APPEARANCE_SLOT], parts[i].data(),
                        std::min<size_t>(parts[i].size(), MESSAGE_APPEARANCE_SLOT));
        for (size_t i = 0; i < skins.size(); ++i)
            std::memcpy(&b[1012 + i * MESSAGE_APPEARANCE_SLOT], skins[i].data(),
                        std::min<size_t>(skins[i].size(), MESSAGE_APPEARANCE_SLOT));
        return b;
    }
    // Joins the names in the order of the entries, so comparing two results reveals any retitled
    // texture. Without a model or textures the result is empty.
    static std::string Texture_Titles(CHand& p) {
        std::string s;
        if (p.Model() && p.Model()->textures)
            for (const CTextureRef* ref : p.Model()->textures->entries)
                s += std::string(ref->name.Text()) + ";";
        return s;
    }
};

TEST_F(Player_Messages_Test, ARespawnMessageTakesOnlyAnUnusedIdOfTheOwnersRange) {
    // This entity lives through the whole loop and keeps index 0x200 of the owner's range
    // occupied.
    Dynamic_Entity_class taken("box.tkm", "Taken", world.get(), 0, nullptr, nullptr, nullptr, 10,
                               0);
    Set_ID(&taken, OWNER_RANGE | 0x200, true);
    struct Case {
        const char* what;
        uint32_t from, id;
        bool replaced;
    };
    // The refused cases break one rule at a time. The foreign sender, for instance, names an
    // unused id of its own range, so only the ownership of the copy can refuse it.
    const Case cases[] = {
        {"an unused id of the owner", OWNER, OWNER_RANGE | 0x100, true},
        {"from a player that does not own the copy", HOSTILE, HOSTILE_RANGE | 0x101, false},
        {"an id of another player's range", OWNER, HOSTILE_RANGE | 0x102, false},
        {"an id in use", OWNER, OWNER_RANGE | 0x200, false},
        {"index 0", OWNER, OWNER_RANGE, false},
        {"an index past the table", OWNER, OWNER_RANGE | 0x80000, false},
        {"the id of the host's range 0", OWNER, 0x103, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHand& copy = Copy();
        // A count other than the initial 0 shows that the replacement inherits the statistics of
        // the old copy.
        copy.kill_stats->kills = 4;
        const uint32_t old_id = copy.Id();
        Receive(c.from, copy, PLAYER_MESSAGE_RESPAWNED, {Rep_Int('d', c.id)});
        EXPECT_EQ(copy.Has_Flags(EXEC_DELETED), c.replaced);
        if (!c.replaced) {
            EXPECT_EQ(kernel->Find_Execute_By_ID(old_id), &copy);
            // The id in use is left out, since a lookup of it rightly finds the entity made above.
            if (c.id != (OWNER_RANGE | 0x200))
                EXPECT_EQ(kernel->Find_Execute_By_ID(c.id), nullptr);
            continue;
        }
        CHand* next = CHand::From_Execute(kernel->Find_Execute_By_ID(c.id));
        ASSERT_NE(next, nullptr);
        // The message made this player, not the fixture's Player(), so it has to be added to the
        // fixture's list here.
        players.push_back(next);
        EXPECT_FALSE(next->Local_Player());
        EXPECT_EQ(next->owner_player, OWNER);
        EXPECT_EQ(next->kill_stats->kills, 4);
        // The old copy is only flagged as deleted at this point, so its position can still be
        // read.
        EXPECT_EQ(next->fields.position, copy.fields.position);
    }
}

TEST_F(Player_Messages_Test, AKillMessageOfTheOwnerCountsTheDeathEvenWithAnUnknownKiller) {
    struct Case {
        const char* what;
        uint32_t from;
        bool known_killer;
        int32_t deaths, killer_kills;
    };
    const Case cases[] = {
        {"killed by another player", OWNER, true, 1, 1},
        {"killed by an id that names nothing", OWNER, false, 1, 0},
        {"from a player that does not own the copy", HOSTILE, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHand& victim = Copy();
        CHand& killer = *Player(false, Vector3D(5, 5, 0.85f));
        killer.owner_player = HOSTILE;
        // Index 0x300 belongs to no object. The death must count all the same, while the killer
        // made for the case stays at 0 kills.
        const uint32_t id = c.known_killer ? killer.Id() : HOSTILE_RANGE | 0x300;
        Receive(c.from, victim, PLAYER_MESSAGE_KILLED_BY, {Rep_Int('d', id)});
        EXPECT_EQ(victim.kill_stats->deaths, c.deaths);
        EXPECT_EQ(killer.kill_stats->kills, c.killer_kills);
    }
}

TEST_F(Player_Messages_Test, AnAppearanceBlockRetitlesOnlyTheModelsOwnTexturesAndOnlyWhenSound) {
    // Exactly one slot of letters leaves no room for a terminating zero.
    const std::string unterminated(MESSAGE_APPEARANCE_SLOT, 'a');
    struct Case {
        const char* what;
        uint32_t from;
        std::vector<uint8_t> block;
        bool taken;
    };
    // The lists pair up by index: human_cloth is to become human_skin, and no_such_texture, which
    // the model lacks, would become other_skin.
    const std::vector<std::string> parts = {"human_cloth", "no_such_texture"};
    const std::vector<std::string> skins = {"human_skin", "other_skin"};
    const Case cases[] = {
        {"from a player that does not own the copy", HOSTILE, Appearance(2, parts, skins), false},
        {"more names than the slots", OWNER, Appearance(11, parts, skins), false},
        {"a name that fills its slot", OWNER, Appearance(1, {unterminated}, skins), false},
        {"a name that leaves the data folder", OWNER,
         Appearance(1, {"..\\..\\etc\\human_cloth"}, skins), false},
        {"two sound names", OWNER, Appearance(2, parts, skins), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHand& copy = Copy();
        const std::string before = Texture_Titles(copy);
        // Without this precondition the later check that human_cloth is gone could pass on a model
        // that never had it.
        ASSERT_NE(before.find("human_cloth"), std::string::npos) << before;
        Receive_Payload(c.from, copy, c.block);
        EXPECT_EQ(copy.appearance_parts.empty(), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(Texture_Titles(copy), before);
            continue;
        }
        // The names are stored as received, including the pair that matches no texture.
        EXPECT_EQ(copy.appearance_parts, parts);
        EXPECT_EQ(copy.appearance_skins, skins);
        // The cloth now wears the skin; a name the model does not have changes nothing.
        const std::string after = Texture_Titles(copy);
        EXPECT_EQ(after.find("human_cloth"), std::string::npos) << after;
        EXPECT_EQ(after.find("other_skin"), std::string::npos) << after;
    }
}

// Kept at namespace scope so that the hook lambdas can reach it without capturing anything.
struct Car_Calls {
    bool left = true;
    std::vector<std::string> calls;
} Cars;

TEST_F(Player_Messages_Test, ACarLeftByAPlayerGoesToThePlayerWhosePacketAsksForIt) {
    Player_Hooks& hooks = Player_Services();
    hooks.car_left_by_player = [](Model_Entity_class&) { return Cars.left; };
    hooks.use_car_door = [](Model_Entity_class&, CHand&, const char* door) {
        Cars.calls.push_back(std::string("open ") + door);
    };
    hooks.approach_car_door = [](CHand&, Model_Entity_class&, const char* door) {
        Cars.calls.push_back(std::string("walk ") + door);
    };
    struct Case {
        const char* what;
        uint32_t from;
        bool owned_here, left, taken;
    };
    // Each refused case differs from the accepted one in a single condition: the sender, whether
    // the car was left, or whether it is owned here.
    const Case cases[] = {
        {"a car left by a player, asked by the copy's owner", OWNER, true, true, true},
        {"asked by a player that does not own the copy", HOSTILE, true, true, false},
        {"a car that nobody left", OWNER, true, false, false},
        {"a car owned elsewhere", OWNER, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHand& copy = Copy();
        Dynamic_Entity_class car("box.tkm", "Car", world.get(), 0, nullptr, nullptr, nullptr, 10,
                                 0);
        car.fields.flags |= ENTITY_REPLICATED;
        if (c.owned_here)
            car.fields.flags |= ENTITY_OWNED_HERE;
        else
            car.fields.flags &= ~ENTITY_OWNED_HERE;
        car.owner_player = c.owned_here ? 1 : HOSTILE;
        const uint32_t owner_before = car.owner_player;
        // The log starts empty for each case, so a refused request must leave no call behind.
        Cars = Car_Calls();
        Cars.left = c.left;
        Receive(c.from, copy, PLAYER_MESSAGE_TAKE_CAR,
                {Rep_Int('d', car.Id()), Rep_Text("left_door")});
        EXPECT_EQ(car.owner_player, c.taken ? OWNER : owner_before);
        // The order counts: the door is opened first, then the player walks to it.
        const std::vector<std::string> none, door = {"open left_door", "walk left_door"};
        EXPECT_EQ(Cars.calls, c.taken ? door : none);
    }
}

} // namespace
