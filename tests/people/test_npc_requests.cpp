// The action request queue of the human body: which requests are queued, on which channel,
// dropped or run at once (a table of cases over owned and not owned bodies, replayed or not);
// the walk that runs one request per free channel (a gesture waits behind a weapon animation, a
// movement does not; a stance request ends the walk; the wait request freezes the queue for its
// seconds); cancelling by type; and messages 81 and 75, which only the owner's word may carry.
#include "people_fixture.h"

#include "kernel/message.h"

#include <cstring>

using namespace peoplefix;

namespace {

HumanActionRequest Request(uint32_t type, float value = 0) {
    HumanActionRequest r;
    r.type = type;
    r.value = value;
    return r;
}

std::string Queue_Text(const CHuman& h) {
    std::string s;
    for (const HumanActionRequest& r : h.Requests())
        s += test::Format("%s%u/%u", s.empty() ? "" : " ", r.type, r.channel);
    return s;
}

} // namespace

class Npc_Requests : public People_Test {};

TEST_F(Npc_Requests, Requests_Are_Queued_Dropped_Or_Run_By_Type) {
    struct Case {
        const char* what;
        std::vector<uint32_t> queued_before; // requests asked first
        uint32_t type;
        bool owned;
        bool replayed;
        bool dead;
        const char* queue; // type/channel after the request
    } cases[] = {
        {"stop on the stance channel", {}, 1, true, false, false, "1/4"},
        {"run on the movement channel", {}, 2, true, false, false, "2/2"},
        {"run after a movement is dropped", {3}, 2, true, false, false, "3/2"},
        {"go after a movement is queued", {2}, 3, true, false, false, "2/2 3/2"},
        {"run after a gesture is queued", {6}, 2, true, false, false, "6/1 2/2"},
        {"a copy drops a movement of its own", {}, 3, false, false, false, ""},
        {"a copy queues a replayed movement", {}, 3, false, true, false, "3/2"},
        {"a copy queues other requests", {}, 6, false, false, false, "6/1"},
        {"the dead take nothing", {}, 6, true, false, true, ""},
        {"type 0 empties the queue", {6, 15}, 0, true, false, false, ""},
        {"aim requests run at once", {}, 21, true, false, false, ""},
        {"head requests run at once", {}, 26, true, false, false, ""},
        {"12 and 13 are queued", {12}, 13, true, false, false, "12/1 13/3"},
        {"the wait is a stance", {}, 32, true, false, false, "32/4"},
        {"raising nothing is dropped", {}, 34, true, false, false, ""},
        {"an unknown type is dropped", {}, 40, true, false, false, ""},
        {"the car request is a gesture", {}, 33, true, false, false, "33/1"},
        {"lowering is a stance", {}, 35, true, false, false, "35/4"},
    };
    for (const Case& c : cases) {
        CHuman* h = Human(c.what);
        for (uint32_t t : c.queued_before)
            h->RequestAction(Request(t));
        if (!c.owned)
            h->fields.flags &= ~ENTITY_OWNED_HERE;
        if (c.dead)
            h->state |= HUMAN_DEAD;
        HumanActionRequest r = Request(c.type);
        r.replayed = c.replayed;
        h->RequestAction(r);
        EXPECT_EQ(Queue_Text(*h), c.queue) << c.what;
    }
}

TEST_F(Npc_Requests, Raising_Waits_For_A_Weapon_Out_Of_The_Hand) {
    CHuman* h = Human();
    Test_Weapon* w = Give_Weapon(*h);
    h->weapon = w; // known, not yet in the hand
    HumanActionRequest r = Request(34);
    r.byte = 1;
    h->RequestAction(r);
    EXPECT_EQ(Queue_Text(*h), "34/3");
    h->CancelRequests();
    w->AttachTo(h, 0, true); // in the hand: nothing to raise
    h->RequestAction(r);
    EXPECT_EQ(Queue_Text(*h), "");
}

TEST_F(Npc_Requests, One_Request_Per_Free_Channel_Each_Frame) {
    CHuman* h = Human();
    Give_Weapon(*h);
    h->DrawWeapon(writers::HUMAN_FIXTURE_WEAPON);
    ASSERT_NE(h->weapon_action, nullptr);
    // A gesture waits behind the weapon animation; the movement goes; the second movement
    // waits for the next frame.
    h->RequestAction(Request(8));
    h->RequestAction(Request(3));
    h->RequestAction(Request(3));
    h->ProcessActionQueue();
    EXPECT_EQ(Queue_Text(*h), "8/1 3/2");
    EXPECT_TRUE(h->state & HUMAN_MOVING);
    h->ProcessActionQueue();
    EXPECT_EQ(Queue_Text(*h), "8/1");
    Frames(*h, 20); // the draw ends, the gesture runs
    EXPECT_EQ(Queue_Text(*h), "");

    // A stance request ends the walk: what follows waits for the next call.
    CHuman* g = Human("Second");
    g->RequestAction(Request(32, 0));
    g->RequestAction(Request(6));
    g->ProcessActionQueue();
    EXPECT_EQ(Queue_Text(*g), "6/1");
    g->ProcessActionQueue();
    EXPECT_EQ(Queue_Text(*g), "");
}

TEST_F(Npc_Requests, The_Wait_Request_Freezes_The_Queue_For_Its_Seconds) {
    CHuman* h = Human();
    h->RequestAction(Request(32, 2.0f));
    h->RequestAction(Request(11));
    int frames = 0;
    while (!h->Requests().empty() && frames < 200) {
        h->Execute(0.25f);
        ++frames;
    }
    // The wait runs in the first frame; 2 s of frames later the talk runs.
    EXPECT_EQ(frames, 9);
}

TEST_F(Npc_Requests, Nothing_Runs_In_A_Car_Or_Dead) {
    for (uint32_t bit : {HUMAN_IN_CAR, HUMAN_DEAD}) {
        CHuman* h = Human(test::Format("state %x", bit).c_str());
        h->RequestAction(Request(6));
        h->state |= bit;
        h->ProcessActionQueue();
        EXPECT_EQ(Queue_Text(*h), "6/1");
    }
}

TEST_F(Npc_Requests, Cancelling_Removes_Only_That_Type) {
    CHuman* h = Human();
    for (uint32_t t : {17u, 6u, 18u, 17u, 3u})
        h->RequestAction(Request(t));
    h->CancelRequests(17);
    EXPECT_EQ(Queue_Text(*h), "6/1 18/3 3/2");
}

TEST_F(Npc_Requests, Messages_From_Anyone_But_The_Owner_Change_Nothing) {
    CHuman* h = Human();
    h->fields.flags &= ~ENTITY_OWNED_HERE;
    uint8_t buffer[64];
    const Message_Arg request[] = {Message_Arg(uint8_t(81)), Message_Arg(uint32_t(3)),
                                   Message_Arg()};
    ASSERT_GT(Pack_Message_Into(buffer, sizeof buffer, "bd", request, 2), 0u);
    // A local message names no delivering player: not the owner's word.
    EXPECT_FALSE(h->Message(0xC0000002u, h->Id(), h->Id(), buffer));
    EXPECT_EQ(Queue_Text(*h), "");
    const Message_Arg armour[] = {Message_Arg(uint8_t(75)), Message_Arg(uint32_t(h->Id())),
                                  Message_Arg(uint16_t(0)), Message_Arg()};
    ASSERT_GT(Pack_Message_Into(buffer, sizeof buffer, "bdw", armour, 3), 0u);
    EXPECT_FALSE(h->Message(0xC0000002u, h->Id(), h->Id(), buffer));
    EXPECT_EQ(h->armour, nullptr);
}
