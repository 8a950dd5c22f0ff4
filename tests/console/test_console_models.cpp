// The console's model commands on a small world (a floor over x, y in 0..64 and a road along
// x): typed model file names place console models, and the eight commands delete, move, paint
// and number them by their ConModel ID or their kernel id.
#include "console/console.h"
#include "console/console_models.h"
#include "vehicles/test_car_entity_fixture.h"
#include "writers/model_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Console_Models : public cartest::Car_Entity_World {
  protected:
    void SetUp() override {
        Car_Entity_World::SetUp();
        storage.spaces[0] = world.get(); // the world's root space of the model commands
        root.Write_File("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        root.Write_File("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        Install_Console_Model_Commands();
        console = new CConsole(CONSOLE_OPEN);
        Set_Console_Instance(console);
    }
    void TearDown() override {
        Console_Model_Hook = Console_Model_Hooks();
        Car_Entity_World::TearDown(); // the kernel deletes the console and the models
    }
    // Runs lines through the interpreter; returns what they printed.
    std::string Run(const std::vector<std::string>& lines) {
        const std::string before = Text();
        for (const std::string& line : lines)
            ConsoleInterpreter(console, String_class(line.c_str()));
        return Text().substr(before.size());
    }
    std::string Text() const {
        std::string text;
        for (int i = console->Line_Count() - 1; i >= 0; --i)
            text += console->Line(i).Text();
        return text;
    }
    Dynamic_Entity_class* Model(int index) const {
        return Dynamic_Entity_class::From_Execute(console->console_models[index]);
    }
    std::string Id(int index) const { return std::to_string(console->console_models[index]->Id()); }
    const float* Default_Position() const {
        return console->Find_Entry("DefaultModelPos")->value.Vector();
    }

    CConsole* console = nullptr;
};

