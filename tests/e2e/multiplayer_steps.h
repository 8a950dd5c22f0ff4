// The steps the end-to-end runs of a network game share. Such a run is two real game runs in two
// processes over loopback, each on a demo folder of its own: the host's test finds a free port
// and plays; once connected, its script starts this executable again to run the joining
// player's test, naming the port and the pipes between the two in environment variables; the
// two report to each other over the pipes in records of a fixed size.
#pragma once

#ifndef MAKE_DEMO_EXECUTABLE
#error "MAKE_DEMO_EXECUTABLE must name the demo folder tool"
#endif

#include "main_window_run.h"

#include "entity/process_fixture.h"
#include "game/saved_game.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "platform/net_transport.h"
#include "support/test_support.h"
#include "sys/net/net_session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace test {

// This process's side of the network run, set before it plays: whether it hosts, and the
// host's port.
struct Network_Side {
    bool host = false;
    uint16_t port = 0;
};
inline Network_Side This_Side;

// The entities of this world, awake or asleep, that are not deleted.
inline std::vector<Model_Entity_class*> Live_Entities() {
    std::vector<Model_Entity_class*> live;
    if (Base_server* kernel = Current_Kernel())
        for (Model_Entity_class* e : Listed_Entities(*kernel))
            if (!e->Has_Flags(EXEC_DELETED))
                live.push_back(e);
    return live;
}

// The other player's character in this world: the replicated copy, owned by another player, of
// an entity named as the local player character, or null.
inline Model_Entity_class* Other_Player() {
    CHand* local = CHand::Local();
    if (!local)
        return nullptr;
    for (Model_Entity_class* e : Live_Entities())
        if (e != local && e->Name() == local->Name() &&
            (e->fields.flags & (ENTITY_REPLICATED | ENTITY_OWNED_HERE)) == ENTITY_REPLICATED)
            return e;
    return nullptr;
}

// The players of the session that the transport knows by name (ids 1 to 8).
inline int Known_Players(CDirectPlay& net) {
    int known = 0;
    for (uint32_t id = 1; id <= 8; ++id)
        known += net.GetPlayerName(id) != nullptr;
    return known;
}

// One network run: the session's name, the variable in which the host names its port to the
// joining player's process, the window's size, the script's step builder, and what the test
// resets before a side plays (its script's results; null: nothing).
struct Network_Run {
    const char* session;
    const char* port_variable;
    int width, height;
    Entity_Step_Builder script;
    void (*begin)();
    // The game starts on the main menu in single play; the script hosts or joins from there.
    bool from_menu = false;
};

// Runs the demo on a demo folder made for it as one player of the session on loopback (the
// settings appended to the demo's: 60 frames a second, the player named "Hoster" or "Joiner"):
// the host on a port free at the time (a probe session's), the joining player on `port`. False
// (a failure of the test) when make_demo failed or no port was free; otherwise the exit code
// and the engine log. This_Side tells the script which side it plays.
inline bool Play_Network_Side(const Network_Run& run, bool host, uint16_t port, int& code,
                              std::string& log) {
    Temp_Data_Root root;
    Make_Demo_Folder_With_Log(root);
    if (::testing::Test::HasFatalFailure())
        return false;
    if (host) {
        sys::Net_Session probe;
        if (!probe.Host("127.0.0.1", 0, "probe", "p", {})) {
            ADD_FAILURE() << "no free loopback port";
            return false;
        }
        port = probe.Port();
    }
    std::ofstream(root.Host("zentrapo.ini"), std::ios::app)
        << "FPSLimit = 60\nMultiplayer = " << (run.from_menu ? 0 : 1)
        << "\nHost = " << (host ? 1 : 0) << "\nIPAddress = \"127.0.0.1\"\nIPPort = " << port
        << "\nSession = \"" << run.session << "\"\nPlayerName = \"" << (host ? "Hoster" : "Joiner")
        << "\"\n";
    This_Side = {host, port};
    if (run.begin)
        run.begin();
    code = Run_Demo_Program(root, run.width, run.height, run.script, log, run.from_menu);
    return true;
}

