// Fuzz target of an NPC's saved controller block with its behaviour (NpcController::Load,
// part of every NPC's saved state). Each input is read from a memory block as the block (the
// seeds: fresh NPCs of the four types and one without behaviour, a civilian with queued,
// deferred and timed work, one with fear and a push memory, one whose executor holds a
// program, one that fled from a point, a guarding bandit and a fighting cop, written by
// Save); a block that
// loads must save to bytes that load and save again to the same bytes, and one that does not must
// fail with a text.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "behaviour/npc_behaviour_types.h"
#include "behaviour/npc_controller.h"
#include "behaviour/offensive.h"
#include "core/error.h"
#include "core/file.h"
#include "mission/human_characteristics.h"
#include "people/human.h"

#include <cstring>
#include <vector>

namespace {

// A body with nothing around it.
struct Empty_Body final : Behaviour_Body {
    Model_Entity_class* Self() override { return nullptr; }
    CHumanCharacteristics& Characteristics() override { return values; }
    int Hit_Points() override { return 100; }
    int Max_Hit_Points() override { return 100; }
    bool Dead() override { return false; }
    bool In_Car() override { return false; }
    bool Passenger() override { return false; }
    Vector3D Position() override { return {}; }
    bool Has_Weapon_Of_Class(int) override { return false; }
    void Request_Action(const HumanActionRequest&) override {}
    void Cancel_Action(uint32_t) override {}
    void Reset_Movement_Mode() override {}
    Behaviour_Target_Info Describe(Model_Entity_class*) override { return {}; }
    bool Near_Player(float) override { return false; }
    Behaviour_Car_AI* Car_AI() override { return nullptr; }
    Model_Entity_class* Resolve(uint32_t) override { return nullptr; }
    void Eye(Vector3D& eye, Vector3D& direction) override { direction = Vector3D(1, 0, 0); }
    bool First_Frame() override { return false; }
    void Candidates(const Vector3D&, float, std::vector<Model_Entity_class*>&) override {}
    bool Line_Clear(const Vector3D&, Model_Entity_class*, const Vector3D&) override { return true; }
    bool Walk_Near(const Vector3D&, bool) override { return false; }
    bool Walking_Near(const Vector3D&) override { return false; }
    void Start_Walking(int) override {}
    void Stop_Walking() override {}
    CHumanCharacteristics values;
};

std::vector<uint8_t> Block_Of(NpcController& c) {
    return fuzz::Written_Bytes("fuzz_behaviour_records", "the block", [&](FileClass& f) {
        c.Save(f);
        return true;
    });
}

std::vector<uint8_t> Fresh(int type) {
    NpcController c(std::make_unique<Empty_Body>(), type);
    return Block_Of(c);
}

std::vector<uint8_t> Busy() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_CIVILIAN);
    BehaviourState& b = *c.Behaviour();
    b.history.Tick(3);
    b.history.Push(STATE_FLEEING);
    b.AddTimer(4, 2.5f);
    DeferredRequest d;
    d.first_state = STATE_FLEEING;
    d.position = Vector3D(1, 2, 3);
    d.condition = DEFERRED_NEVER;
    d.max_failures = 4;
    b.RequestDeferredState(d);
    b.queue.push_back({STATE_FLEEING, nullptr, Vector3D(4, 5, 6), 1, STATE_PANICKED});
    return Block_Of(c);
}

// A civilian afraid of an explosion, who remembers two pushes (spliced into the annoyed
// block, which a fresh civilian's block ends with before the annoyed in car, driving and
// fleeing blocks and the mark).
std::vector<uint8_t> Afraid_And_Pushed() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_CIVILIAN);
    BehaviourState& b = *c.Behaviour();
    b.Body().Characteristics().values[HV_HEAR_FACTOR] = 1;
    uint8_t blast[17] = {};
    const float f[4] = {1, 0, 0, 10};
    std::memcpy(blast, f, 16);
    blast[16] = 1;
    b.OnMessage(nullptr, 107, blast, sizeof blast);
    b.TickFearLevel(0.5f);
    std::vector<uint8_t> bytes = Block_Of(c);
    const size_t fleeing = 13, driving = 19, annoyed_in_car = 1, empty_annoyed = 5;
    const size_t at = bytes.size() - 1 - fleeing - driving - annoyed_in_car - empty_annoyed;
    const std::vector<uint8_t> records = {
        1,    0, 0, 0, 0, 0, 0, 0,    0,    0, 0xc0, 0x3f, 0,    0, 0x80, 0x3e, 1, 0,    0,   0,
        0x22, 0, 0, 0, 0, 0, 0, 0x40, 0x3f, 0, 0,    0x00, 0x3e, 0, 0,    0,    0, 0x22, 0x21};
    bytes.erase(bytes.begin() + std::ptrdiff_t(at),
                bytes.begin() + std::ptrdiff_t(at + empty_annoyed));
    bytes.insert(bytes.begin() + std::ptrdiff_t(at), records.begin(), records.end());
    return bytes;
}

