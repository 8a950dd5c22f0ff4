// The frame statistics meter (see fps_meter.h).
#include "devtools/fps_meter.h"

#include "core/memory.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "people/npc.h"
#include "platform/sound_device.h"
#include "render/device_texture.h"
#include "render/render_device.h"
#include "vehicles/car_entity.h"

#include <cstdio>

float Displayed_FPS = 0.0f;

namespace {

// The second figure of the sound line: cleared every frame, raised by nothing.
int Second_Sound_Counter = 0;

constexpr uint8_t FPS_SUBCODE_FIGURE = 1;
// A subcode-1 payload that carries the float: length word, subcode, four bytes.
constexpr uint32_t FPS_FIGURE_PAYLOAD = 9;

// F = live minus those counted at a level; the level counts are cleared.
struct Level_Figures {
    int live, level[3], rest;
};
// The counts are copied before they are zeroed through the reference. With 10 live and counts 3,
// 2, 1 the rest is 4, and the next interval starts from 0, 0, 0.
Level_Figures Take_Levels(int live, int (&counts)[3]) {
    Level_Figures f{
        live, {counts[0], counts[1], counts[2]}, live - counts[0] - counts[1] - counts[2]};
    counts[0] = counts[1] = counts[2] = 0;
    return f;
}

} // namespace

FPS_Meter_class::FPS_Meter_class() : ExecuteObject(FPS_METER_PRIORITY, FPS_METER_NAME, 0) {
    Set_Draw_Order(FPS_METER_DRAW_ORDER);
}

void FPS_Meter_class::Execute(float) {
    // The meter puts itself on the draw list anew at each Execute.
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
    Second_Sound_Counter = 0;
}

bool FPS_Meter_class::Message(uint32_t code, uint32_t, uint32_t, const uint8_t* payload) {
    if ((code & MESSAGE_CHANNEL_MASK) != MESSAGE_CHANNEL_GAME)
        return false;
    Message_Reader reader(payload);
    const uint8_t subcode = reader.Read_Byte();
    // A message whose subcode cannot be read is refused, while a figure message that is too short
    // is accepted further down and ignored.
    if (!reader.Ok())
        return false;
    if (subcode == 2 || subcode == 3)
        return true;
    // Subcodes 2 and 3 have already returned, so the test for a sending player applies to the
    // figure alone.
    if (subcode != FPS_SUBCODE_FIGURE || Replication_Sending_Player() != 0)
        return false;
    if (reader.Length() < FPS_FIGURE_PAYLOAD)
        return true;
    const float figure = reader.Read_Real();
    if (reader.Ok()) {
        // Both copies are written together and only after a good read, so a failed read leaves the
        // previous figure in each.
        fps = figure;
        Displayed_FPS = figure;
    }
    return true;
}

// Calling this twice between frames changes the result: the second call finds the level counts at
// 0, so 10 live cars show as F:10.
void FPS_Meter_class::Format_Lines(char (&lines)[5][1000]) {
    PageAllocator& allocator = Global_Page_Allocator();
    allocator.Update_Stats();
    const Memory_Statistics m = allocator.Stats();
    const Level_Figures cars = Take_Levels(Car_Stats().live, Car_Stats().frames_at_level);
    const Level_Figures humans =
        Take_Levels(HumanEntity::Instance_Count(), Npc_Stats().frames_at_level);
    std::snprintf(lines[0], sizeof lines[0],
                  "\xDA"
                  "M:%lld(%lld,%lld) C:%i(1:%i,2:%i,3:%i,F:%i) H:%i(1:%i,2:%i,3:%i,F:%i)",
                  (long long)m.used_bytes, (long long)m.committed_bytes,
                  (long long)m.free_list_bytes, cars.live, cars.level[0], cars.level[1],
                  cars.level[2], cars.rest, humans.live, humans.level[0], humans.level[1],
                  humans.level[2], humans.rest);

    // Without a render device the record keeps its default-constructed values.
    Render_Frame_Statistics r;
    if (Render_Device)
        r = Render_Device->frame_stats;
    // This sum is also the divisor of the portal size below, hence the test for zero there.
    const int clipped = r.prepared + r.clip_calls;
    // Nothing adds to the portal figures: their sum, count and null count stay 0.
    const float portal_sum = 0.0f;
    const int portals = 0, null_portals = 0;
    std::snprintf(lines[1], sizeof lines[1],
                  "Draw Poly %d (%d) Trunc Poly %d Portal Size %3.1f Portals %d Null Port %d ",
                  r.polygons, r.triangles, clipped,
                  double(clipped > 0 ? portal_sum / float(clipped) : 0.0f), portals, null_portals);

    std::snprintf(lines[2], sizeof lines[2], "Sound Channels %d %d ",
                  g_Sound_Device ? g_Sound_Device->playing_voices : 0, Second_Sound_Counter);

    // Any texture manager supplies the frame figures, but the chunk figures come only from a
    // D3DTextureManager. Whatever is not supplied keeps its default-constructed values.
    Texture_Frame_Statistics t;
    Texture_Chunk_Statistics c;
    if (TextureManager* manager = Current_Texture_Manager) {
        t = manager->Previous_Frame_Statistics();
        if (auto* device = dynamic_cast<D3DTextureManager*>(manager))
            c = device->Chunk_Statistics();
    }
    std::snprintf(lines[3], sizeof lines[3], "LdV %d LdM %d CrC %d FrC %d Set %d", t.bound,
                  t.copies_loaded, t.chunks_created, t.chunks_released, t.stage_changes);
    std::snprintf(lines[4], sizeof lines[4], "UsC %d(%lld) FrC %d(%lld) Frg %d FrMem %lld",
                  c.chunks_owned, (long long)c.bytes_owned, c.free_chunks, (long long)c.free_bytes,
                  c.free_runs, (long long)c.idle_bytes);
}

void FPS_Meter_class::Draw() {
    // Static storage keeps 5000 bytes off the stack; each draw overwrites the text of the one
    // before.
    static char lines[5][1000];
    // Formatting precedes the device test, so the level counts are cleared even when there is no
    // device to draw on. All five lines are then handed over without looking at any setting.
    Format_Lines(lines);
    if (RenderDevice* device = Render_Device)
        for (int i = 0; i < 5; ++i)
            device->Draw_Text(FPS_METER_LINE_X, FPS_METER_LINE_Y[i], lines[i], false, nullptr);
}

void Install_Frame_Meter() {
    // Only the builder is registered here; the meter is made when the step runs. The lambda
    // captures nothing, and it ignores its flag, so every run of the step makes a new meter.
    Set_Entity_Step_Builder(ENTITY_STEP_FPS_INFO, [](GameApplication& game, bool) {
        game.Set_Frame_Meter(new FPS_Meter_class);
    });
}
