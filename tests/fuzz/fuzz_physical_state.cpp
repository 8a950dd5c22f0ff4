// Fuzz target of the physical entity's two readers of outside bytes. The first input byte
// chooses the reader (bit 0 clear: the state message 40 as a peer sends it, the rest being the
// payload with its length word; set: the saved-game state of a body). What was read is used:
// a parsed message is packed again and must parse to the same values; a loaded state is saved
// again and must give back the bytes it was read from (the launcher's save id, which resolves
// to nothing here, as 0; velocities beyond the velocity guard's limits as limited), with a level
// the steps know and every float a number, and the immersion update of the next frame runs over
// it.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "kernel/message.h"
#include "model/model.h"
#include "model/model_element.h"
#include "physics/dynamic_entity.h"
#include "space/world_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// One body over a hand-built model in a world of its own, made once; at exit the body goes
// first, then its model and its world.
struct Body_Place {
    std::unique_ptr<World_Space_class> world =
        std::make_unique<World_Space_class>("world", nullptr);
    std::unique_ptr<CModel> model = std::make_unique<CModel>();
    std::unique_ptr<Dynamic_Entity_class> body;
    Body_Place() {
        model->AddNode(new CModelNode(), 0);
        model->SetNodeElement(0, new CGeomObject(), false);
        model->radius = 1.0f;
        model->bounds = Box3D{{-1, -1, -1}, {1, 1, 1}};
        body = std::make_unique<Dynamic_Entity_class>(nullptr, "body", world.get(), 0, nullptr,
                                                      nullptr, model.get(), 10, 0);
    }
};

Dynamic_Entity_class& Body() {
    static Body_Place place;
    return *place.body;
}

std::vector<uint8_t> With_Head(uint8_t head, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes{head};
    bytes.insert(bytes.end(), data, data + size);
    return bytes;
}

std::vector<uint8_t> Saved(const Dynamic_Entity_class& body) {
    Physics_Save_Writer out;
    body.Save_Physical_State(out);
    return out.Bytes();
}

bool Same(const Physics_State_Message& a, const Physics_State_Message& b) {
    return a.position == b.position && a.angles == b.angles && a.location == b.location &&
           a.velocity == b.velocity && a.angular_velocity == b.angular_velocity &&
           a.sleeping == b.sleeping && a.hit_points == b.hit_points;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds;
    Physics_State_Message m;
    m.position = Vector3D(1, 2, 3);
    m.angles = Vector3D(0.1f, 0.2f, 0.3f);
    m.location = 5;
    m.velocity = Vector3D(0, 0, -9.8f);
    m.sleeping = 1;
    m.hit_points = 500;
    uint8_t buffer[MESSAGE_BUFFER_SIZE];
    const uint32_t length = Pack_Physics_State(m, buffer, sizeof buffer);
    seeds.push_back({"state message", With_Head(0, buffer, length)});

    Dynamic_Entity_class& body = Body();
    std::vector<uint8_t> plain = Saved(body);
    seeds.push_back({"saved state", With_Head(1, plain.data(), plain.size())});
    body.transform_history = new TransformHistory;
    body.transform_history->Reset();
    body.Velocity() = Vector3D(1, 2, 3);
    std::vector<uint8_t> history = Saved(body);
    seeds.push_back({"saved state with history", With_Head(1, history.data(), history.size())});
    delete body.transform_history;
    body.transform_history = nullptr;
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    const size_t count = size - 1;
    if (!(data[0] & 1)) {
        Physics_State_Message m;
        if (!Parse_Physics_State(rest, uint32_t(std::min<size_t>(count, MESSAGE_BUFFER_SIZE)), m))
            return 0;
        uint8_t buffer[MESSAGE_BUFFER_SIZE];
        const uint32_t length = Pack_Physics_State(m, buffer, sizeof buffer);
        Physics_State_Message again;
        if (!length || !Parse_Physics_State(buffer, length, again) || !Same(m, again))
            fuzz::Fail("fuzz_physical_state", "a parsed state message does not pack back");
        return 0;
    }
    Dynamic_Entity_class& body = Body();
    Physics_Save_Reader in(rest, count);
    if (!body.Load_Physical_State(in))
        return 0;
    if (body.Physics_Level() < 1 || body.Physics_Level() > 3)
        fuzz::Fail("fuzz_physical_state", "a loaded state has a level no step knows");
    const TransformHistory* h = body.transform_history;
    if (!Is_Finite(body.Velocity()) || !Is_Finite(body.Angular_Velocity()) ||
        !std::isfinite(body.forward_speed) || !std::isfinite(body.water_level) ||
        (h && (!std::isfinite(h->accumulated_time) || !std::isfinite(h->snapshot_time) ||
               !Is_Finite(h->position_a) || !Is_Finite(h->orientation_a) ||
               !Is_Finite(h->position_b) || !Is_Finite(h->orientation_b))))
        fuzz::Fail("fuzz_physical_state", "a loaded state keeps a value that is not a number");
    std::vector<uint8_t> read(rest, rest + in.Position());
    const std::vector<uint8_t> written = Saved(body);
    // The launcher's save id sits 4 + 4 + 4 bytes before the end (speed, water, immersion
    // and the end mark follow it).
    if (read.size() != written.size() || read.size() < 14)
        fuzz::Fail("fuzz_physical_state", "a loaded state saves to another length");
    // The velocities (bytes 5 to 28) come back as read unless the velocity guard limited them.
    constexpr size_t VELOCITIES = 5;
    float velocities[6];
    std::memcpy(velocities, read.data() + VELOCITIES, sizeof velocities);
    const bool within =
        std::all_of(velocities, velocities + 3, [](float v) { return std::fabs(v) <= 500.0f; }) &&
        std::all_of(velocities + 3, velocities + 6, [](float w) { return std::fabs(w) <= 40.0f; });
    if (!within)
        std::memcpy(read.data() + VELOCITIES, written.data() + VELOCITIES, sizeof velocities);
    std::memset(read.data() + read.size() - 14, 0, 4);
    // Any non-zero history word means a history; it is saved as 1.
    constexpr size_t HISTORY_WORD = 1 + 4 + 12 + 12;
    uint32_t history;
    std::memcpy(&history, read.data() + HISTORY_WORD, 4);
    if (history) {
        history = 1;
        std::memcpy(read.data() + HISTORY_WORD, &history, 4);
    }
    if (read != written)
        fuzz::Fail("fuzz_physical_state", "a loaded state saves to other bytes");
    // What the first frame after a load does with the water level.
    body.UpdateImmersion();
    delete body.transform_history;
    body.transform_history = nullptr;
    return 0;
}
