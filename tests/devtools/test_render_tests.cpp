// The rendering test layers on a headless render device of 640 x 480: the polygon benchmark
// runs 100 frames through all of its tests, its keys, the draws per sample of test 5; the depth
// probe's text and cross; the texture timer's line; and the series fit.
#include "devtools/render_tests.h"

#include "core/log.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "render/d3d_render_device.h"
#include "render/texture_manager.h"
#include "support/test_support.h"

#include "window_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using devtest::Key;

// Gives each test its own kernel, log file and headless device. Layers made with plain new in a
// test belong to the kernel, so no test deletes them.
class Render_Test_Layers : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_Stdout(false);
        Log_Set_File(root.Host("engine.log").c_str());
        kernel = std::make_unique<Base_server>("kernel");
        // The kernel has to be current before a test makes a layer, since the layers are handed to
        // it without being passed to it by name.
        Set_Current_Kernel(kernel.get());
        device = std::make_unique<D3DRenderDevice>(nullptr);
        device->Init(0, 0, true, 640, 480, true);
        device->Set_Viewport(0, 0, 640, 480, 320, 240, 1.0f, 0.6f);
        // The layers draw through the global Render_Device, so the previous one is kept here and
        // put back in TearDown.
        saved = Render_Device;
        Render_Device = device.get();
    }
    void TearDown() override {
        // The kernel goes first because it deletes the layers, and their destructors may still
        // need Render_Device. Only then is the global restored and the device freed.
        kernel.reset();
        Set_Current_Kernel(nullptr);
        Render_Device = saved;
        device.reset();
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // One frame of the object's drawing on the device.
    void Frame(ExecuteObject& layer) {
        // Begin and end go to the fixture's device, while the layer draws on whatever
        // Render_Device points to; the two must be the same here.
        device->Begin_Frame();
        layer.Draw();
        device->End_Frame();
    }
    // Presses Shift (16), presses the key, then releases Shift, so that a later plain key counts
    // as unshifted. The layer acts on the keys but reports none of them as handled.
    static void Shifted(ExecuteObject& layer, uint32_t key) {
        EXPECT_FALSE(Key(layer, 16));
        EXPECT_FALSE(Key(layer, key));
        EXPECT_FALSE(Key(layer, 16, false));
    }

    test::Temp_Data_Root root;
    std::unique_ptr<Base_server> kernel;
    std::unique_ptr<D3DRenderDevice> device;
    RenderDevice* saved = nullptr;
};

TEST_F(Render_Test_Layers, TheBenchmarkRunsAHundredFramesThroughEveryTest) {
    auto* bench = new Test_DrawPolygone_class; // the kernel deletes it
    EXPECT_STREQ(bench->Name().Text(), "Test DrawPolygone");
    EXPECT_EQ(bench->Draw_Order(), 3);
    EXPECT_GT(bench->ns_per_tick, 0.0);
    EXPECT_EQ(Benchmark_Scale_Table[2][0], 0.01f);
    EXPECT_EQ(Benchmark_Scale_Table[7][1], 0.000001f);
    for (int frame = 0; frame < 100; ++frame) {
        if (frame > 0 && frame % 12 == 0)
            Shifted(*bench, 'I');
        // The device's counter keeps growing across frames, so only the difference around one
        // frame tells whether that frame drew.
        const uint64_t draws = device->Draw_Calls();
        Frame(*bench);
        EXPECT_GT(device->Draw_Calls(), draws);
        const int test = bench->test;
        SCOPED_TRACE(test);
        // Seven characters are "Test ", one digit and a space, which is enough for tests 0 to 7.
        EXPECT_EQ(bench->status.substr(0, 7), "Test " + std::to_string(test) + " ");
        if (test == 0)
            EXPECT_EQ(bench->result, "");
        else if (test == 6)
            EXPECT_EQ(bench->result.substr(0, 11), "Low Time = ");
        else
            EXPECT_EQ(bench->result.substr(0, 14), "Driver Time = ") << bench->result;
        if (test == 2 || test == 4)
            EXPECT_NE(bench->result.find("*area+"), std::string::npos);
        if (test == 3)
            EXPECT_NE(bench->result.find("*sides+"), std::string::npos);
    }
    EXPECT_EQ(bench->frames, 100);
    EXPECT_EQ(bench->test, 0) << "8 x 12 frames: back to test 0";
    EXPECT_EQ(bench->scales.substr(0, 11), "Scale (1,1)");
}

