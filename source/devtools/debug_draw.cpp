// The wire debug markers (see debug_draw.h).
#include "devtools/debug_draw.h"

#include "render/render_device.h"

// Breaks wire shapes into single line calls on a render device, with colours as four floats from 0
// to 255. The cross and the line use the current device and do nothing without one; the boxes are
// given theirs. All but the cross set the shared wire state first.
const Render_State_Record& Wire_Render_State = FLAT_DEBUG_RENDER_STATE;

namespace {

struct Line_Color {
    float rgba[4];
};

// 0xffff00 becomes 255, 255, 0, 0: the top byte is dropped and the fourth value is 0.
Line_Color Unpacked(uint32_t color) {
    return {{float((color >> 16) & 255), float((color >> 8) & 255), float(color & 255), 0.0f}};
}

} // namespace

// Leaves the render state alone, so the lines are drawn in whatever state the caller has set; each
// arm is 2s long.
void Draw_Wire_Cross(const Vector3D& p, float s, const float* color) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Draw_Line_3D({p.x - s, p.y, p.z}, {p.x + s, p.y, p.z}, color);
    device->Draw_Line_3D({p.x, p.y - s, p.z}, {p.x, p.y + s, p.z}, color);
    device->Draw_Line_3D({p.x, p.y, p.z - s}, {p.x, p.y, p.z + s}, color);
}

void Draw_Wire_Line(const Vector3D& from, const Vector3D& to, const float* color) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    device->Set_Render_State(Wire_Render_State);
    device->Draw_Line_3D(from, to, color);
}

void Draw_Wire_Box(const Box3D& box, RenderDevice& device, uint32_t color) {
    device.Set_Render_State(Wire_Render_State);
    const Line_Color c = Unpacked(color);
    const Vector3D& a = box.min;
    const Vector3D& b = box.max;
    // Four edges at each z level make 8, and the uprights below bring the total to 12.
    for (float z : {a.z, b.z}) {
        device.Draw_Line_3D({a.x, a.y, z}, {b.x, a.y, z}, c.rgba);
        device.Draw_Line_3D({a.x, b.y, z}, {b.x, b.y, z}, c.rgba);
        device.Draw_Line_3D({a.x, a.y, z}, {a.x, b.y, z}, c.rgba);
        device.Draw_Line_3D({b.x, a.y, z}, {b.x, b.y, z}, c.rgba);
    }
    for (float x : {a.x, b.x})
        for (float y : {a.y, b.y})
            device.Draw_Line_3D({x, y, a.z}, {x, y, b.z}, c.rgba);
}

void Draw_Wire_Oriented_Box(const OrientedBox3D& box, RenderDevice& device, uint32_t color) {
    Draw_Wire_Oriented_Box(box, device, Unpacked(color).rgba);
}

void Draw_Wire_Oriented_Box(const OrientedBox3D& box, RenderDevice& device, const float* rgba) {
    device.Set_Render_State(Wire_Render_State);
    const Vector3D axis[3] = {box.axes.Row(0) * box.half_extents.x,
                              box.axes.Row(1) * box.half_extents.y,
                              box.axes.Row(2) * box.half_extents.z};
    // Each group of four edges runs along one axis; the signs of the other two go (-,-),
    // (fast +), (slow +), (both +).
    struct Group {
        int along, slow, fast;
    };
    const Group groups[3] = {{2, 0, 1}, {0, 2, 1}, {1, 2, 0}};
    for (const Group& g : groups)
        for (int k = 0; k < 4; ++k) {
            // The centre of one edge, from which half the edge runs each way. In the first group
            // with k = 1 it is center - axis[0] + axis[1], and the line spans axis[2] on both
            // sides.
            const Vector3D middle = box.center + axis[g.slow] * ((k & 2) ? 1.0f : -1.0f) +
                                    axis[g.fast] * ((k & 1) ? 1.0f : -1.0f);
            device.Draw_Line_3D(middle - axis[g.along], middle + axis[g.along], rgba);
        }
}
