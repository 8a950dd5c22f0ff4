// The scenario driver: a few NPCs of the four types on the fixture city (stand-in bodies that
// move as their walking layers steer them, the running game's controllers and behaviours),
// and a scripted player that stands, aims, fires (message 103), hurts (message 100), pushes
// with a car (the contact response's push) and sets off explosions (message 107, what an
// explosion sends). Every frame records each NPC's (state, activity, reason); the log keeps a
// line per NPC whenever one of the three changes.
//
// Every person, the player and the player's car are prop entities of the kernel (so that the
// saved records can name them); what the NPCs know of them is the stand-ins' description.
// The random generator is the process-wide one: a scenario seeds it before its first frame.
#pragma once

#include "behaviour/offensive.h"
#include "reaction_scene.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

using reaction_test::DT;
using reaction_test::Scene_Walker;

// A stand-in body that resolves the kernel ids of messages among the entities it knows.
struct Driver_Body final : Test_Body {
    Model_Entity_class* Resolve(uint32_t id) override {
        for (auto& [e, info] : entities)
            if (e && e->Id() == id)
                return e;
        return nullptr;
    }
};

struct Person {
    std::string name;
    Model_Entity_class* entity = nullptr; // owned by the kernel
    int type = 0;
    Test_Body* body = nullptr;      // owned by the controller
    Scene_Walker* walker = nullptr; // owned by the controller
    std::unique_ptr<NpcController> controller;
    std::string last;       // the last logged (state, activity, reason)
    std::string last_plain; // the last logged (state, activity)

    BehaviourState& Mind() { return *controller->Behaviour(); }
};

class Driver {
  public:
    // twin: another driver whose entities this one shares (its NPCs added in the same order),
    // so that a record saved there names the same entities here.
    explicit Driver(Space_class* space, const Driver* twin = nullptr) : space(space), twin(twin) {
        player_entity = twin ? twin->player_entity : Prop("Player");
        car_entity = twin ? twin->car_entity : Prop("Player's car");
        player = Player_At(0);
        player.position = Vector3D(135, 88, 0);
        player.half_width = 0.3f;
    }

    // Adds an NPC of a type standing at (x, y) facing along +x; its index.
    size_t Add(const char* name, int type, float x, float y) {
        Person p;
        p.name = name;
        p.entity = twin ? twin->people[people.size()].entity : Prop(name);
        p.type = type;
        p.body = new Driver_Body;
        p.walker = new Scene_Walker(*p.body);
        Test_Body& b = *p.body;
        b.npc_type = type;
        b.position = Vector3D(x, y, 0);
        b.values.values[HV_SELF_PRESERVATION] = 60;
        b.values.values[HV_STATE_ATTACK] = 100;
        b.values.values[HV_ACCURACY] = 80;
        b.first_frame = true; // perception every frame
        b.armed = type >= NPC_TYPE_NEUTRAL;
        b.weapon_mask = type >= NPC_TYPE_NEUTRAL ? 0x3 : 0;
        b.has_combinations = true;
        b.walk_found = true;
        b.player = player_entity;
        b.referrers = &referrers;
        b.self = p.entity;
        p.controller = std::make_unique<NpcController>(
            std::unique_ptr<Behaviour_Body>(p.body), type, std::unique_ptr<Walker_Body>(p.walker));
        p.controller->EnterWorld(x, y, 0, &City().World());
        people.push_back(std::move(p));
        Describe();
        return people.size() - 1;
    }

    // ---- the scripted player ----
    void Player_At_Point(float x, float y) { player.position = Vector3D(x, y, 0); }
    // Aims the weapon in hand at an NPC (or stops aiming: none).
    void Aim_At(int who) {
        player.armed = who >= 0;
        if (who >= 0) {
            player.muzzle = player.position + Vector3D(0, 0, 1.2f);
            Vector3D d = people[size_t(who)].body->position - player.position;
            d.z = 0;
            player.aim = d.Length2() > 0 ? d.Normalized() : Vector3D(1, 0, 0);
        }
    }
    // A shot fired: message 103 from the player to everyone.
    void Fire() {
        Describe();
        for (Person& p : people)
            p.Mind().OnMessage(player_entity, 103, nullptr, 0);
    }
    // The player's shot hurt an NPC: message 100 sent by the victim, the player the attacker.
    void Hurt(int who, int32_t amount) {
        Describe();
        Person& p = people[size_t(who)];
        uint8_t m[13] = {};
        const uint32_t id = player_entity->Id();
        std::memcpy(m, &id, 4);
        std::memcpy(m + 4, &amount, 4);
        for (Person& q : people)
            q.Mind().OnMessage(p.entity, 100, m, sizeof m);
    }
    // The player's car pushed an NPC with a share of its hit points.
    void Push_With_Car(int who, float share) {
        Describe();
        people[size_t(who)].Mind().OnPushed(car_entity, share);
    }
    // An explosion set off by the player: message 107 to everyone.
    void Explode(const Vector3D& centre, float radius) {
        Describe();
        uint8_t m[17] = {};
        const float f[4] = {centre.x, centre.y, centre.z, radius};
        std::memcpy(m, f, 16);
        m[16] = 1;
        for (Person& p : people)
            p.Mind().OnMessage(player_entity, 107, m, sizeof m);
    }

