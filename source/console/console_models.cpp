// The console's model commands (see console_models.h) and CConsole::CreateConsoleModel.
#include "console/console_models.h"

#include "console/console.h"
#include "console/console_text.h"
#include "core/error.h"
#include "core/file.h"
#include "kernel/base_server.h"
#include "physics/dynamic_entity.h"
#include "space/space_entity.h"
#include "vehicles/car_entity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A console model's execute priority, and how far below and above it the floor is looked for.
constexpr int32_t CONSOLE_MODEL_PRIORITY = 10;
constexpr float CONSOLE_MODEL_DROP_SEARCH = 0.5f;
constexpr float CONSOLE_MODEL_DROP_STEP = 0.01f;

constexpr char DEFAULT_MODEL_POS[] = "DefaultModelPos";
constexpr char DEFAULT_MODEL_POS_INCR[] = "DefaultModelPosIncr";

void Say(ConsoleText* console, const std::string& text) {
    console->Print(String_class(text.c_str()));
}

// Three numbers by a format of three conversions.
template <class T> std::string Three(const char* format, T a, T b, T c) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

std::string Position_Text(const Model_Entity_class& model) {
    const Vector3D& p = model.fields.position;
    return Three("(%6.3f, %6.3f, %6.3f)\n", double(p.x), double(p.y), double(p.z));
}

std::string Name_Of(ExecuteObject* object) {
    const String_class* name = object->Secondary_Name();
    return name ? name->Text() : "";
}

// The low 8 bits of a colour component truncated toward zero (the integer's value modulo 256,
// taken in double precision, so a component beyond the 32-bit range stays defined).
uint8_t Colour_Byte(float component) {
    if (!std::isfinite(component))
        return 0;
    double low = std::fmod(std::trunc(double(component)), 256.0);
    if (low < 0)
        low += 256.0;
    return uint8_t(low);
}

enum Model_Action { MODEL_DELETE, MODEL_MOVE, MODEL_PAINT, MODEL_PLATE };

// One of the eight commands: its name as registered, whether its ID is a ConModel ID (an index
// into the console-model list) or a Model ID (a kernel id), and what it does.
struct Model_Command {
    const char* name;
    bool console_list;
    Model_Action action;
};
constexpr Model_Command MODEL_COMMANDS[] = {
    {"DeleteConModel", true, MODEL_DELETE}, {"DeleteModel", false, MODEL_DELETE},
    {"MoveConModel", true, MODEL_MOVE},     {"MoveModel", false, MODEL_MOVE},
    {"PaintConModel", true, MODEL_PAINT},   {"PaintModel", false, MODEL_PAINT},
    {"ConModelPlateID", true, MODEL_PLATE}, {"ModelPlateID", false, MODEL_PLATE},
};

// The model an ID names.
struct Named_Model {
    int32_t id = 0;
    ExecuteObject* object = nullptr;
    Model_Entity_class* entity = nullptr; // the model entity behind the object
};

// Scans the ID and finds its model; false (after the message) when there is none the command
// may work on. Every object a command reaches is a model entity: an object of the entity or
// pausable type bits that is none is refused as an invalid ID, and DeleteModel refuses what
// the kernel does not own.
bool Find_Model(CConsole* console, ConsoleLineReader& reader, const Model_Command& command,
                Named_Model& out) {
    const ConsoleTokenKind kind = console->ScanToken(reader);
    const std::string token = console->token_text.Text();
    const std::string list = command.console_list ? "ConModel" : "Model";
    if (kind != TOKEN_INTEGER) {
        Say(console, token + ": " + list + " ID expected; use " + list + "s\n");
        return false;
    }
    out.id = console->integer_value;
    console->Forget_Deleted_Console_Models();
    if (command.console_list) {
        if (out.id < 0 || out.id >= console->console_models.Count()) {
            Say(console, token + ": ConModel ID out of range; use ConModels\n");
            return false;
        }
        out.object = console->console_models[out.id];
    } else {
        Base_server* kernel = Current_Kernel();
        out.object = kernel ? kernel->Find_Execute_By_ID(uint32_t(out.id)) : nullptr;
        // An object deleted already is gone for the commands, though it lives to the next step.
        if (!out.object || out.object->Has_Flags(EXEC_DELETED)) {
            Say(console, token + ": Model ID not found; use Models\n");
            return false;
        }
    }
    out.entity = Model_Entity_class::From_Execute(out.object);
    if (command.action == MODEL_PLATE) {
        if (!(out.object->Type_Bits() & CLASS_CAR) || !dynamic_cast<CarEntity*>(out.entity)) {
            Say(console, token + ": Model in not Car\n");
            return false;
        }
        return true;
    }
    const bool entity_bits = (out.object->Type_Bits() & (EXEC_TYPE_ENTITY | EXEC_TYPE_PAUSABLE));
    const bool not_owned = command.action == MODEL_DELETE && out.object->Has_Flags(EXEC_NOT_OWNED);
    if (!out.entity || !entity_bits || not_owned) {
        Say(console, token + ": invalid Model ID; use Models\n");
        return false;
    }
    return true;
}

// The model leaves the list at once and is destroyed at the kernel's next step (never during
// the frame in which other objects may still refer to it).
void Delete_Model(CConsole* console, const Named_Model& model, const std::string& prefix) {
    const std::string name = Name_Of(model.object);
    const std::string where = Position_Text(*model.entity);
    console->Forget_Console_Model(model.object);
    Delete_Execute(model.object);
    Say(console, prefix + name + " deleted from " + where);
}

