// A global hit made on one machine replays on another: this test hosts a loopback session with
// a shooter crate and a target crate, starts this executable again as the joining player, and
// makes hits (a part of the target, water, a push); each player writes every effect call as a
// line, and the host compares the joiner's lines with its own. The processes pace each other
// over two pipes; every wait has a limit and a failing host kills the joiner.
#include "entity/crate_session_fixture.h"
#include "entity/global_messaging.h"
#include "entity/process_fixture.h"
#include "physics/global_hit.h"

#include <cstdint>
#include <string>

using namespace repfix;
using netfix::Player;

namespace {

// The host hands the joiner its port, one end of each pipe and the output file through these
// environment variables. An empty port is how the joining test knows that it was not started by
// the host.
constexpr const char* PORT_VARIABLE = "GLOBAL_HIT_PROCESS_PORT";
constexpr const char* TO_JOINER_VARIABLE = "GLOBAL_HIT_PROCESS_TO_JOINER";
constexpr const char* TO_HOST_VARIABLE = "GLOBAL_HIT_PROCESS_TO_HOST";
constexpr const char* LINES_FILE_VARIABLE = "GLOBAL_HIT_PROCESS_LINES";

// The steps, as the bytes the processes send when they reached one.
constexpr char HAS_COPIES = 'A', HITS_MADE = 'H', REPLAYED = 'R';

// Each process has its own copy of these two. They change together in Add, so the count the host
// sends equals the number of lines the joiner must reach.
std::string lines;
int line_count = 0;

// Uses names because the two processes hold different objects; the name is what the host's crate
// and its copy have in common.
std::string Where(const Shot_Hit& hit) {
    return hit.target ? test::Format("%s part %u face %d", hit.target->Name().Text(),
                                     unsigned(hit.part), int(hit.face))
                      : std::string("no target");
}
void Add(const std::string& line) {
    lines += line + "\n";
    ++line_count;
}
// The text is compared between processes, so it includes the shooter's name: a replay that found
// the wrong shooter would show up here.
void Record_Hole(const Shot_Hit& hit, int kind, float u, float v, float value) {
    Add(test::Format("hole %d %.3f %.3f %.3f at %.3f %.3f %.3f on %s by %s", kind, u, v, value,
                     hit.point.x, hit.point.y, hit.point.z, Where(hit).c_str(),
                     hit.shooter ? hit.shooter->Name().Text() : "nobody"));
}
void Record_Drops(const Shot_Hit& hit, const Hit_Drops& d) {
    Add(test::Format("drops %d %d at %.3f %.3f %.3f heading %.3f %.3f %.3f", d.kind, d.count,
                     hit.point.x, hit.point.y, hit.point.z, hit.direction.x, hit.direction.y,
                     hit.direction.z));
}
// The one hook that writes the normal, the impulse and the hit kind, so the part hit is what
// proves that these cross the network.
void Record_Splinters(const Shot_Hit& hit, const Hit_Splinters&) {
    Add(test::Format("splinters of %s normal %.3f %.3f %.3f impulse %.3f %.3f %.3f kind %d",
                     Where(hit).c_str(), hit.normal.x, hit.normal.y, hit.normal.z, hit.impulse.x,
                     hit.impulse.y, hit.impulse.z, hit.kind));
}

class GlobalHitProcess : public Crate_Session_Test {
  protected:
    void SetUp() override {
        Crate_Session_Test::SetUp();
        saved_effects = Hit_Effects_Hooks();
        Hit_Effects_Hooks() = {Record_Hole, Record_Drops, Record_Splinters};
        saved_replay = Global_Hit_Replay;
        Install_Global_Hit();
        lines.clear();
        line_count = 0;
    }
    void TearDown() override {
        // The base class ends its session first, while the recording hooks are still installed;
        // the saved ones return afterwards.
        Crate_Session_Test::TearDown();
        Hit_Effects_Hooks() = saved_effects;
        Global_Hit_Replay = saved_replay;
    }
    // Creates the crate inside host.In, so that it belongs to the host's kernel and not to
    // whichever one is current. The flag marks it for replication, without which the joiner would
    // wait in vain for its copy.
    Model_Entity_class* Host_Crate(Player& host, const char* name, const Vector3D& at) {
        Model_Entity_class* crate = nullptr;
        host.In([&] {
            crate = new Model_Entity_class(crate_model->name.Text(), name, world.get(), 0, &at,
                                           nullptr, crate_model, 10, 0);
            crate->fields.flags |= ENTITY_REPLICATED;
        });
        return crate;
    }