// The joining player's process, which the host's script starts once connected: this
// executable again running the test `test_name`, told the host's port (This_Side's) in
// `port_variable` and the pipe ends it uses in the others (variable, descriptor). A process
// still running when its handle goes is killed.
class Joiner_Process {
  public:
    void Start(const char* test_name, const char* port_variable,
               const std::vector<std::pair<const char*, int>>& pipe_ends) {
        std::vector<std::pair<std::string, std::string>> env{
            {port_variable, std::to_string(This_Side.port)}};
        for (const auto& [variable, fd] : pipe_ends)
            env.emplace_back(variable, std::to_string(fd));
        child = std::make_unique<procfix::Child>(test_name, env);
    }
    bool Started() const { return child != nullptr; }
    // Its exit code once it ended (-1: never started, killed at the wait's limit, or ended by a
    // signal).
    int Wait() {
        if (!child)
            return -1;
        const int code = child->Wait();
        child.reset();
        return code;
    }

  private:
    std::unique_ptr<procfix::Child> child;
};

// In the joining player's process: the number its host put in the variable (the port, a pipe
// end), or `unset` when the variable is not set (the test runs on its own).
inline int Joiner_Variable(const char* variable, int unset) {
    const std::string value = procfix::Env(variable);
    return value.empty() ? unset : std::stoi(value);
}

// Whether this process is the joining player that a host's test started (the port variable
// is set); otherwise the joining player's test runs on its own and skips.
inline bool Started_By_Host(const Network_Run& run) {
    return Joiner_Variable(run.port_variable, 0) != 0;
}

// The host's side of the run: plays, and waits for the joining player's process that its
// script started (a fatal failure when the host never connected and so never started it). The
// exit codes of both and the host's engine log; expects the host's exit code 0.
struct Host_Outcome {
    int code = -1, joiner_code = -1;
    std::string log;
};
inline void Play_Host(const Network_Run& run, Joiner_Process& joiner, Host_Outcome& out) {
    if (!Play_Network_Side(run, true, 0, out.code, out.log))
        return;
    ASSERT_TRUE(joiner.Started()) << "the host never connected:\n" << out.log;
    out.joiner_code = joiner.Wait();
    EXPECT_EQ(out.code, 0) << out.log;
}

// The same with a pipe from the joining player to the host for the run: the script's joiner
// gets its write end (`joiner_out`, named to the joiner's process when the script starts it),
// the host's script reads the other (`from_joiner`).
inline void Play_Host_With_Pipe(const Network_Run& run, Joiner_Process& joiner, int& joiner_out,
                                int& from_joiner, Host_Outcome& out) {
    procfix::Pipe to_host;
    ASSERT_TRUE(to_host.read_fd >= 0);
    joiner_out = to_host.write_fd;
    from_joiner = to_host.read_fd;
    Play_Host(run, joiner, out);
}

// The joining player's side, in the process its host started: plays on the host's port;
// false (a failure) when its demo folder could not be made. Expects exit code 0; the engine
// log in `log`.
inline bool Play_Joiner(const Network_Run& run, std::string& log) {
    int code = -1;
    if (!Play_Network_Side(run, false, uint16_t(Joiner_Variable(run.port_variable, 0)), code, log))
        return false;
    EXPECT_EQ(code, 0) << log;
    return true;
}

// Play_Joiner for a joining player that reports to its host: `to_host` is first set to the pipe
// end that the host named in `to_host_variable` (-1 when it is not set).
inline bool Play_Joiner_To_Host(const Network_Run& run, const char* to_host_variable, int& to_host,
                                std::string& log) {
    to_host = Joiner_Variable(to_host_variable, -1);
    return Play_Joiner(run, log);
}

// The start of a network script's frame: counts it in `frames`; past `limit` the game is asked
// to quit and the frame is false (the script does nothing more in it).
inline bool Network_Frame(int& frames, int limit) {
    if (++frames <= limit)
        return true;
    Quit_Requested = true;
    return false;
}

// A record of the other process when one waits in the pipe, read whole; false when none
// waits or the pipe closed first.
template <class Record> bool Poll_Record(int fd, Record& record) {
    pollfd p{fd, POLLIN, 0};
    if (fd < 0 || poll(&p, 1, 0) <= 0)
        return false;
    auto* bytes = reinterpret_cast<char*>(&record);
    size_t got = 0;
    while (got < sizeof record) {
        const ssize_t n = read(fd, bytes + got, sizeof record - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

} // namespace test
