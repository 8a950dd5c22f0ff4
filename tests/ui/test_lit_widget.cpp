// The lit widget models on the real device: the demo menu's pane and background drawn with the
// widget's own camera cover the screen rectangles their parts project to, whatever the world's
// camera and depth buffer held before.
#include "core/settings.h"
#include "gpu/gpu_test.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_library.h"
#include "render/d3d_render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"
#include "ui/lit_widget.h"
#include "ui/main_menu.h"
#include "writers/menu_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int W = 640, H = 480;

// The models' textures by name, a handle each, as the scene renderer gives them in the game.
std::vector<std::string> Texture_Names;
uint32_t Texture_Handle(const char* name) {
    for (size_t i = 0; i < Texture_Names.size(); ++i)
        if (Texture_Names[i] == name)
            return uint32_t(i + 1);
    Texture_Names.emplace_back(name);
    return uint32_t(Texture_Names.size());
}
Texture_class* Texture_Of(uint32_t handle) {
    if (handle < 1 || handle > Texture_Names.size() || !Current_Texture_Manager)
        return nullptr;
    return Current_Texture_Manager->Get_Texture(Texture_Names[handle - 1].c_str(), 0);
}

class LitWidget : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<writers::Human_File> files;
        std::string error;
        ASSERT_TRUE(writers::Demo_Menu_Files(files, error)) << error;
        ASSERT_TRUE(writers::Write_Data_Files(root.Path(), files, &error)) << error;
        saved_w = Settings().ScreenWidth, saved_h = Settings().ScreenHeight;
        Settings().ScreenWidth = W, Settings().ScreenHeight = H;
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        device = std::make_unique<D3DRenderDevice>(nullptr);
        device->Init(0, 0, true, W, H, true);
        // The world's view: another camera, somewhere else.
        device->Set_Viewport(0, 0, W, H, W / 2, H / 2, 1.0f, 0.4636480f);
        device->Set_Camera_Look_At(Vector3D(100, 50, 3), Vector3D(0, 50, 3), Vector3D(0, 0, 1));
        Render_Device = device.get();
        library = std::make_unique<CGameModelLibrary>();
        saved_library = Game_Model_Library();
        Game_Model_Library() = library.get();
        saved_resolver = Set_Model_Texture_Resolver(Texture_Handle);
        saved_texture_of = Model_Draw_Services().texture_of;
        Model_Draw_Services().texture_of = Texture_Of;
    }
    void TearDown() override {
        Model_Draw_Services().texture_of = saved_texture_of;
        Set_Model_Texture_Resolver(saved_resolver);
        Game_Model_Library() = saved_library;
        library.reset();
        Render_Device = nullptr;
        device.reset();
        Set_Current_Kernel(previous);
        Settings().ScreenWidth = saved_w, Settings().ScreenHeight = saved_h;
    }

    test::Temp_Data_Root root;
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
    std::unique_ptr<D3DRenderDevice> device;
    std::unique_ptr<CGameModelLibrary> library;
    CGameModelLibrary* saved_library = nullptr;
    Model_Texture_Resolver saved_resolver = nullptr;
    decltype(Model_Draw_Services().texture_of) saved_texture_of = nullptr;
    int saved_w = 0, saved_h = 0;
};

// Draws the widget in a new kernel frame whose depth buffer the world left at its nearest
// value.
gpu_test::Image Draw_Over_A_Near_World(Base_server& kernel, D3DRenderDevice& device,
                                       CLitWidgetModel& widget) {
    kernel.Execute(0.0f);
    device.Begin_Frame();
    device.Gpu()->Clear(gpu::CLEAR_DEPTH, 0, 0.0f);
    widget.Draw();
    gpu_test::Image picture = gpu_test::Read_Color(*device.Gpu());
    device.End_Frame();
    return picture;
}

bool Lit(const gpu_test::Image& picture, const UI_Rect& r) {
    return (picture.At(int((r.left + r.right) / 2), int((r.top + r.bottom) / 2)) & 0xFFFFFF) != 0;
}

bool Lit_At(const gpu_test::Image& picture, int x, int y) {
    return (picture.At(x, y) & 0xFFFFFF) != 0;
}

