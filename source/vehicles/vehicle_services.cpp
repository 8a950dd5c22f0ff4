// The cars' joints with the running game: the services of the car entity that the game fills
// (drawing through the render device, the Alt key) and the model entity's question whether a
// car is occupied. (The colour and car tables are the game data tables', mission/.)
#include "vehicles/car_entity.h"

#include "kernel/game_application.h"
#include "render/draw2d.h"
#include "render/render_device.h"
#include "sys/window.h"

namespace {

// The car's debug drawing through the render device: texts and rectangles on the 640x480
// virtual screen (rectangles scaled to the device's screen), lines and flat polygons between
// world points projected through the device's camera (nothing for a point behind it).
void Draw_Text(int x, int y, const char* text) {
    if (Render_Device)
        Render_Device->Draw_Text(x, y, text, false, nullptr);
}

void Draw_Rect(float x0, float y0, float x1, float y1, const float* rgba) {
    RenderDevice* device = Render_Device;
    if (!device)
        return;
    const float sx = float(device->Get_Screen_Width()) / 640.0f;
    const float sy = float(device->Get_Screen_Height()) / 480.0f;
    const float rect[4] = {x0 * sx, y0 * sy, x1 * sx, y1 * sy};
    device->Draw_Rect_2D(rect, 0.0f, rgba);
}

void Draw_Line(const Vector3D& from, const Vector3D& to, const float* rgba) {
    RenderDevice* device = Render_Device;
    Vector3D a, b;
    if (device && device->Project_Point(from, a) >= 0 && device->Project_Point(to, b) >= 0)
        device->Draw_Line_3D(a, b, rgba);
}

void Draw_Polygon(const Vector3D* points, int count, const float* rgba) {
    if (!Render_Device || count < 3 || count > SCREEN_POLYGON_MAX)
        return;
    Screen_Vertex_2D vertices[SCREEN_POLYGON_MAX];
    for (int i = 0; i < count; ++i) {
        Screen_Vertex_2D& v = vertices[i];
        v.x = points[i].x, v.y = points[i].y, v.depth = points[i].z;
        v.red = rgba[0], v.green = rgba[1], v.blue = rgba[2], v.alpha = rgba[3];
    }
    Render_Device->Draw_Polygon_Projected(vertices, count);
}

} // namespace

bool Car_Occupied(const Model_Entity_class& entity) {
    const auto* car = dynamic_cast<const CarEntity*>(&entity);
    return car && (car->driver || car->Has_Passengers());
}

void Install_Vehicle_Services() {
    Model_Entity_class::Behaviour_Services().car_occupied = Car_Occupied;
    Car_Entity_Services& s = Car_Services();
    s.draw_text = Draw_Text;
    s.draw_rect = Draw_Rect;
    s.draw_line = Draw_Line;
    s.draw_polygon = Draw_Polygon;
    s.alt_held = sys::Alt_Key_Down;
}
