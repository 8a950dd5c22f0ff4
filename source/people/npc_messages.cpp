// The NPC human's game messages, its place in the AI world, its footprint and its relay.
#include "people/npc.h"

#include "ai/ai_universe.h"
#include "kernel/base_server.h"
#include "kernel/message.h"

// CHuman sees every message first, and its answer is returned except for the relay number, which
// always yields true.
bool HumanEntity::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    const bool handled = CHuman::Message(code, sender, target, payload);
    // The + 1 makes sure the number byte read below exists; a payload of the header alone stops
    // here.
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME ||
        Message_Length(payload) < MESSAGE_HEADER_SIZE + 1)
        return handled;
    const uint8_t number = payload[MESSAGE_HEADER_SIZE];
    if (number == MESSAGE_NPC_RELAY) {
        // The owner takes it without further effect; a copy hands it on.
        if (!(fields.flags & ENTITY_OWNED_HERE))
            SendRelay();
        return true;
    }
    // 101 is left out: it keeps the base class's answer and is not passed to the controller here.
    const bool behaviour_message = number == 8 || number == 100 || (number >= 102 && number <= 109);
    if (behaviour_message && controller && !(state & HUMAN_DEAD))
        controller->Game_Message(*this, sender, payload);
    return handled;
}

// Does nothing unless the space has an AI world and the person a controller.
void HumanEntity::EnterLocation(const Vector3D& position, Space_class* space, void*) {
    if (AIWorldSmall* world = GetAIWorldOfSpace(space))
        if (controller)
            controller->Enter_World(*this, position, world);
}

void HumanEntity::GetFootprint(float& x, float& y, float& radius) const {
    x = fields.position.x;
    y = fields.position.y;
    radius = NPC_FOOTPRINT_RADIUS;
}

void HumanEntity::SendRelay() {
    // Tested here as well as in Message, so a direct call on the owner sends nothing either.
    if (fields.flags & ENTITY_OWNED_HERE)
        return;
    Send_Message(Kernel(), NPC_RELAY_CODE, Id(), Id(), "b", int(MESSAGE_NPC_RELAY));
}
