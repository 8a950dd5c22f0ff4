// The living city's installation into the running game (living_install.h).
#include "living/living_install.h"

#include "console/console_entries.h"
#include "core/console_entry.h"
#include "entity/model_entity.h"
#include "kernel/game_application.h"
#include "living/activity_zone.h"
#include "living/actors.h"
#include "living/label_painter.h"
#include "living/life_zone_game.h"
#include "living/model_labels.h"
#include "living/population.h"
#include "living/registration_checks.h"
#include "living/reinforcements.h"
#include "living/replacements.h"
#include "people/npc.h"

#include <cstring>

namespace {

// The AI world's own registrar, which this one extends.
void (*ai_registrar)(CConsoleBase* console, const char* name) = nullptr;

void Check_People_Command(ConsoleValue*, int32_t) {
    Check_People_Registration(Game_Console);
}
void Check_Cars_Command(ConsoleValue*, int32_t) {
    Check_Cars_Registration(Game_Console);
}

void Register_Living_Entry(CConsoleBase* console, const char* name) {
    Console_Handler handler = nullptr;
    if (std::strcmp(name, "CheckPeopleRegistration") == 0)
        handler = Check_People_Command;
    else if (std::strcmp(name, "CheckCarsRegistration") == 0)
        handler = Check_Cars_Command;
    if (handler)
        Register_Console_Function(console, CONSOLE_COMMAND, name, ConsoleValue(), handler, false,
                                  ConsoleValue(), ConsoleValue(), 0);
    else if (ai_registrar)
        ai_registrar(console, name);
}

// What stood in the "Model labels" step before (a test run's script): run after the layer.
Entity_Step_Builder labels_next = nullptr;

// "Model labels": the layer, right after the console.
void Build_Model_Labels_Step(GameApplication& game, bool restarting) {
    new ModelLabels;
    if (labels_next)
        labels_next(game, restarting);
}

void Show_Label(Model_Entity_class& entity) {
    if (Model_Labels)
        Model_Labels->ShowLabel(entity);
}
void Clear_Npc_Label(HumanEntity& npc) {
    if (Model_Labels)
        Model_Labels->ClearLabel(npc);
}
void Npc_Label_Color(HumanEntity& npc, float r, float g, float b) {
    if (Model_Labels)
        Model_Labels->SetLabelColor(npc, r, g, b);
}
void Npc_Label_Line(HumanEntity& npc, const char* text, float size, float r, float g, float b) {
    if (Model_Labels)
        Model_Labels->AddLine(npc, text, size, r, g, b);
}

} // namespace

void Install_Living_City() {
    const Entity_Step_Builder before =
        Set_Entity_Step_Builder(ENTITY_STEP_MODEL_LABELS, Build_Model_Labels_Step);
    if (before != Build_Model_Labels_Step)
        labels_next = before;
    Install_Life_Zone();
    Install_Population();
    Install_Replacements();
    Install_Reinforcements();
    Install_Actors();
    Install_Label_Painter();
    Install_Activity_Zone();
    Model_Draw_Services().show_label = Show_Label;
    Npc_Draw_Hooks& npc = Npc_Draw_Services();
    npc.clear_label = Clear_Npc_Label;
    npc.label_color = Npc_Label_Color;
    npc.label_line = Npc_Label_Line;
    if (Console_Register_AI_Entry != Register_Living_Entry) {
        ai_registrar = Console_Register_AI_Entry;
        Console_Register_AI_Entry = Register_Living_Entry;
    }
}
