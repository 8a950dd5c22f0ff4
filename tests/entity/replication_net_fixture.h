// Players of one network session over loopback, each a kernel with its own transport in this
// one process and thread. Waits end when the awaited state is reached; their limits are
// bounds against a hang.
#pragma once

#include "core/settings.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "platform/net_transport.h"
#include "sys/net/net_session.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace netfix {

constexpr int WAIT_LIMIT_MS = 10000;

struct Player {
    Base_server* kernel = nullptr;
    CDirectPlay* net = nullptr;

    explicit Player(const char* name) {
        Set_Current_Kernel(nullptr);
        kernel = new Base_server(name);
        Set_Current_Kernel(kernel);
        net = new CDirectPlay;
        Set_Current_Kernel(nullptr);
    }
    ~Player() {
        Set_Current_Kernel(kernel);
        delete kernel;
        Set_Current_Kernel(nullptr);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    void Step() {
        In([&] { kernel->Execute(0.01f); });
    }
    // Runs f with this player's kernel current.
    void In(const std::function<void()>& f) {
        Set_Current_Kernel(kernel);
        f();
        Set_Current_Kernel(nullptr);
    }
    // The live entity of an id here, or null.
    Model_Entity_class* Find(uint32_t id) const {
        Model_Entity_class* e = Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id));
        return e && !e->Has_Flags(EXEC_DELETED) ? e : nullptr;
    }
};

class Loopback_Players {
  public:
    // The session's settings: loopback address, a session name, the world "loc".
    Loopback_Players() {
        GameSettings& s = Settings();
        s.IPAddress.Assign_Text("127.0.0.1");
        s.Session.Assign_Text("Replication");
        s.Connection.Assign_Text("");
        s.World.Assign_Text("loc");
        Network_Connection_Type = 0;
    }
    ~Loopback_Players() { Clear(); }
    Loopback_Players(const Loopback_Players&) = delete;
    Loopback_Players& operator=(const Loopback_Players&) = delete;

    // Ends every player (their kernels delete their entities) and the session.
    void Clear() {
        players.clear();
        Settings().Multiplayer = 0;
    }
    Player& Add(const char* name) {
        players.push_back(std::make_unique<Player>(name));
        return *players.back();
    }
    void Step_All(const Player* except = nullptr) {
        for (auto& p : players)
            if (p.get() != except)
                p->Step();
    }
    bool Wait_For(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            Step_All();
            std::this_thread::yield();
        }
        return true;
    }
    void Connect(Player& p, bool host) {
        Settings().Host = host ? 1 : 0;
        Settings().PlayerName.Assign_Text(host ? "Hoster" : "Joiner");
        p.net->Set_Wait_Pump([this, &p] { Step_All(&p); });
        p.In([&] { p.net->Connect(0); });
    }
    // A new player that hosts the session on a free port (a few ports are tried).
    Player& Add_Host(const char* name) {
        Player& host = Add(name);
        for (int attempt = 0; attempt < 5 && !host.net->Connected(); ++attempt) {
            Settings().IPPort = Free_Port();
            Connect(host, true);
        }
        return host;
    }

    // A loopback port that no session holds now.
    static uint16_t Free_Port() {
        sys::Net_Session probe;
        return probe.Host("127.0.0.1", 0, "probe", "p", {}) ? probe.Port() : 0;
    }

  private:
    std::vector<std::unique_ptr<Player>> players;
};

} // namespace netfix