  private:
    Hit_Effects_Services saved_effects;
    bool (*saved_replay)(uint32_t, const uint8_t*) = nullptr;
};

// The hits must wait until the joiner has both copies, and the file must wait until the joiner has
// finished writing it. The bytes on the pipes enforce both.
TEST_F(GlobalHitProcess, HitsMadeByTheHostReplayInTheJoinerWithTheSameEffects) {
    Player& host = session.Add_Host("Host kernel");
    ASSERT_TRUE(host.net->Connected());
    host.In([] { new CGlobalMessaging; });
    Model_Entity_class* shooter = Host_Crate(host, "shooter", {1, 2, 3});
    Model_Entity_class* target = Host_Crate(host, "target", {9, 2, 3});

    test::Temp_Data_Root root;
    const std::string lines_file = root.Host("joiner.txt");
    procfix::Pipe to_joiner, to_host;
    ASSERT_TRUE(to_joiner.read_fd >= 0 && to_host.read_fd >= 0);
    // Starts the other test of this file by name, so renaming that test means changing this
    // string. The joiner gets the read end of one pipe and the write end of the other; the host
    // keeps the opposite ends.
    procfix::Child joiner("GlobalHitProcess.JoinsInThisProcess",
                          {{PORT_VARIABLE, std::to_string(Settings().IPPort)},
                           {TO_JOINER_VARIABLE, std::to_string(to_joiner.read_fd)},
                           {TO_HOST_VARIABLE, std::to_string(to_host.write_fd)},
                           {LINES_FILE_VARIABLE, lines_file}});
    ASSERT_TRUE(joiner.Running());
    const int in = to_host.read_fd, out = to_joiner.write_fd;
    // A record naming an entity the joiner does not have yet could not be replayed there.
    ASSERT_TRUE(Await(in, HAS_COPIES));

    Shot_Hit part;
    part.effects = true;
    part.point = Vector3D(8.5f, 2, 3.25f);
    part.target = target;
    part.direction = Vector3D(1, 0, 0);
    part.normal = Vector3D(-1, 0, 0);
    part.shooter = shooter;
    part.kind = HIT_STOPPED;
    part.part = 2;
    part.decal_u = 0.125f;
    part.decal_v = 0.75f;
    part.touch_point = Vector3D(-0.5f, 0, 0.25f);
    part.effect_value = 2.5f;
    part.impulse = Vector3D(30, 0, 0);
    Shot_Hit water = part;
    water.water = true;
    // Without a target the part must be "none" as well, 0xFFFF, as copying the hit would leave
    // part 2 behind.
    water.target = nullptr;
    water.part = 0xFFFF;
    water.point = Vector3D(4, 5, -1);
    water.direction = Vector3D(0.6f, 0, -0.8f);
    water.kind = HIT_THROUGH;
    Shot_Hit push = part;
    // Writes no line on either side, so it must not add to the count.
    push.effects = false;
    host.In([&] {
        for (const Shot_Hit& hit : {part, water, push})
            GlobalHit(hit, false);
    });
    ASSERT_EQ(line_count, 3); // hole and splinters of the part, the splash
    ASSERT_TRUE(procfix::Send(out, &HITS_MADE, 1));
    // Sent as raw bytes of an int, which works because both processes run the same executable.
    ASSERT_TRUE(procfix::Send(out, &line_count, sizeof line_count));
    ASSERT_TRUE(Await(in, REPLAYED));

    // Exit code 0 means that the joiner's own checks passed, so the file is complete before it is
    // compared.
    ASSERT_EQ(0, joiner.Wait());
    EXPECT_EQ(lines, procfix::Read_Host_File(lines_file));
}

// The joining player of the test above, run in its own process; skipped otherwise.
TEST_F(GlobalHitProcess, JoinsInThisProcess) {
    const std::string port = procfix::Env(PORT_VARIABLE);
    if (port.empty())
        GTEST_SKIP() << "run by HitsMadeByTheHostReplayInTheJoinerWithTheSameEffects";
    const int in = std::stoi(procfix::Env(TO_JOINER_VARIABLE));
    const int out = std::stoi(procfix::Env(TO_HOST_VARIABLE));

    // Has to be set before the session connects, so that the joiner reaches the host's port.
    Settings().IPPort = uint16_t(std::stoul(port));
    Player& joiner = session.Add("Joiner kernel");
    joiner.In([] { new CGlobalMessaging; });
    session.Connect(joiner, false);
    ASSERT_TRUE(joiner.net->Connected());
    // Counts model entities in both kernel lists, since a copy may be awake or asleep. Other
    // objects, such as the messaging one, give null and add nothing.
    const auto copies = [&] {
        int n = 0;
        for (ExecuteObject* o = joiner.kernel->First_Awake(); o; o = Base_server::Next_In_List(o))
            n += Model_Entity_class::From_Execute(o) != nullptr;
        for (ExecuteObject* o = joiner.kernel->First_Sleeping(); o;
             o = Base_server::Next_In_List(o))
            n += Model_Entity_class::From_Execute(o) != nullptr;
        return n;
    };
    ASSERT_TRUE(session.Wait_For([&] { return copies() == 2; }));
    ASSERT_TRUE(procfix::Send(out, &HAS_COPIES, 1));

    ASSERT_TRUE(Await(in, HITS_MADE));
    int expected = 0;
    ASSERT_TRUE(Receive(in, &expected, sizeof expected));
    // At least, not exactly: a surplus line must not leave the wait hanging, and the host's
    // comparison would report it.
    ASSERT_TRUE(session.Wait_For([&] { return line_count >= expected; }));
    // Written before REPLAYED is sent, because the host takes that byte as the sign that the
    // replay is done.
    ASSERT_TRUE(procfix::Write_Host_File(procfix::Env(LINES_FILE_VARIABLE), lines));
    ASSERT_TRUE(procfix::Send(out, &REPLAYED, 1));
}

} // namespace
