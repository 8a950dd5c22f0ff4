// The intro of the main window, headless: with Logo on the three intro videos play one after
// the other before the game exists, Escape skips the rest and starts the game, F10 closes the
// program during the intro, and a video that cannot be opened starts the game at once. Each
// video's sound plays with its picture and stops with it.
#include "Main/main_window.h"

#include "core/log.h"
#include "core/settings.h"
#include "kernel/game_application.h"
#include "kernel/shell.h"
#include "support/test_support.h"
#include "sys/audio/audio_out.h"
#include "sys/system.h"
#include "sys/window.h"
#include "writers/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

int g_frames = 0;
int g_quit_after = 0;

class Frame_Counter : public ExecuteObject {
  public:
    Frame_Counter() : ExecuteObject(10, "frame counter") {}
    void Execute(float) override {
        if (++g_frames == g_quit_after)
            Quit_Requested = true;
    }
};

void Build_Counter(GameApplication&, bool) {
    new Frame_Counter;
}

const char* const INTRO[] = {"\\data\\tesh.avi", "\\data\\tarun.avi", "\\data\\ashtevorn.avi"};

class IntroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        GameSettings& s = Settings();
        saved_logo = s.Logo;
        s.FullScreen = 0;
        s.Logo = 1;
        s.ScreenWidth = 160;
        s.ScreenHeight = 120;
        previous_builder = Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Counter);
        g_frames = g_quit_after = 0;
        Quit_Requested = false;
    }
    void TearDown() override {
        delete window;
        window = nullptr;
        Main_Window = nullptr;
        Quit_Requested = false;
        Settings().Logo = saved_logo;
        Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, previous_builder);
        sys::Window_System_Shutdown();
        Log_Set_File(nullptr);
        Log_Set_Stdout(true);
    }
    // The picture of every intro video: three 8 x 6 frames at 50 per second (60 ms).
    static writers::Avi_Video Intro_Picture() {
        writers::Avi_Video v;
        v.width = 8;
        v.height = 6;
        v.rate = 50;
        for (int n = 0; n < 3; ++n)
            v.frames.push_back(writers::Avi_Pattern_Frame(8, 6, n));
        return v;
    }
    // The intro videos' files, in the order they play.
    static constexpr const char* INTRO_FILES[] = {"data/tesh.avi", "data/tarun.avi",
                                                  "data/ashtevorn.avi"};
    // The picture alone for each of the given intro videos.
    void Write_Intro(std::initializer_list<int> which) {
        const writers::Avi_Video v = Intro_Picture();
        for (int i : which)
            root.Write_File(INTRO_FILES[i], writers::Avi_Bytes(v, nullptr));
    }
    void Open() {
        window = new MainWindow("intro test", 160, 120, 0, false);
        Main_Window = window;
    }
    // Runs what the loop runs before the game exists (messages, the movie's pump) until the
    // condition holds; false after five seconds.
    template <class F> bool Pump_Until(F done) {
        for (int i = 0; i < 5000; ++i) {
            if (done())
                return true;
            sys::Window_Message m;
            while (sys::Peek_Message(m))
                sys::Dispatch_Message(m);
            window->Pump_Movie();
            sys::Sleep_Milliseconds(1);
        }
        return done();
    }
    std::string Movie() const { return window->Movie_Name().Text(); }
    // Each intro video: three frames at 50 per second (60 ms) and one second of mono 16-bit
    // sound at 22050 Hz whose every sample is values[i] (longer than the picture on purpose).
    void Write_Intro_With_Sound(const int16_t (&values)[3]) {
        const writers::Avi_Video v = Intro_Picture();
        for (int i = 0; i < 3; ++i) {
            writers::Avi_Sound sound;
            sound.channels = 1;
            sound.samples_per_second = 22050;
            sound.bits_per_sample = 16;
            for (int f = 0; f < 22050; ++f) {
                sound.samples.push_back(uint8_t(uint16_t(values[i]) & 0xFF));
                sound.samples.push_back(uint8_t(uint16_t(values[i]) >> 8));
            }
            root.Write_File(INTRO_FILES[i], writers::Avi_Bytes(v, &sound));
        }
    }

    test::Temp_Data_Root root;
    MainWindow* window = nullptr;
    Entity_Step_Builder previous_builder = nullptr;
    uint8_t saved_logo = 1;
};

} // namespace