    // ---- frames ----
    void Frame() {
        Describe();
        for (Person& p : people) {
            if (p.body->dead)
                continue;
            p.controller->Step(DT);
            p.controller->Steer(DT);
            p.walker->Move(DT);
        }
        ++frame;
        Record();
    }
    void Run(float seconds) {
        const int frames = int(seconds / DT + 0.5f);
        for (int i = 0; i < frames; ++i)
            Frame();
    }
    const std::string& Log() const { return log; }
    // The log of (state, activity) alone: reasons are not saved, so a reloaded NPC shows its
    // next reason only at its next switch.
    const std::string& Plain_Log() const { return plain; }

    // Copies the NPC's body and walker (what the body's own record keeps in the game) and
    // its controller's saved record into another driver's NPC of the same index.
    void Copy_Into(Driver& other, size_t who) {
        Person& from = people[who];
        Person& to = other.people[who];
        to.body->position = from.body->position;
        to.body->hp = from.body->hp;
        to.walker->facing = from.walker->facing;
        to.walker->state = from.walker->state;
        to.walker->speed = from.walker->speed;
        std::vector<uint8_t> bytes;
        {
            FileClass f("npc", bytes);
            from.controller->Save(f);
        }
        FileClass in("npc", FILE_READ | FILE_USER_BUFFER, bytes.data(), int(bytes.size()));
        to.controller->Load(in);
        to.last = from.last;
        to.last_plain = from.last_plain;
    }

    // The whole scene into a twin (made with this driver as its twin, its NPCs added alike):
    // every NPC, the player, the frame count and the referrer links (which the entities' own
    // records keep in the game).
    void Copy_All_Into(Driver& other) {
        for (size_t i = 0; i < people.size(); ++i)
            Copy_Into(other, i);
        other.player = player;
        other.frame = frame;
        other.referrers.clear();
        for (auto& [target, bodies] : referrers)
            for (Test_Body* b : bodies)
                for (size_t i = 0; i < people.size(); ++i)
                    if (people[i].body == b)
                        other.referrers[target].push_back(other.people[i].body);
    }

    std::vector<Person> people;
    Model_Entity_class* player_entity = nullptr;
    Model_Entity_class* car_entity = nullptr;
    Behaviour_Target_Info player;
    std::map<Model_Entity_class*, std::vector<Test_Body*>> referrers;
    int frame = 0;

    static ai_test::City& City() {
        static ai_test::City city;
        return city;
    }

  private:
    Model_Entity_class* Prop(const char* name) {
        const Vector3D at(0, 0, 0);
        auto* e = new Model_Entity_class("box.tkm", name, space, 0, &at, nullptr, nullptr, 10, 0);
        e->saved_id = e->Id(); // a record's save ids resolve to the same entities
        return e;
    }
    Space_class* space;
    const Driver* twin;
    // Every body's view of the player, the player's car and the other NPCs of this frame.
    void Describe() {
        Behaviour_Target_Info car;
        car.car = true;
        car.player_car = true;
        car.driver = player_entity;
        car.position = player.position;
        car.half_width = 1.0f;
        car.radius = 2.5f;
        for (Person& p : people) {
            Test_Body& b = *p.body;
            b.entities[player_entity] = player;
            b.entities[car_entity] = car;
            for (Person& q : people) {
                Behaviour_Target_Info i = Npc_At(0, q.type);
                i.position = q.body->position;
                i.alive = !q.body->dead;
                i.behaviour = q.controller->Behaviour();
                i.half_width = 0.3f;
                b.entities[q.entity] = i;
            }
        }
    }
    void Record() {
        char line[256];
        for (Person& p : people) {
            BehaviourState& m = p.Mind();
            const std::string plain_now =
                std::string(StateName(m.Current())) + " " + std::to_string(m.activity);
            const std::string now = plain_now + " (" + m.reason + ")";
            const auto add = [&](std::string& to, const std::string& text) {
                std::snprintf(line, sizeof line, "%7.1f %-8s %s\n", double(frame) * double(DT),
                              p.name.c_str(), text.c_str());
                to += line;
            };
            if (now != p.last)
                add(log, now);
            if (plain_now != p.last_plain)
                add(plain, plain_now);
            p.last = now;
            p.last_plain = plain_now;
        }
    }
    std::string log, plain;
};

// The committed log of a scenario (tests/behaviour/golden/<name>.txt). With the environment
// variable UPDATE_GOLDEN set, the log is written there instead and the check passes.
inline void Expect_Golden(const std::string& name, const std::string& log) {
    std::string dir = __FILE__;
    dir = dir.substr(0, dir.find_last_of('/')) + "/golden/";
    const std::string path = dir + name + ".txt";
    if (std::getenv("UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << log;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "no committed log " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(log, golden.str()) << "scenario " << name << " differs from " << path;
}

} // namespace scenario