TEST_F(LitWidget, ThePanesSwingBetweenTheirClosedAndOpenParts) {
    // Points of the screen: inside the right pane's closed part only, inside the right pane's
    // open part only, inside the left pane's open part only, outside every pane.
    struct Point {
        int x, y;
    };
    const Point right_closed{530, 400}, right_open{300, 240}, left_open{150, 300},
        nowhere{620, 476};
    CLitWidgetModel* right = new CLitWidgetModel(MENU_RIGHT_PANE_MODEL, "right pane");
    CLitWidgetModel* left = new CLitWidgetModel(MENU_LEFT_PANE_MODEL, "left pane");
    for (CLitWidgetModel* pane : {right, left}) {
        Place_Menu_Scene_Model(*pane);
        ASSERT_TRUE(pane->Model() && pane->Actions());
        EXPECT_TRUE(pane->Actions()->GetState(PANE_CLOSED_STATE));
    }
    gpu_test::Image picture = Draw_Over_A_Near_World(kernel, *device, *right);
    EXPECT_TRUE(Lit_At(picture, right_closed.x, right_closed.y));
    EXPECT_FALSE(Lit_At(picture, right_open.x, right_open.y));
    EXPECT_FALSE(Lit_At(picture, nowhere.x, nowhere.y));
    picture = Draw_Over_A_Near_World(kernel, *device, *left);
    EXPECT_FALSE(Lit_At(picture, left_open.x, left_open.y));
    // Open.
    for (CLitWidgetModel* pane : {right, left})
        pane->Actions()->StartAction(PANE_ACTION);
    for (int frame = 0; frame < 3; ++frame)
        kernel.Execute(0.02f);
    for (CLitWidgetModel* pane : {right, left})
        EXPECT_FALSE(pane->Actions()->GetState(PANE_CLOSED_STATE));
    picture = Draw_Over_A_Near_World(kernel, *device, *right);
    EXPECT_FALSE(Lit_At(picture, right_closed.x, right_closed.y));
    EXPECT_TRUE(Lit_At(picture, right_open.x, right_open.y));
    picture = Draw_Over_A_Near_World(kernel, *device, *left);
    EXPECT_TRUE(Lit_At(picture, left_open.x, left_open.y));
    EXPECT_FALSE(Lit_At(picture, nowhere.x, nowhere.y));
    // And closed again.
    right->Actions()->StartAction(PANE_ACTION);
    for (int frame = 0; frame < 3; ++frame)
        kernel.Execute(0.02f);
    EXPECT_TRUE(right->Actions()->GetState(PANE_CLOSED_STATE));
    picture = Draw_Over_A_Near_World(kernel, *device, *right);
    EXPECT_TRUE(Lit_At(picture, right_closed.x, right_closed.y));
    EXPECT_FALSE(Lit_At(picture, right_open.x, right_open.y));
    // The device's view is the world's again.
    EXPECT_NEAR(device->Camera().position.x, 100.0f, 1e-4f);
    Delete_Execute(right);
    Delete_Execute(left);
}

TEST_F(LitWidget, TheButtonPartsLieApartOnTheScreenAndShowTheirFaces) {
    // The background: each button's part lies inside the screen, apart from the others, and
    // shows its face.
    CLitWidgetModel* background = new CLitWidgetModel(MENU_BG_MODEL, "background");
    Place_Menu_Scene_Model(*background);
    ASSERT_TRUE(background->Model());
    std::vector<UI_Rect> parts;
    background->BeginView();
    for (const Menu_Button_Part& b : MENU_BUTTONS) {
        const CModelNode* node = background->Model()->FindNode(b.node, false);
        ASSERT_TRUE(node) << b.node;
        UI_Rect r;
        ASSERT_TRUE(background->PartScreenRect(uint16_t(node->index), r)) << b.node;
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= W && r.bottom <= H) << b.node;
        for (const UI_Rect& other : parts)
            EXPECT_FALSE(r.left < other.right && other.left < r.right && r.top < other.bottom &&
                         other.top < r.bottom)
                << b.node;
        parts.push_back(r);
    }
    background->RestoreView();
    const gpu_test::Image picture = Draw_Over_A_Near_World(kernel, *device, *background);
    for (const UI_Rect& r : parts)
        EXPECT_TRUE(Lit(picture, r));
    // Each button swaps its own part's texture: the face whose pressed face it is given.
    for (const Menu_Button_Part& b : MENU_BUTTONS) {
        CButton* button =
            new CButton(nullptr, b.pressed_texture, background, b.node, nullptr, nullptr);
        ASSERT_TRUE(button->Slot()) << b.node;
        std::string face = b.pressed_texture;
        face.replace(face.find("2.mt"), 4, "1"); // names are kept without the extension
        EXPECT_EQ(std::string(button->Slot()->name.Text()), face) << b.node;
        Delete_Execute(button);
    }
    Delete_Execute(background);
    kernel.Execute(0.0f);
}

} // namespace
