// A network game of two processes over loopback: this test hosts, and starts this executable
// again to run the joining player (its own kernel, transport and settings). Both start the game
// through the multiplayer world on a playing field of one district square: each world is emptied
// of its single-player props, the host fences the field in and the joiner gets the fences; each
// player's body (a stand-in entity of the crate model) moves for the other, a crate pushed by
// the host moves for both, a fence the joiner pushes stays where the host has it, and when the
// joiner drops out its entities leave the host while the host's stay. The processes pace each
// other over two pipes; every wait has a limit and a failing host kills the joiner.
#include "multiplayer_field_fixture.h"

#include "entity/process_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace repfix;
using namespace mpfix;
using netfix::Player;

namespace {

constexpr const char* PORT_VARIABLE = "MULTIPLAYER_PROCESS_PORT";
constexpr const char* TO_JOINER_VARIABLE = "MULTIPLAYER_PROCESS_TO_JOINER";
constexpr const char* TO_HOST_VARIABLE = "MULTIPLAYER_PROCESS_TO_HOST";
// The steps, as the bytes the processes send when they reached one.
constexpr char JOINED = 'J', HOST_MOVED = 'M', JOINER_MOVED = 'N', SAW_JOINER_MOVE = 'S',
               FENCE_PUSHED = 'F', FENCES_CHECKED = 'C', LEFT = 'L', SAW_LEAVE = 'E';
constexpr char HOST_BODY[] = "host body", JOINER_BODY[] = "joiner body", CRATE[] = "crate";
const Vector3D HOST_BODY_WALK(-8000, -8000, 1), CRATE_PUSH(-7500, -7490, 2),
    JOINER_BODY_WALK(-7480, -7470, 1);

class MultiplayerProcess : public Multiplayer_Field_Test {
  protected:
    static void Move(Model_Entity_class* e, const Vector3D& to) {
        e->fields.position = to;
        e->fields.flags |= ENTITY_MOVED;
    }
};

TEST_F(MultiplayerProcess, HostAndJoinerPlayOneFieldInTwoProcesses) {
    Player& host = session.Add("Host kernel");
    Make_Owned(host, "single-player prop", {}, false);
    Host(host);
    ASSERT_TRUE(host.net->Connected());
    EXPECT_TRUE(Named(host, "single-player prop").empty()) << "the game's start empties it";
    const std::vector<Model_Entity_class*> fences = Named(host, MULTIPLAYER_FENCE_NAME);
    ASSERT_EQ(fences.size(), 4u);
    Model_Entity_class* body = Make_Owned(host, HOST_BODY, {-7500, -7500, 1});
    Model_Entity_class* crate = Make_Owned(host, CRATE, {-7490, -7490, 2});

    procfix::Pipe to_joiner, to_host;
    ASSERT_TRUE(to_joiner.read_fd >= 0 && to_host.read_fd >= 0);
    procfix::Child joiner("MultiplayerProcess.JoinsInThisProcess",
                          {{PORT_VARIABLE, std::to_string(Settings().IPPort)},
                           {TO_JOINER_VARIABLE, std::to_string(to_joiner.read_fd)},
                           {TO_HOST_VARIABLE, std::to_string(to_host.write_fd)}});
    ASSERT_TRUE(joiner.Running());
    const int in = to_host.read_fd, out = to_joiner.write_fd;

    ASSERT_TRUE(Await(in, JOINED));
    ASSERT_TRUE(session.Wait_For([&] { return The_One(host, JOINER_BODY) != nullptr; }));
    Model_Entity_class* joiner_body = The_One(host, JOINER_BODY);
    EXPECT_NE(joiner_body->owner_player, host.net->Own_Player());

    // The host walks and pushes the crate: the joiner sees both.
    Move(body, HOST_BODY_WALK);
    Move(crate, CRATE_PUSH);
    ASSERT_TRUE(procfix::Send(out, &HOST_MOVED, 1));
    // The joiner walks: the host sees it.
    ASSERT_TRUE(Await(in, JOINER_MOVED));
    ASSERT_TRUE(
        session.Wait_For([&] { return Near(joiner_body->fields.position, JOINER_BODY_WALK); }));
    ASSERT_TRUE(procfix::Send(out, &SAW_JOINER_MOVE, 1));
    // The joiner pushed its copy of a fence: the host's fences stand where they stood.
    std::vector<Vector3D> fence_places;
    for (Model_Entity_class* f : fences)
        fence_places.push_back(f->fields.position);
    ASSERT_TRUE(Await(in, FENCE_PUSHED));
    for (int i = 0; i < 30; ++i)
        session.Step_All();
    for (size_t i = 0; i < fences.size(); ++i)
        EXPECT_TRUE(Near(fences[i]->fields.position, fence_places[i])) << "fence " << i;
    ASSERT_TRUE(procfix::Send(out, &FENCES_CHECKED, 1));

    // The joiner drops out: its body leaves the host; the host's entities stay.
    ASSERT_TRUE(Await(in, LEFT));
    ASSERT_TRUE(session.Wait_For([&] { return Named(host, JOINER_BODY).empty(); }));
    EXPECT_EQ(The_One(host, HOST_BODY), body);
    EXPECT_EQ(The_One(host, CRATE), crate);
    EXPECT_EQ(Named(host, MULTIPLAYER_FENCE_NAME).size(), 4u);
    ASSERT_TRUE(procfix::Send(out, &SAW_LEAVE, 1));
    EXPECT_EQ(0, joiner.Wait());
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST_F(MultiplayerProcess, JoinsInThisProcess) {
    const std::string port = procfix::Env(PORT_VARIABLE);
    if (port.empty())
        GTEST_SKIP() << "run by HostAndJoinerPlayOneFieldInTwoProcesses";
    const int in = std::stoi(procfix::Env(TO_JOINER_VARIABLE));
    const int out = std::stoi(procfix::Env(TO_HOST_VARIABLE));

    Settings().IPPort = uint16_t(std::stoul(port));
    Player& joiner = session.Add("Joiner kernel");
    Make_Owned(joiner, "single-player prop", {}, false);
    session.Connect(joiner, false);
    ASSERT_TRUE(joiner.net->Connected());
    EXPECT_TRUE(Named(joiner, "single-player prop").empty()) << "the game's start empties it";

    // The host's fences, body and crate arrive; the joiner places no fence of its own.
    ASSERT_TRUE(session.Wait_For([&] {
        return Named(joiner, MULTIPLAYER_FENCE_NAME).size() == 4 && The_One(joiner, HOST_BODY) &&
               The_One(joiner, CRATE);
    }));
    const Vector3D centre(10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 32,
                          10 * MULTIPLAYER_CELL_SIZE + MULTIPLAYER_GRID_ORIGIN + 32, 0);
    for (Model_Entity_class* f : Named(joiner, MULTIPLAYER_FENCE_NAME)) {
        EXPECT_FALSE(f->fields.flags & ENTITY_OWNED_HERE);
        EXPECT_NEAR(std::hypot(f->fields.position.x - centre.x, f->fields.position.y - centre.y),
                    32.0f, 1e-3f)
            << "a fence on the field cell's edge";
    }
    Model_Entity_class* body = Make_Owned(joiner, JOINER_BODY, {-7480, -7480, 1});
    ASSERT_TRUE(procfix::Send(out, &JOINED, 1));

    ASSERT_TRUE(Await(in, HOST_MOVED));
    Model_Entity_class* host_body = The_One(joiner, HOST_BODY);
    Model_Entity_class* crate = The_One(joiner, CRATE);
    ASSERT_TRUE(session.Wait_For([&] {
        return Near(host_body->fields.position, HOST_BODY_WALK) &&
               Near(crate->fields.position, CRATE_PUSH);
    }));
    Move(body, JOINER_BODY_WALK);
    ASSERT_TRUE(procfix::Send(out, &JOINER_MOVED, 1));
    ASSERT_TRUE(Await(in, SAW_JOINER_MOVE));

    Model_Entity_class* fence = Named(joiner, MULTIPLAYER_FENCE_NAME)[0];
    Move(fence, fence->fields.position + Vector3D(5, 5, 0));
    for (int i = 0; i < 30; ++i)
        session.Step_All();
    ASSERT_TRUE(procfix::Send(out, &FENCE_PUSHED, 1));
    ASSERT_TRUE(Await(in, FENCES_CHECKED));

    // Drops out of the session without a word; stays until the host saw it.
    joiner.net->Session().Close(0);
    ASSERT_TRUE(procfix::Send(out, &LEFT, 1));
    ASSERT_TRUE(Await(in, SAW_LEAVE));
}

} // namespace
