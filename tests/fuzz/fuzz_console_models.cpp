// Fuzz target of the console's model commands: typed lines that name model files and run the
// eight commands on console models, on a car and on the console itself. One kernel, model
// library and console (with the model commands installed) live for the whole run; each input
// begins with a fresh car (its plate is what the plate commands change) and ends with every
// entity it left deleted. Each input is split at line feeds (and zeros) into lines, each run
// by the interpreter. After every line: the console-model list holds only live, distinct
// physically simulated entities, and the car's plate is six characters.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "console/console.h"
#include "console/console_models.h"
#include "core/error.h"
#include "core/log.h"
#include "kernel/base_server.h"
#include "model/model_library.h"
#include "physics/dynamic_entity.h"
#include "vehicles/car_entity.h"
#include "writers/car_writer.h"
#include "writers/model_writer.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Check(bool holds, const char* what) {
    if (!holds)
        fuzz::Fail("fuzz_console_models", what);
}

void Write(const char* relative, const std::vector<uint8_t>& bytes) {
    fuzz::Write_Data_File(relative, bytes.data(), bytes.size());
}

// Forgets the car when it dies (a command may delete it by its id).
class Car_Watch : public ExecuteObject {
  public:
    Car_Watch() : ExecuteObject(0, "car watch") { Add_Destroy_Listener(this); }
    void Watch(CarEntity* c) {
        car = c;
        ExecuteObject* object = c;
        object->Set_Flags(EXEC_WATCHED);
    }
    void OnObjectDestroyed(ExecuteObject* dying) override {
        ExecuteObject::OnObjectDestroyed(dying);
        ExecuteObject* object = car;
        if (car && dying == object)
            car = nullptr;
    }
    CarEntity* car = nullptr;
};

struct Game {
    Base_server* kernel = nullptr;
    Car_Watch* watch = nullptr;
    std::unique_ptr<CGameModelLibrary> library;
    CConsole* console = nullptr;
    Game() {
        (void)fuzz::Data_Root();
        Log_Set_Stdout(false);
        const std::string materials = writers::Three_Materials_Text();
        Write("data/materials.std", std::vector<uint8_t>(materials.begin(), materials.end()));
        Write("data/models/zero_model.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        Write("data/models/box.tkm", writers::Tkm_Bytes(writers::Box_Prop()));
        Write("data/models/car.tkm", writers::Car_Fixture_Bytes());
        kernel = new Base_server("fuzz kernel");
        Set_Current_Kernel(kernel);
        library = std::make_unique<CGameModelLibrary>();
        Game_Model_Library() = library.get();
        console = new CConsole(CONSOLE_OPEN);
        console->immediate_redraw = false;
        Set_Console_Instance(console);
        Install_Console_Model_Commands();
        watch = new Car_Watch;
    }
};

Game& The_Game() {
    static Game game;
    return game;
}

// An entity of the kernel, or null (the console and the watch are none).
ExecuteObject* Any_Entity(Base_server* kernel) {
    ExecuteObject* found = nullptr;
    kernel->For_Each_Object(
        [](ExecuteObject* object, void* found) {
            if (Model_Entity_class::From_Execute(object))
                *static_cast<ExecuteObject**>(found) = object;
        },
        &found);
    return found;
}

void Check_Models(const CConsole& console, const CarEntity* car) {
    const DArray<ExecuteObject*>& models = console.console_models;
    for (int i = 0; i < models.Count(); ++i) {
        Check(Is_Execute_Registered(models[i]), "a console model that is gone");
        Check(Dynamic_Entity_class::From_Execute(models[i]) != nullptr,
              "a console model that is no physical entity");
        for (int j = 0; j < i; ++j)
            Check(models[i] != models[j], "a console model listed twice");
    }
    if (car)
        Check(std::strlen(car->plate) == size_t(CAR_PLATE_LENGTH), "a plate of another length");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    auto text = [](const char* name, const std::string& lines) {
        return Seed{name, std::vector<uint8_t>(lines.begin(), lines.end())};
    };
    // Ids: 1 the console, 2 the watch, 3 each input's car, then the models in turn.
    return {
        text("create", "box\nBOX\n\"box\" (1, 2, 3)\nbox 1 x 3\nbox 4 5\nnone\nConModels\n"),
        text("edit", "box\nbox\nMoveConModel 1 (1, 2, 3)\nPaintConModel 0 300 -1 7\n"
                     "DeleteConModel 0\nMoveConModel 0 1 2\nConModels\nModels\n"),
        text("ids", "box\nbox\nPaintModel 3 1 2 3\nMoveModel 4 1 1 1\nDeleteModel 4\n"
                    "DeleteModel 3\nModelPlateID 3\nDeleteModel 1\nDeleteConModel -1\n"
                    "DeleteConModel\nPaintConModel 1.5 1 2 3\n"),
        text("plates", "ModelPlateID 3\nModelPlateID 3 \"AB 123\"\nModelPlateID 3 ABCDE\n"
                       "ModelPlateID 3 ABCDEFG\nConModelPlateID 0\nbox\nConModelPlateID 0 XYZ789\n"
                       "ModelPlateID 4\n"),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Game& game = The_Game();
    Set_Current_Kernel(game.kernel);
    const Vector3D at(0, 0, 0);
    try {
        game.watch->Watch(
            new CarEntity("car.tkm", "car", nullptr, 0, &at, nullptr, nullptr, 10, 0, false));
    } catch (const Engine_Error&) {
        fuzz::Fail("fuzz_console_models", "the car fixture is no car");
    }

    const std::vector<std::string> lines = fuzz::Text_Lines(data, size);
    for (const std::string& line : lines) {
        ConsoleInterpreter(game.console, String_class(line.c_str()));
        Check_Models(*game.console, game.watch->car);
    }
    // One at a time: an entity may take others with it.
    while (ExecuteObject* entity = Any_Entity(game.kernel))
        delete entity;
    Check(game.console->console_models.Count() == 0, "the list keeps a deleted model");
    return 0;
}