// A civilian that fled from a point and came back (its fleeing block keeps the point).
std::vector<uint8_t> Fled() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_CIVILIAN);
    BehaviourState& b = *c.Behaviour();
    b.queue.push_back({STATE_FLEEING, nullptr, Vector3D(3, 4, 0), 1, STATE_NONE});
    b.Update(0.1f);
    b.Update(0.1f);
    return Block_Of(c);
}

// A civilian whose executor holds a program of two free points.
std::vector<uint8_t> Walking() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_CIVILIAN);
    auto program = std::make_unique<MovementProgram>();
    program->waypoints = {{WP_PLAIN, nullptr, {1, 2}, nullptr, nullptr},
                          {WP_PRECISE, nullptr, {3, 4}, nullptr, nullptr}};
    program->mode = WALK_TO_POINT;
    c.Walking().executor.SetProgram(std::move(program));
    return Block_Of(c);
}

// A bandit guarding a walking post.
std::vector<uint8_t> Guarding() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_BANDIT);
    static_cast<NpcBehaviour*>(c.Behaviour())->SetGuardPost(true, true, 5, 6, 10, 20);
    return Block_Of(c);
}

// A cop attacking: a visible and a lost target (of no entity) and a point target that is the
// current one.
std::vector<uint8_t> Fighting() {
    NpcController c(std::make_unique<Empty_Body>(), NPC_TYPE_COP);
    auto* state =
        dynamic_cast<Offensive*>(static_cast<NpcBehaviour*>(c.Behaviour())->Part(PART_OFFENSIVE));
    const std::vector<uint8_t> block =
        fuzz::Written_Bytes("fuzz_behaviour_records", "the attacking block", [](FileClass& f) {
            for (int list = 0; list < 3; ++list) {
                f.Write_Int32(1);
                f.Write_Int32(0);
                for (float v : {1.0f, 2.0f, 3.0f})
                    f.Write_Float(v);
                f.Write_Int32(list == 0 ? 1 : 0);
                f.Write_Int32(list == 2 ? 9 : 0);
                for (float v : {4.0f, 5.0f, 6.0f, 2.0f})
                    f.Write_Float(v);
                f.Write_Byte('p');
            }
            f.Write_Float(0.5f);
            f.Write_Float(5.0f);
            f.Write_Byte('s');
            f.Write_Int32(0);
            for (float v : {1.0f, 2.0f, 3.0f, 0.0f, 1.0f})
                f.Write_Float(v);
            f.Write_Byte('d');
            return true;
        });
    FileClass in("fuzz", FILE_READ | FILE_USER_BUFFER, block.data(), int(block.size()));
    state->Load(in);
    return Block_Of(c);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {{"none", Fresh(-1)},
            {"civilian", Fresh(0)},
            {"neutral", Fresh(1)},
            {"bandit", Fresh(2)},
            {"cop", Fresh(3)},
            {"busy civilian", Busy()},
            {"afraid and pushed civilian", Afraid_And_Pushed()},
            {"walking civilian", Walking()},
            {"fled civilian", Fled()},
            {"guarding bandit", Guarding()},
            {"fighting cop", Fighting()}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileClass file("fuzz", FILE_READ | FILE_USER_BUFFER, data, int(size));
    NpcController c(std::make_unique<Empty_Body>(), -1);
    try {
        c.Load(file);
    } catch (const Engine_Error& e) {
        if (!*e.Text())
            fuzz::Fail("fuzz_behaviour_records", "a failed load without a text");
        return 0;
    }
    const std::vector<uint8_t> first = Block_Of(c);
    FileClass again("fuzz", FILE_READ | FILE_USER_BUFFER, first.data(), int(first.size()));
    NpcController d(std::make_unique<Empty_Body>(), -1);
    d.Load(again);
    if (Block_Of(d) != first)
        fuzz::Fail("fuzz_behaviour_records", "a saved block loads and saves to other bytes");
    return 0;
}
