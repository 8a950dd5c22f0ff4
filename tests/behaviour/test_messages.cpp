// Game messages on their way from an NPC's controller to its behaviour: which are delivered,
// which refused (a peer's object messages, objects that name no entity, a sleeping NPC), and
// the sender resolved by its kernel id.
#include "behaviour_fixture.h"

#include "behaviour/npc_controller.h"
#include "kernel/message.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Sends packed messages straight into an NpcController and checks what Deliver returns and, for
// the table of messages, what reaches a behaviour part. The logging part takes over the frightened
// slot, so it records a message only once the controller has accepted it and the behaviour has
// passed it on. It writes into a vector owned by the test, which is cleared before each row, so
// afterwards the log holds one entry or none.
struct Message_Log_Part final : BehaviourPart {
    Message_Log_Part(BehaviourState& b, std::vector<std::pair<int, Model_Entity_class*>>& log)
        : BehaviourPart(b, PART_FRIGHTENED), log(log) {}
    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        if (slot == SLOT_MESSAGE)
            log.push_back({a.number, a.first});
    }
    std::vector<std::pair<int, Model_Entity_class*>>& log;
};

// A packed message: the length word, the number, then one data word.
std::vector<uint8_t> Packed(uint8_t number, uint32_t word) {
    // Nine bytes are 4 for the length, 1 for the number and 4 for the word; the length counts
    // itself. The word starts at the unaligned offset 5, hence the memcpy.
    std::vector<uint8_t> p(9);
    const uint32_t length = 9;
    std::memcpy(p.data(), &length, 4);
    p[4] = number;
    std::memcpy(p.data() + 5, &word, 4);
    return p;
}

TEST(BehaviourMessages, DeliveredAndRefused) {
    auto* body = new Test_Body;
    Model_Entity_class* player = body->Add(1, Player_At(3));
    Model_Entity_class* car = body->Add(2, Behaviour_Target_Info{});
    // The controller takes ownership of the body; the raw pointer stays usable for Resolve as long
    // as c lives.
    NpcController c(std::unique_ptr<Behaviour_Body>(body), NPC_TYPE_BANDIT);
    std::vector<std::pair<int, Model_Entity_class*>> log;
    static_cast<NpcBehaviour*>(c.Behaviour())
        ->Replace_Part(PART_FRIGHTENED, std::make_unique<Message_Log_Part>(*c.Behaviour(), log));
    const struct {
        const char* what;
        uint8_t number;
        uint32_t sender, word;
        bool remote;
        bool delivered;
    } rows[] = {
        {"a used car", 8, 1, 2, false, true},
        {"a used object that is no entity", 8, 1, 99, false, false},
        {"a used object, no object", 8, 1, 0, false, false},
        {"a used car, from a peer", 8, 1, 2, true, false},
        {"damage by the player", 100, 2, 1, false, true},
        {"damage, from a peer", 100, 2, 1, true, false},
        {"inventory taken", 105, 1, 2, false, true},
        {"inventory taken, from a peer", 105, 1, 2, true, false},
        {"inventory taken, no holder", 105, 1, 77, false, false},
        {"a weapon drawn, from a peer", 102, 1, 0, true, true},
        {"a car alarm of an unknown sender", 109, 55, 1, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        log.clear();
        const std::vector<uint8_t> p = Packed(r.number, r.word);
        EXPECT_EQ(c.Deliver(r.sender, p.data(), r.remote), r.delivered);
        ASSERT_EQ(log.size(), r.delivered ? 1u : 0u);
        if (r.delivered) {
            EXPECT_EQ(log[0].first, r.number);
            // The part must get whatever the body finds for the sender's id, also for the alarm,
            // whose sender 55 was never added.
            EXPECT_EQ(log[0].second, body->Resolve(r.sender));
        }
    }
    // A cut message and a sleeping NPC deliver nothing.
    const uint32_t four = 4;
    // A length of 4 covers just the length word itself, so no message number follows.
    uint8_t empty[4];
    std::memcpy(empty, &four, 4);
    EXPECT_FALSE(c.Deliver(1, empty, false));
    std::vector<uint8_t> cut = Packed(8, 2);
    // Length 7 leaves only 2 of the 4 bytes of the object id that message 8 carries.
    const uint32_t seven = 7;
    std::memcpy(cut.data(), &seven, 4);
    EXPECT_FALSE(c.Deliver(1, cut.data(), false));
    c.Behaviour()->OnSleep();
    EXPECT_FALSE(c.Deliver(1, Packed(104, 0).data(), false));
    (void)player;
    (void)car;
}

TEST(BehaviourMessages, ControllerWithoutBehaviourTakesNothing) {
    // Given directly to the controller, type -1 creates no behaviour, so there is nothing to
    // deliver to.
    NpcController c(std::make_unique<Test_Body>(), -1);
    EXPECT_FALSE(c.Deliver(1, Packed(104, 0).data(), false));
    EXPECT_EQ(c.Behaviour_State(), nullptr);
}

} // namespace
