// Two players of one loopback session in two processes: this test hosts, and starts this
// executable again to run the joining player (its own kernel and transport). The host's
// entity is announced, moves, changes hands, moves under its new owner and ends; at each step
// both players write the entity's state as a line, and the host compares the joiner's lines
// with its own. The processes pace each other over two pipes; every wait has a limit and a
// failing host kills the joiner.
#include "crate_session_fixture.h"

#include "process_fixture.h"

#include <cmath>
#include <cstdint>
#include <string>

using namespace repfix;
using netfix::Player;

namespace {

constexpr const char* PORT_VARIABLE = "ENTITY_REPLICATION_PROCESS_PORT";
constexpr const char* ID_VARIABLE = "ENTITY_REPLICATION_PROCESS_ID";
constexpr const char* TO_JOINER_VARIABLE = "ENTITY_REPLICATION_PROCESS_TO_JOINER";
constexpr const char* TO_HOST_VARIABLE = "ENTITY_REPLICATION_PROCESS_TO_HOST";
constexpr const char* STATE_FILE_VARIABLE = "ENTITY_REPLICATION_PROCESS_STATE";

// The steps, as the bytes the processes send when they reached one.
constexpr char HAS_COPY = 'A', SAW_MOVE = 'M', OWNS_IT = 'O', SAW_NEW_MOVE = 'N', ENDED = 'Q';

// A coordinate to three places, without the sign of a zero that rounding leaves.
double Rounded(float v) {
    const double r = std::round(double(v) * 1000) / 1000;
    return r == 0 ? 0.0 : r;
}

// What both players must agree on: name, place, turn, owner and hit points.
std::string State_Line(const char* step, const Model_Entity_class* e) {
    if (!e)
        return std::string(step) + ": gone\n";
    std::string line = std::string(step) + ": " + e->Name().Text();
    const Vector3D& p = e->fields.position;
    line += test::Format(" at %.3f %.3f %.3f turn", Rounded(p.x), Rounded(p.y), Rounded(p.z));
    for (int c = 0; c < 3; ++c) {
        const Vector3D col = e->fields.orientation.Column(c);
        line += test::Format(" %.3f %.3f %.3f", Rounded(col.x), Rounded(col.y), Rounded(col.z));
    }
    line += test::Format(" owner %u hp %d\n", unsigned(e->owner_player),
                         int(e->Model()->Body_Desc()->current_hit_points));
    return line;
}

using ReplicationProcess = Crate_Session_Test;

TEST_F(ReplicationProcess, HostAndJoinerInTwoProcessesEndEqual) {
    Player& host = session.Add_Host("Host kernel");
    ASSERT_TRUE(host.net->Connected());
    const uint32_t host_player = host.net->Own_Player();

    Model_Entity_class* crate = Make_Host_Crate(host);
    ASSERT_EQ(crate->owner_player, host_player);
    const uint32_t id = crate->Id();

    test::Temp_Data_Root root;
    const std::string state_file = root.Host("joiner.txt");
    procfix::Pipe to_joiner, to_host;
    ASSERT_TRUE(to_joiner.read_fd >= 0 && to_host.read_fd >= 0);
    procfix::Child joiner("ReplicationProcess.JoinsInThisProcess",
                          {{PORT_VARIABLE, std::to_string(Settings().IPPort)},
                           {ID_VARIABLE, std::to_string(id)},
                           {TO_JOINER_VARIABLE, std::to_string(to_joiner.read_fd)},
                           {TO_HOST_VARIABLE, std::to_string(to_host.write_fd)},
                           {STATE_FILE_VARIABLE, state_file}});
    ASSERT_TRUE(joiner.Running());
    const int in = to_host.read_fd, out = to_joiner.write_fd;
    std::string lines;

    // The joiner holds the announced copy and says which player it is.
    ASSERT_TRUE(Await(in, HAS_COPY));
    uint32_t joiner_player = 0;
    ASSERT_TRUE(Receive(in, &joiner_player, sizeof joiner_player));
    ASSERT_NE(joiner_player, host_player);
    lines += State_Line("created", crate);

    // The owner moves and hurts it.
    crate->fields.position = Vector3D(5, 6, 7);
    crate->fields.orientation = Matrix3D::From_Euler(0.1f, 0.2f, 0.3f);
    crate->fields.flags |= ENTITY_MOVED;
    crate->Model()->GetBodyDesc()->current_hit_points = 800;
    ASSERT_TRUE(Await(in, SAW_MOVE));
    lines += State_Line("moved", crate);

    // Handed to the joiner, which then moves it; this side follows.
    host.In([&] { crate->SetOwner(joiner_player); });
    ASSERT_TRUE(Await(in, OWNS_IT));
    lines += State_Line("handed over", crate);
    ASSERT_TRUE(session.Wait_For([&] { return Near(crate->fields.position, {-3, 1, 2}); }));
    lines += State_Line("moved by the new owner", crate);
    ASSERT_TRUE(procfix::Send(out, &SAW_NEW_MOVE, 1));

    // The new owner ends it: gone here too.
    ASSERT_TRUE(session.Wait_For([&] { return !host.Find(id); }));
    lines += State_Line("ended", host.Find(id));
    ASSERT_TRUE(procfix::Send(out, &ENDED, 1));

    ASSERT_EQ(0, joiner.Wait());
    EXPECT_EQ(lines, procfix::Read_Host_File(state_file));
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST_F(ReplicationProcess, JoinsInThisProcess) {
    const std::string port = procfix::Env(PORT_VARIABLE);
    if (port.empty())
        GTEST_SKIP() << "run by HostAndJoinerInTwoProcessesEndEqual";
    const uint32_t id = uint32_t(std::stoul(procfix::Env(ID_VARIABLE)));
    const int in = std::stoi(procfix::Env(TO_JOINER_VARIABLE));
    const int out = std::stoi(procfix::Env(TO_HOST_VARIABLE));
    std::string lines;

    Settings().IPPort = uint16_t(std::stoul(port));
    Player& joiner = session.Add("Joiner kernel");
    session.Connect(joiner, false);
    ASSERT_TRUE(joiner.net->Connected());
    const uint32_t own_player = joiner.net->Own_Player();

    ASSERT_TRUE(session.Wait_For([&] { return joiner.Find(id) != nullptr; }));
    Model_Entity_class* copy = joiner.Find(id);
    EXPECT_EQ(copy->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE), ENTITY_REPLICATED);
    lines += State_Line("created", copy);
    ASSERT_TRUE(procfix::Send(out, &HAS_COPY, 1));
    ASSERT_TRUE(procfix::Send(out, &own_player, sizeof own_player));

    ASSERT_TRUE(session.Wait_For([&] {
        return Near(copy->fields.position, {5, 6, 7}) &&
               copy->Model()->Body_Desc()->current_hit_points == 800;
    }));
    lines += State_Line("moved", copy);
    ASSERT_TRUE(procfix::Send(out, &SAW_MOVE, 1));

    ASSERT_TRUE(session.Wait_For([&] { return (copy->fields.flags & ENTITY_OWNED_HERE) != 0; }));
    EXPECT_EQ(copy->owner_player, own_player);
    lines += State_Line("handed over", copy);
    ASSERT_TRUE(procfix::Send(out, &OWNS_IT, 1));

    copy->fields.position = Vector3D(-3, 1, 2);
    copy->fields.orientation = Matrix3D::From_Euler(0, -0.5f, 0);
    ASSERT_TRUE(Await(in, SAW_NEW_MOVE));
    lines += State_Line("moved by the new owner", copy);

    joiner.In([&] { Delete_Execute(copy); });
    ASSERT_TRUE(session.Wait_For([&] { return !joiner.Find(id); }));
    lines += State_Line("ended", joiner.Find(id));
    // Stays in the session until the host saw the end.
    ASSERT_TRUE(Await(in, ENDED));
    ASSERT_TRUE(procfix::Write_Host_File(procfix::Env(STATE_FILE_VARIABLE), lines));
}

} // namespace