TEST_F(Render_Test_Layers, TheBenchmarkKeysNeedShiftAndWrapAround) {
    auto* bench = new Test_DrawPolygone_class;
    // Without Shift nothing changes.
    EXPECT_FALSE(Key(*bench, 'O'));
    EXPECT_EQ(bench->test, 0);
    // Stepping back from test 0 wraps to 7, and the step forward below wraps from 7 to 0.
    Shifted(*bench, 'O');
    EXPECT_EQ(bench->test, 7);
    Shifted(*bench, 'I');
    EXPECT_EQ(bench->test, 0);
    const char* textures[3] = {"TEXTURE 1", "TEXTURE 2", "TEXTURE 0"};
    for (const char* expected : textures) {
        Shifted(*bench, 'T');
        // The status text is rebuilt by drawing, so each key press needs a frame before its effect
        // can be read.
        Frame(*bench);
        EXPECT_NE(bench->status.find(expected), std::string::npos) << bench->status;
    }
    for (uint32_t key : {'U', 'B', 'L', 'N', 'F'})
        Shifted(*bench, key);
    Frame(*bench);
    EXPECT_EQ(bench->status, "Test 0 WAIT 1 TEXTURE 0 BLEND 1 LOCK 1 TIME 1 FOG 1");
    // Test 0 is current again, so the keys change row 0 of the table. Halving and doubling are
    // exact in floats, which allows exact comparison, and X and C bring both values back to 1.
    Shifted(*bench, 'Z');
    Shifted(*bench, 'V');
    EXPECT_EQ(Benchmark_Scale_Table[0][0], 0.5f);
    EXPECT_EQ(Benchmark_Scale_Table[0][1], 2.0f);
    Shifted(*bench, 'X');
    Shifted(*bench, 'C');
    EXPECT_EQ(Benchmark_Scale_Table[0][0], 1.0f);
    EXPECT_EQ(Benchmark_Scale_Table[0][1], 1.0f);
}

TEST_F(Render_Test_Layers, TestFiveDrawsAsOftenPerSampleAsItsScaleAsks) {
    auto* bench = new Test_DrawPolygone_class;
    bench->test = 5;
    // Returns the draw calls of one frame at the given scale. Subtracting two such frames cancels
    // the draws they share: 100 * 10 * (4 - 1) = 3000 remain.
    auto draws_of_a_frame = [&](float x_scale) {
        Benchmark_Scale_Table[5][0] = x_scale;
        const uint64_t before = device->Draw_Calls();
        Frame(*bench);
        return device->Draw_Calls() - before;
    };
    // A scale of 0.25: 4 draws for each of the 10 of a sample, 100 samples; a scale of 2: 1.
    EXPECT_EQ(draws_of_a_frame(0.25f) - draws_of_a_frame(2.0f), 100u * 10u * 3u);
}

TEST_F(Render_Test_Layers, TheDepthProbeReadsTheBufferAndMarksThePoint) {
    auto* probe = new Test_ZBuffer_class;
    const uint64_t draws = device->Draw_Calls();
    Frame(*probe);
    // The cleared 24-bit depth of the four pixels, and three lines of the cross.
    EXPECT_NE(probe->Text().find(" 18 (ffffff00,ffffff00,ffffff00,ffffff00)"), std::string::npos)
        << probe->Text();
    EXPECT_EQ(probe->Text().substr(0, 12), "Normal Lock ");
    EXPECT_GE(device->Draw_Calls() - draws, 3u);
    // Without a depth buffer: "Bad Lock".
    RenderDevice plain;
    // Draw is called directly, as Frame would open a frame on the other device. The global must be
    // set back before the local device goes out of scope.
    Render_Device = &plain;
    probe->Draw();
    Render_Device = device.get();
    EXPECT_EQ(probe->Text(), "Bad Lock");
}

TEST_F(Render_Test_Layers, TheTextureLayersLogTheirLines) {
    auto* tester = new Texture_Tester_class;
    for (Texture_class* t : tester->textures)
        EXPECT_NE(t, nullptr);
    Frame(*tester);
    auto* timer = new Test_Texture_Work_class;
    Frame(*timer);
    EXPECT_EQ(timer->Text().substr(0, 4), "add ");
    EXPECT_NE(timer->Text().find(" loadvid "), std::string::npos);
    // The log is still open when it is read, so the lines must have reached the file by the time
    // each frame ends.
    const std::string log = root.Read_File("engine.log");
    EXPECT_NE(log.find("Normal Lock "), std::string::npos);
    EXPECT_NE(log.find(timer->Text()), std::string::npos);
}

TEST(Timing_Fit, MeanVarianceExtremesAndTheLine) {
    const double x[5] = {0, 1, 2, 3, 4};
    const double t[5] = {1, 3, 5, 7, 9};
    const Timing_Fit fit = Fit_Timing_Series(x, t, 5);
    EXPECT_DOUBLE_EQ(fit.mean, 5);
    // The squared distances from the mean 5 are 16, 4, 0, 4 and 16; their sum 40 is divided by the
    // count 5, not by 4.
    EXPECT_DOUBLE_EQ(fit.variance, 8);
    EXPECT_DOUBLE_EQ(fit.minimum, 1);
    EXPECT_DOUBLE_EQ(fit.maximum, 9);
    // The line is t = f * x + c: with f = 2 and c = 1, x = 4 gives 9.
    EXPECT_NEAR(fit.f, 2, 1e-12);
    EXPECT_NEAR(fit.c, 1, 1e-12);
    // One x only: no slope, the mean as the line.
    const double same[3] = {2, 2, 2}, times[3] = {1, 2, 6};
    const Timing_Fit flat = Fit_Timing_Series(same, times, 3);
    // With equal x values their spread is 0 and a slope would divide by it, so f is exactly 0 and
    // c is the mean, 9 / 3.
    EXPECT_EQ(flat.f, 0);
    EXPECT_DOUBLE_EQ(flat.c, 3);
}

} // namespace