TEST_F(IntroTest, TheThreeVideosPlayInOrderThenTheGameStarts) {
    Write_Intro({0, 1, 2});
    Open();
    EXPECT_TRUE(window->Intro_Running());
    EXPECT_EQ(window->Game(), nullptr);
    std::vector<std::string> played{Movie()};
    ASSERT_TRUE(Pump_Until([&] {
        if (window->Movie_Open() && Movie() != played.back())
            played.push_back(Movie());
        return window->Game() != nullptr;
    }));
    EXPECT_EQ(played, (std::vector<std::string>{INTRO[0], INTRO[1], INTRO[2]}));
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_FALSE(window->Movie_Open());
}

TEST_F(IntroTest, TheLoopPlaysTheIntroAndThenRunsFrames) {
    Write_Intro({0, 1, 2});
    Open();
    g_quit_after = 2;
    window->Run();
    EXPECT_EQ(g_frames, 2);
    ASSERT_NE(window->Game(), nullptr);
    EXPECT_EQ(window->Intro_Index(), 2) << "the game came with the end of the third video";
}

TEST_F(IntroTest, EscapeDuringTheSecondVideoStartsTheGameAndTheThirdNeverPlays) {
    Write_Intro({0, 1, 2});
    Open();
    ASSERT_TRUE(Pump_Until([&] { return Movie() == INTRO[1]; }));
    sys::Send_Message(window->Window_Handle(), sys::WINDOW_KEY_DOWN, sys::VKEY_ESCAPE, 0);
    GameApplication* game = window->Game();
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_FALSE(window->Movie_Open());
    // Time for the rest of the intro passes: nothing more plays and no second game is made.
    for (int i = 0; i < 200; ++i) {
        sys::Window_Message m;
        while (sys::Peek_Message(m))
            sys::Dispatch_Message(m);
        window->Pump_Movie();
        sys::Sleep_Milliseconds(1);
    }
    EXPECT_FALSE(window->Movie_Open());
    EXPECT_EQ(window->Game(), game);
    EXPECT_EQ(window->Intro_Index(), 1);
}

TEST_F(IntroTest, F10ClosesTheProgramDuringTheIntro) {
    Write_Intro({0, 1, 2});
    Open();
    sys::Window* handle = window->Window_Handle();
    EXPECT_EQ(sys::Send_Message(handle, sys::WINDOW_KEY_DOWN, sys::VKEY_F10, 0), 0);
    EXPECT_FALSE(sys::Is_Window(handle));
    window->Run(); // ends on the quit message
    EXPECT_EQ(g_frames, 0);
}

TEST_F(IntroTest, AVideoThatCannotBeOpenedStartsTheGameAtOnce) {
    // The first one missing: the game exists when the window is made.
    Open();
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_NE(window->Game(), nullptr);
    delete window;
    window = nullptr;
    Main_Window = nullptr;

    // The second one missing: the game starts when the first ends.
    Write_Intro({0, 2});
    Open();
    EXPECT_TRUE(window->Intro_Running());
    ASSERT_TRUE(Pump_Until([&] { return window->Game() != nullptr; }));
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_EQ(window->Intro_Index(), 1);
}

TEST_F(IntroTest, LogoOffSkipsTheIntro) {
    Write_Intro({0, 1, 2});
    Settings().Logo = 0;
    Open();
    EXPECT_FALSE(window->Intro_Running());
    EXPECT_FALSE(window->Movie_Open());
    g_quit_after = 1;
    window->Run();
    EXPECT_EQ(g_frames, 1);
}

