// The lighting developer commands: see lighting_commands.h.
#include "world/lighting_commands.h"

#include "core/console_entry.h"
#include "kernel/base_server.h"
#include "kernel/execute_object.h"
#include "kernel/game_application.h"
#include "space/area_space.h"
#include "space/space.h"
#include "space/space_entity.h"
#include "world/geometry_storage.h"

#include <cstring>

// Runs three console commands through one static handler table, which registration walks to add
// the console entries and removal walks to find them again. Handlers unpack the vector argument
// and call the public command functions. Those look the free camera up in the kernel on each call
// and hold no pointer to it. Both function pointers start null and are installed by other code, so
// the commands test them before calling. The one value kept by a command for its next call is the
// kernel id of the test post.
Test_Entity_Maker Lighting_Test_Entity_Maker = nullptr;
View_Space_Sink Lighting_View_Space_Sink = nullptr;

namespace {

// The post of the last "stolb", by kernel id (0 none): the kernel may have destroyed it since.
uint32_t test_post_id = 0;

CConsoleBase* Console_Or_Game(CConsoleBase* console) {
    return console ? console : Game_Console;
}

void Say(const char* text) {
    Console_Print(Game_Console, text);
}

void Handle_Stolb(ConsoleValue* value, int32_t) {
    // A null value, or one that yields no vector, ends the handler without a console line.
    if (const float* v = value ? value->Vector() : nullptr)
        Command_Stolb({v[0], v[1], v[2]});
}
void Handle_Goto(ConsoleValue* value, int32_t) {
    if (const float* v = value ? value->Vector() : nullptr)
        Command_Goto({v[0], v[1], v[2]});
}
void Handle_Apteka(ConsoleValue*, int32_t) {
    Command_Apteka();
}

struct Lighting_Command {
    const char* name;
    int32_t kind;
    Console_Handler handler;
};
const Lighting_Command COMMANDS[] = {
    {"stolb", CONSOLE_VECTOR, Handle_Stolb},
    {"goto", CONSOLE_VECTOR, Handle_Goto},
    {"apteka", CONSOLE_COMMAND, Handle_Apteka},
};

} // namespace

Free_Camera_View* Find_Free_Camera() {
    Base_server* kernel = Current_Kernel();
    ExecuteObject* object = kernel ? kernel->Find_Execute_By_Name(FREE_CAMERA_NAME) : nullptr;
    // Null comes back both when no object has the name and when the object found under it does not
    // implement the interface.
    return dynamic_cast<Free_Camera_View*>(object);
}

void Take_View_Space(Space_class* space) {
    auto* body = dynamic_cast<Space_Entity_class*>(Find_Free_Camera());
    if (!body || !space)
        return;
    body->Move_To(body->Sphere(), space);
    body->flags |= SENT_FIRST_PLACEMENT;
}

uint32_t Current_Test_Post_Id() {
    return test_post_id;
}

void Register_Lighting_Commands(CConsoleBase* console) {
    console = Console_Or_Game(console);
    for (const Lighting_Command& c : COMMANDS) {
        ConsoleValue initial;
        if (c.kind == CONSOLE_VECTOR) {
            // Each vector command gets its own three floats, so "stolb" and "goto" do not start
            // from one shared buffer.
            auto* reals = static_cast<float*>(Memory_New(3 * sizeof(float)));
            reals[0] = reals[1] = reals[2] = 0;
            initial.Set_Vector(reals);
        }
        Register_Console_Function(console, c.kind, c.name, initial, c.handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    }
}

void Unregister_Lighting_Commands(CConsoleBase* console) {
    console = Console_Or_Game(console);
    if (!console)
        return;
    DArray<ConsoleEntry*>& entries = console->Entries();
    // Walking from the end keeps the lower indices valid when an entry is removed. Entries are
    // matched by handler, so one with the same name but another handler stays.
    for (int i = entries.Count() - 1; i >= 0; --i) {
        ConsoleEntry* e = entries[i];
        for (const Lighting_Command& c : COMMANDS)
            if (e && e->handler == c.handler) {
                delete entries.Remove_At(i);
                // The entry is deleted at this point; another turn of the loop would read its
                // handler from freed memory.
                break;
            }
    }
}

void Command_Stolb(const Vector3D& position) {
    Base_server* kernel = Current_Kernel();
    // The earlier post goes before the camera and the maker are tested, so a call that stops at
    // either test still leaves no post and an id of 0.
    if (test_post_id && kernel)
        if (ExecuteObject* old = kernel->Find_Execute_By_ID(test_post_id))
            Delete_Execute(old);
    test_post_id = 0;
    Free_Camera_View* camera = Find_Free_Camera();
    if (!camera) {
        Say("stolb: there is no free camera\n");
        return;
    }
    if (!Lighting_Test_Entity_Maker) {
        Say("stolb: physical entities cannot be made in this build\n");
        return;
    }
    if (ExecuteObject* post = Lighting_Test_Entity_Maker(TEST_POST_MODEL, TEST_POST_NAME,
                                                         camera->View_Space(), position))
        test_post_id = post->Id();
}

void Command_Goto(const Vector3D& position) {
    Free_Camera_View* camera = Find_Free_Camera();
    if (!camera) {
        Say("goto: there is no free camera\n");
        return;
    }
    camera->Set_View_Position(position);
    camera->Mark_View_Moving();
}

void Command_Apteka() {
    auto* storage = dynamic_cast<World_Geometry_Storage*>(Geometry_Storage());
    // Without a maker only the lamp is left out; the search for the location still runs.
    if (!Lighting_Test_Entity_Maker)
        Say("apteka: physical entities cannot be made in this build\n");
    else
        Lighting_Test_Entity_Maker(TEST_LAMP_MODEL, TEST_LAMP_NAME,
                                   storage ? storage->Root_Space() : nullptr, {-20, 100, 0});
    if (!storage)
        return;
    const int count = int(storage->Directory().logic_states.size());
    if (count < 3)
        return;
    Space_class* found = nullptr;
    // The first and last indices are not searched: a count of 5 visits 1, 2 and 3, a count of 3
    // only 1. The loop ends at the first match, so later locations are not requested.
    for (int i = 1; i <= count - 2 && !found; ++i) {
        Area_Space_class* area = storage->Get_Logic_Location(i, STORAGE_URGENT | STORAGE_LOAD);
        if (area && std::strstr(area->Name(), TEST_LAMP_LOCATION))
            found = area;
    }
    if (!found)
        return;
    Free_Camera_View* camera = Find_Free_Camera();
    if (!camera) {
        Say("apteka: there is no free camera\n");
        return;
    }
    camera->Refresh_View_Links();
    // With Take_View_Space as the sink, this origin is taken in the frame of the found location,
    // so it is set before the space is handed over.
    camera->Set_View_Position({0, 0, 0});
    camera->Mark_View_Moving();
    if (Lighting_View_Space_Sink)
        Lighting_View_Space_Sink(found);
}