void Expect_At(const Vector3D& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

TEST_F(Console_Models, AModelFileNameAlonePlacesModelsAtTheSteppingDefaultPosition) {
    // Nothing is below the default position (232, 110): the models stay where they were put.
    const std::string out = Run({"box", "BOX", "\"box\""});
    EXPECT_EQ(out, "Loading model data\\models\\box.tkm at (232.00, 110.00, -4.50)\n"
                   "Loading model data\\models\\BOX.tkm at (232.00, 114.00, -4.50)\n"
                   "Loading model data\\models\\box.tkm at (232.00, 118.00, -4.50)\n");
    ASSERT_EQ(console->console_models.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Dynamic_Entity_class* m = Model(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(std::string(m->Name().Text()), "New model from console " + std::to_string(i + 1));
        Expect_At(m->fields.position, 232, 110 + 4.0f * float(i), -4.5f);
        EXPECT_TRUE(m->Has_Flags(EXEC_WATCHED));
    }
    EXPECT_STREQ(console->console_models[0]->Secondary_Name()->Text(), "box.tkm");
    const float* next = Default_Position();
    EXPECT_FLOAT_EQ(next[1], 122);
    EXPECT_FLOAT_EQ(next[2], -4.5f);
}

TEST_F(Console_Models, ATypedPositionPlacesTheModelOnTheFloorAndLeavesTheDefault) {
    EXPECT_EQ(Run({"box (10, 20, 0.8)"}),
              "Loading model data\\models\\box.tkm at (10.00, 20.00,  0.80)\n");
    ASSERT_EQ(console->console_models.Count(), 1);
    // The box (half a unit high) came down onto the floor at z = 0, the drop's step above it.
    Expect_At(Model(0)->fields.position, 10, 20, 0.51f);
    EXPECT_FLOAT_EQ(Default_Position()[1], 110);
    // A bad number creates nothing; a file that does not exist is an unknown command.
    // A quoted word may not lead out of the models' folder, however it is written.
    EXPECT_EQ(Run({"box 1 x 3", "box 1 2", "crate", "\"no such\" 1 2 3", "\"..\\models\\box\"",
                   "\"\\tmp\\box\""}),
              "Create model: x: bad value, number expected\n"
              "Create model: 2: bad value, number expected\n"
              "crate: unknown command\n"
              "no such: unknown command\n"
              "..\\models\\box: unknown command\n"
              "\\tmp\\box: unknown command\n");
    EXPECT_EQ(console->console_models.Count(), 1);
    EXPECT_EQ(console->console_model_counter, 1);
}

TEST_F(Console_Models, DeletingLeavesTheListAtOnceAndDestroysAtTheNextStep) {
    Run({"box", "box", "box", "box"});
    ExecuteObject* first = console->console_models[0];
    ExecuteObject* second = console->console_models[1];
    ExecuteObject* third = console->console_models[2];
    ExecuteObject* fourth = console->console_models[3];
    const uint32_t first_id = first->Id();
    EXPECT_EQ(Run({"DeleteConModel 0"}),
              "ConModel box.tkm deleted from (232.000, 110.000, -4.500)\n");
    // The kernel destroys it at its next step, not inside the frame that asked for it.
    EXPECT_EQ(kernel->Find_Execute_By_ID(first_id), first);
    EXPECT_TRUE(first->Has_Flags(EXEC_DELETED));
    ASSERT_EQ(console->console_models.Count(), 3);
    EXPECT_EQ(console->console_models[0], second);
    EXPECT_EQ(console->console_models[1], third);
    // A deleted model is gone for the commands until then.
    EXPECT_EQ(Run({"MoveModel " + std::to_string(first_id) + " 1 2 3",
                   "DeleteModel " + std::to_string(first_id)}),
              std::to_string(first_id) + ": Model ID not found; use Models\n" +
                  std::to_string(first_id) + ": Model ID not found; use Models\n");
    kernel->Execute(0.01f);
    EXPECT_EQ(kernel->Find_Execute_By_ID(first_id), nullptr);
    // A console model deleted by its kernel id leaves the list too.
    EXPECT_EQ(Run({"deletemodel " + Id(0)}),
              "Model box.tkm deleted from (232.000, 114.000, -4.500)\n");
    ASSERT_EQ(console->console_models.Count(), 2);
    EXPECT_EQ(console->console_models[0], third);
    // One the game deletes leaves the list before the commands or ConModels see it, and one
    // destroyed outright leaves it when it goes.
    Delete_Execute(third);
    // (The console wraps the listing's line at its width.)
    EXPECT_EQ(Run({"ConModels"}),
              "    0  box.tkm                            (232.000, 122.000, \n-4.500)\n");
    delete fourth;
    EXPECT_EQ(console->console_models.Count(), 0);
    EXPECT_EQ(Run({"DeleteConModel 0"}), "0: ConModel ID out of range; use ConModels\n");
}

TEST_F(Console_Models, MovingOverwritesThePositionAndPaintingReadsTheColourBack) {
    Run({"box", "box"});
    EXPECT_EQ(Run({"MoveConModel 1 (1, 2, 3)", "MoveModel " + Id(0) + " 4 5.5 -6"}),
              "ConModel box.tkm relocated to ( 1.000,  2.000,  3.000)\n"
              "Model box.tkm relocated to ( 4.000,  5.500, -6.000)\n");
    Expect_At(Model(1)->fields.position, 1, 2, 3);
    Expect_At(Model(0)->fields.position, 4, 5.5f, -6);
    // Moved in the spatial database too: its sphere stands there, and it is marked moved.
    Expect_At(static_cast<Space_Entity_class*>(Model(1))->Sphere().center, 1, 2, 3);
    EXPECT_TRUE(Model(1)->fields.flags & ENTITY_MOVED);
    EXPECT_EQ(Run({"PaintModel " + Id(0) + " 300 -1 7.9", "PaintConModel 1 1 2 3"}),
              "Model box.tkm painted into ( 44, 255,   7)\n"
              "ConModel box.tkm painted into (  1f,   2f,   3f)\n");
    uint8_t r = 0, g = 0, b = 0;
    Model(0)->GetColor(r, g, b);
    EXPECT_EQ(int(r), 44);
    EXPECT_EQ(int(g), 255);
    EXPECT_EQ(int(b), 7);
    EXPECT_TRUE(Model(0)->fields.flags & ENTITY_TINTED);
    // Components far outside the byte keep their low 8 bits; one outside the 32-bit range is
    // no number the console reads and changes nothing.
    Run({"PaintConModel 0 -257 1e9 256"});
    Model(0)->GetColor(r, g, b);
    EXPECT_EQ(int(r), 255);
    EXPECT_EQ(int(g), 0);
    EXPECT_EQ(int(b), 0);
    EXPECT_EQ(Run({"PaintConModel 0 1 1e17 1"}), "1e17: bad value, number expected\n");
    Model(0)->GetColor(r, g, b);
    EXPECT_EQ(int(r), 255);
    // A position or colour that does not read changes nothing.
    EXPECT_EQ(Run({"MoveConModel 1 7 8", "PaintConModel 1 9 z 9"}),
              "8: bad value, number expected\nz: bad value, number expected\n");
    Expect_At(Model(1)->fields.position, 1, 2, 3);
    Model(1)->GetColor(r, g, b);
    EXPECT_EQ(int(r), 1);
}

TEST_F(Console_Models, AnIdThatNamesNoModelIsRefused) {
    Run({"box"});
    const std::string console_id = std::to_string(console->Id());
    const struct {
        std::string line, printed;
    } cases[] = {
        {"DeleteConModel", "DeleteConModel: ConModel ID expected; use ConModels\n"},
        {"MoveConModel first 1 2 3", "first: ConModel ID expected; use ConModels\n"},
        {"PaintConModel 1.5 1 2 3", "1.5: ConModel ID expected; use ConModels\n"},
        {"MoveConModel -1 1 2 3", "-1: ConModel ID out of range; use ConModels\n"},
        {"ConModelPlateID 1", "1: ConModel ID out of range; use ConModels\n"},
        {"DeleteModel x", "x: Model ID expected; use Models\n"},
        {"MoveModel 524287 1 2 3", "524287: Model ID not found; use Models\n"},
        {"PaintModel -5 1 2 3", "-5: Model ID not found; use Models\n"},
        {"DeleteModel " + console_id, console_id + ": invalid Model ID; use Models\n"},
        {"ModelPlateID " + Id(0), Id(0) + ": Model in not Car\n"},
        {"ConModelPlateID 0 ABC123", "0: Model in not Car\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run({c.line}), c.printed);
    }
    EXPECT_EQ(console->console_models.Count(), 1);
    EXPECT_EQ(kernel->Find_Execute_By_ID(console->Id()), console);
    Expect_At(Model(0)->fields.position, 232, 110, -4.5f);
}

TEST_F(Console_Models, ACarsPlateIsShownAndChangedToSixCharacters) {
    CarEntity* car = New_Car(Vector3D(100, 30, 0.5f));
    ASSERT_NE(car, nullptr);
    const std::string id = std::to_string(car->Id());
    const std::string old_plate = car->plate;
    ASSERT_EQ(old_plate.size(), 6u);
    EXPECT_EQ(Run({"ModelPlateID " + id}),
              "Model " + id + " license plate ID is " + old_plate + "\n");
    EXPECT_EQ(Run({"ModelPlateID " + id + " ABCDE", "ModelPlateID " + id + " ABCDEFG",
                   "ModelPlateID " + id + " 'AB 1234'"}),
              "Invalid plate ID, 6 characters required\n"
              "Invalid plate ID, 6 characters required\n"
              "Invalid plate ID, 6 characters required\n");
    EXPECT_EQ(car->plate, old_plate);
    EXPECT_EQ(Run({"ModelPlateID " + id + " \"AB 123\" ignored"}),
              "Model " + id + " license plate ID is changed to AB 123\n");
    EXPECT_STREQ(car->plate, "AB 123");
    // A car on the console-model list is reached by its ConModel ID.
    console->console_models.Append(car);
    EXPECT_EQ(Run({"ConModelPlateID 0 XYZ789", "ConModelPlateID 0"}),
              "ConModel 0 license plate ID is changed to XYZ789\n"
              "ConModel 0 license plate ID is XYZ789\n");
}

} // namespace