namespace {

// The intro with its sound going to a memory output: the test moves the output's clock.
class IntroSoundTest : public IntroTest {
  protected:
    void SetUp() override {
        IntroTest::SetUp();
        Set_Intro_Sound_Output(&output);
    }
    void TearDown() override {
        IntroTest::TearDown();
        Set_Intro_Sound_Output(nullptr);
    }
    // Mixes `frames` more frames; true when each of their left and right samples is within
    // 2 of value.
    bool Mix_Gives(int frames, int value) {
        const size_t from = output.Recording().size();
        output.Advance(frames);
        const std::vector<int16_t>& r = output.Recording();
        for (size_t i = from; i < r.size(); ++i)
            if (std::abs(r[i] - value) > 2)
                return false;
        return r.size() == from + size_t(frames) * 2;
    }
    int Playing() { return output.Get_Mixer().Playing_Count(); }

    sys::audio::Memory_Output output{22050};
};

} // namespace

TEST_F(IntroSoundTest, EachVideosSoundPlaysWithItsPictureAndTheGameStartsInSilence) {
    Write_Intro_With_Sound({1000, 2000, -3000});
    Open();
    ASSERT_EQ(Movie(), INTRO[0]);
    EXPECT_EQ(Playing(), 1);
    EXPECT_TRUE(Mix_Gives(64, 1000));

    ASSERT_TRUE(Pump_Until([&] { return Movie() == INTRO[1]; }));
    EXPECT_EQ(Playing(), 1);
    EXPECT_EQ(output.Get_Mixer().Buffer_Count(), 1) << "the first video's sound is released";
    EXPECT_TRUE(Mix_Gives(64, 2000));

    ASSERT_TRUE(Pump_Until([&] { return Movie() == INTRO[2]; }));
    EXPECT_TRUE(Mix_Gives(64, -3000));

    ASSERT_TRUE(Pump_Until([&] { return window->Game() != nullptr; }));
    EXPECT_EQ(output.Get_Mixer().Buffer_Count(), 0);
    EXPECT_TRUE(Mix_Gives(64, 0));
}

TEST_F(IntroSoundTest, TheEndOfThePictureStopsALongerSound) {
    Write_Intro_With_Sound({1000, 2000, 3000});
    Open();
    ASSERT_EQ(Playing(), 1);
    // Only the picture's clock moves (no message is handled, so the next video stays away):
    // its end must stop the one-second sound.
    for (int i = 0; i < 5000 && Playing() != 0; ++i) {
        window->Pump_Movie();
        sys::Sleep_Milliseconds(1);
    }
    EXPECT_EQ(Playing(), 0);
    EXPECT_EQ(Movie(), INTRO[0]);
    EXPECT_TRUE(Mix_Gives(64, 0));
}

TEST_F(IntroSoundTest, EscapeAndF10StopTheSound) {
    const struct {
        const char* name;
        uint32_t key;
    } cases[] = {{"Escape", sys::VKEY_ESCAPE}, {"F10", sys::VKEY_F10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write_Intro_With_Sound({1000, 2000, 3000});
        Open();
        ASSERT_TRUE(Mix_Gives(32, 1000));
        sys::Send_Message(window->Window_Handle(), sys::WINDOW_KEY_DOWN, c.key, 0);
        EXPECT_EQ(Playing(), 0);
        EXPECT_TRUE(Mix_Gives(32, 0));
        delete window;
        window = nullptr;
        Main_Window = nullptr;
        EXPECT_EQ(output.Get_Mixer().Buffer_Count(), 0);
        // The quit message F10 left behind must not reach the next case.
        sys::Window_Message m;
        while (sys::Peek_Message(m)) {
        }
    }
}

// Without a given output the intro opens the system's device; with the dummy driver it plays
// into nothing, and with no usable driver at all it plays silent. Either way it runs to the
// game as before.
TEST_F(IntroTest, WithSoundTheIntroRunsToTheGameWithOrWithoutADevice) {
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    const std::string saved_driver = saved ? saved : "";
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        Write_Intro_With_Sound({1000, 2000, 3000});
        Open();
        EXPECT_TRUE(window->Intro_Running());
        EXPECT_TRUE(Pump_Until([&] { return window->Game() != nullptr; }));
        EXPECT_EQ(window->Intro_Index(), 2);
        delete window;
        window = nullptr;
        Main_Window = nullptr;
    }
    if (saved)
        setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}