// The model stands at the position, relinked in the spatial database (its own radius, the
// move followed through portals from its space) and marked moved.
void Move_Model(CConsole* console, ConsoleLineReader& reader, const Named_Model& model,
                const std::string& prefix) {
    float v[3];
    if (!console->ParseVector(reader, v, nullptr))
        return;
    Model_Entity_class& entity = *model.entity;
    const Vector3D at(v[0], v[1], v[2]);
    entity.fields.position = at;
    entity.fields.flags |= ENTITY_MOVED;
    entity.Set_Position(at, entity.Sphere().radius, nullptr);
    Say(console, prefix + Name_Of(model.object) + " relocated to " + Position_Text(entity));
}

void Paint_Model(CConsole* console, ConsoleLineReader& reader, const Model_Command& command,
                 const Named_Model& model, const std::string& prefix) {
    float v[3];
    if (!console->ParseVector(reader, v, nullptr))
        return;
    model.entity->SetColor(Colour_Byte(v[0]), Colour_Byte(v[1]), Colour_Byte(v[2]));
    uint8_t r = 0, g = 0, b = 0;
    model.entity->GetColor(r, g, b);
    const char* format = command.console_list ? "(%3df, %3df, %3df)\n" : "(%3d, %3d, %3d)\n";
    Say(console,
        prefix + Name_Of(model.object) + " painted into " + Three(format, int(r), int(g), int(b)));
}

void Plate_Model(CConsole* console, ConsoleLineReader& reader, const Named_Model& model,
                 const std::string& prefix) {
    CarEntity* car = dynamic_cast<CarEntity*>(model.entity);
    const std::string id = prefix + std::to_string(model.id);
    const ConsoleTokenKind kind = console->ScanToken(reader);
    if (kind == TOKEN_END) {
        Say(console, id + " license plate ID is " + car->plate + "\n");
        return;
    }
    const std::string plate =
        kind == TOKEN_QUOTED ? console->quoted_text.Text() : console->token_text.Text();
    if (plate.size() != size_t(CAR_PLATE_LENGTH)) {
        Say(console, "Invalid plate ID, 6 characters required\n");
        return;
    }
    std::memcpy(car->plate, plate.c_str(), size_t(CAR_PLATE_LENGTH) + 1);
    Say(console, id + " license plate ID is changed to " + plate + "\n");
}

// Console_Model_Hook.model_command.
void Run_Model_Command(ConsoleText* text, ConsoleLineReader& reader, const char* name) {
    CConsole* console = dynamic_cast<CConsole*>(text);
    if (!console || !name)
        return;
    for (const Model_Command& command : MODEL_COMMANDS) {
        if (std::strcmp(command.name, name) != 0)
            continue;
        Named_Model model;
        if (!Find_Model(console, reader, command, model))
            return;
        const std::string prefix = command.console_list ? "ConModel " : "Model ";
        switch (command.action) {
        case MODEL_DELETE:
            Delete_Model(console, model, prefix);
            break;
        case MODEL_MOVE:
            Move_Model(console, reader, model, prefix);
            break;
        case MODEL_PAINT:
            Paint_Model(console, reader, command, model, prefix);
            break;
        case MODEL_PLATE:
            Plate_Model(console, reader, model, prefix);
            break;
        }
        return;
    }
}

// Console_Model_Hook.model_file: a model from "data\models\<word>.tkm" when that file exists.
bool Create_Model_From_File(ConsoleText* text, ConsoleLineReader& reader, const char* word) {
    CConsole* console = dynamic_cast<CConsole*>(text);
    if (!console || !word)
        return false;
    // The word may be the scanner's own token text, which the position's tokens overwrite.
    const std::string path = std::string("data\\models\\") + word + ".tkm";
    if (!FileClass(path.c_str(), FILE_READ).Is_Open())
        return false;
    ConsoleLineReader rest = reader;
    if (console->ScanToken(rest) != TOKEN_END) {
        float at[3];
        if (console->ParseVector(reader, at, "Create model: "))
            console->CreateConsoleModel(path.c_str(), at);
        return true;
    }
    ConsoleEntry* position = console->Find_Entry(DEFAULT_MODEL_POS);
    ConsoleEntry* step = console->Find_Entry(DEFAULT_MODEL_POS_INCR);
    float* at = position ? position->value.Vector() : nullptr;
    const float* by = step ? step->value.Vector() : nullptr;
    if (!at || !by)
        return true; // the console without its default position places nothing
    console->CreateConsoleModel(path.c_str(), at);
    for (int i = 0; i < 3; ++i)
        at[i] += by[i];
    return true;
}

} // namespace

ExecuteObject* CConsole::CreateConsoleModel(const char* path, const float position[3]) {
    Say(this, std::string("Loading model ") + path +
                  Three(" at (%5.2f, %5.2f, %5.2f)\n", double(position[0]), double(position[1]),
                        double(position[2])));
    ++console_model_counter;
    const std::string name = "New model from console " + std::to_string(console_model_counter);
    const Vector3D at(position[0], position[1], position[2]);
    const Matrix3D orientation = Matrix3D::Identity();
    Dynamic_Entity_class* model = nullptr;
    try {
        // The world's root space, skin chosen by the model's weights.
        model = new Dynamic_Entity_class(path, name.c_str(), nullptr, 0, &at, &orientation, nullptr,
                                         CONSOLE_MODEL_PRIORITY, -1);
    } catch (const Engine_Error& error) {
        Say(this, std::string(error.Text()) + "\n");
        return nullptr;
    }
    model->DropToFloor(CONSOLE_MODEL_DROP_SEARCH, CONSOLE_MODEL_DROP_STEP, false, false);
    ExecuteObject* object = model;
    console_models.Append(object);
    Add_Destroy_Listener(this);
    object->Set_Flags(EXEC_WATCHED);
    return object;
}

void Install_Console_Model_Commands() {
    Console_Model_Hook.model_command = Run_Model_Command;
    Console_Model_Hook.model_file = Create_Model_From_File;
}
