// Two processes on loopback: a child process hosts a session, this process finds it by its
// discovery probe, joins, receives the host's session data, and messages cross both ways in
// order; when this process leaves, the host sees the leaver. The child reports what it saw by
// its exit code.
#include "sys/net/net_session.h"
#include "sys/system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MESSAGES = 20;
constexpr uint32_t WAIT_MS = 10000; // only stops a hang

// Exit codes of the host process.
enum Host_Result {
    HOST_OK = 0,
    HOST_CANNOT_OPEN = 10,
    HOST_NO_JOIN = 11,
    HOST_BAD_MESSAGE = 12,
    HOST_NO_LEAVE = 13,
};

std::vector<uint8_t> Text_Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string Message_Text(int i) {
    return "message " + std::to_string(i);
}

// Waits for the next event of a session; false when none came in time.
bool Next_Event(sys::Net_Session& session, sys::Net_Event& event) {
    const uint32_t start = sys::Milliseconds();
    while (sys::Milliseconds() - start < WAIT_MS) {
        if (session.Poll(event))
            return true;
        sys::Sleep_Milliseconds(1);
    }
    return false;
}

// The host process: opens the session, tells the parent its port through the pipe, answers
// the joining player's messages in order, and returns when the player has left.
int Run_Host(int port_pipe) {
    sys::Net_Session host;
    if (!host.Host("127.0.0.1", 0, "Two processes", "host", Text_Bytes("city=demo")))
        return HOST_CANNOT_OPEN;
    uint16_t port = host.Port();
    if (write(port_pipe, &port, sizeof port) != sizeof port)
        return HOST_CANNOT_OPEN;
    close(port_pipe);
    sys::Net_Event event;
    uint32_t client = 0;
    while (client == 0) {
        if (!Next_Event(host, event))
            return HOST_NO_JOIN;
        if (event.kind == sys::Net_Event_Kind::PLAYER_JOINED)
            client = event.player;
    }
    for (int i = 0; i < MESSAGES; ++i) {
        if (!Next_Event(host, event) || event.kind != sys::Net_Event_Kind::PACKET ||
            event.player != client ||
            std::string(event.data.begin(), event.data.end()) != Message_Text(i))
            return HOST_BAD_MESSAGE;
        std::string answer = "answer " + std::to_string(i);
        host.Send(client, answer.data(), answer.size());
    }
    while (Next_Event(host, event))
        if (event.kind == sys::Net_Event_Kind::PLAYER_LEFT && event.player == client)
            return HOST_OK;
    return HOST_NO_LEAVE;
}

} // namespace

TEST(NetProcesses, AClientProcessFindsJoinsAndTalksToAHostProcess) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        _exit(Run_Host(fds[1]));
    }
    close(fds[1]);
    uint16_t port = 0;
    ASSERT_EQ(read(fds[0], &port, sizeof port), ssize_t(sizeof port));
    close(fds[0]);

    std::vector<sys::Net_Session_Info> found = sys::Net_Enumerate_Sessions("127.0.0.1", port, 2000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Two processes");
    EXPECT_EQ(found[0].player_count, 1u);

    {
        sys::Net_Session client;
        ASSERT_TRUE(client.Join("127.0.0.1", port, "client", WAIT_MS));
        EXPECT_EQ(client.Host_Data(), Text_Bytes("city=demo"));
        EXPECT_EQ(client.Own_Player(), 2u) << "the lowest free number after the host";
        for (int i = 0; i < MESSAGES; ++i) {
            std::string text = Message_Text(i);
            ASSERT_TRUE(client.Send(sys::NET_HOST_PLAYER, text.data(), text.size()));
        }
        int answers = 0;
        sys::Net_Event event;
        while (answers < MESSAGES && Next_Event(client, event)) {
            if (event.kind != sys::Net_Event_Kind::PACKET)
                continue;
            EXPECT_EQ(event.player, sys::NET_HOST_PLAYER);
            EXPECT_EQ(std::string(event.data.begin(), event.data.end()),
                      "answer " + std::to_string(answers));
            ++answers;
        }
        EXPECT_EQ(answers, MESSAGES);
        client.Close(500);
    }

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), HOST_OK);
}
