// HumanScript: a human debug script, a named list of commands that a human body carries out
// one after the other (attached to the body as its Human_Debug_Script, people/human.h, by the
// scene layer, devtools/scene_layer.h), and the reader of the scripts file.
//
// Scripts file: a text file read as words (runs of non-blank characters; a longer run than
// SCRIPT_MAX_WORD characters is read as several words):
//   - words up to the first "[script]" (any case) are ignored;
//   - after "[script]", past any blanks, a double quote and the rest of that line (at most
//     SCRIPT_MAX_WORD characters, a carriage return dropped): the name is that rest without
//     its last character (the closing quote). A name that does not begin with a double quote
//     ends the file;
//   - then the script's commands up to the next "[script]" or the end. Every word is first
//     lower-cased. A word beginning with ";" or "#" skips the rest of its line. A command word
//     starts a command; the words after it up to the next command word, "[script]" or the end
//     are its attributes; words before the first command word are ignored.
//   - the commands and their attributes (key word, then its values):
//       "die" "direction" x y z     killed by a hit from that direction
//       "stand_bored" "time" t      stands still t seconds
//       "stand_afraid" "time" t     stands afraid t seconds
//       "rotate" "angle" a          turns by a degrees (kept in radians)
//       "walk"|"run"|"climb" "speed" s "range" r
//                                   moves at speed s until r away from where it started
//       "act" "action" name         plays the human's action of that name (at most
//                                   SCRIPT_MAX_ACTION characters) until it ends
//     An attribute is looked up in the command's text (its words, lower case, each followed by
//     one blank, at most SCRIPT_MAX_COMMAND_TEXT characters) as the first occurrence of the key
//     anywhere, also inside another word; its values follow after blanks, each a number (a
//     finite float) or a word, the rest of each value's word skipped. A missing key or an
//     unreadable value drops the command (its words still belong to it).
//   - a script without a valid command is dropped.
//
// Running (Step, called by the body's execute every frame while the script is attached): one
// command at a time, started at one step, its end tested at the following steps, the next
// command started at the step after its end; after the last command the script detaches itself
// (index -1, Step returns null). Scripts act only on NPC humans; a human that cannot act (its
// jump bit) starts nothing. Humans given the same script share its position in it.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "people/human.h"

#include <memory>
#include <string>
#include <vector>

constexpr int SCRIPT_MAX_WORD = 255;
constexpr int SCRIPT_MAX_COMMAND_TEXT = 1023;
constexpr int SCRIPT_MAX_ACTION = 63;
// Degrees to radians as the scripts file's rotate uses it.
constexpr float SCRIPT_DEGREES_TO_RADIANS = 0.017453292f;
// The damage of a die command (it kills a human).
constexpr int32_t SCRIPT_DEADLY_DAMAGE = 32767;

enum Script_Command_Kind : int32_t {
    SCRIPT_DIE = 0,
    SCRIPT_STAND_BORED = 1,
    SCRIPT_STAND_AFRAID = 2,
    SCRIPT_ROTATE = 3,
    SCRIPT_WALK = 4,
    SCRIPT_RUN = 5,
    SCRIPT_CLIMB = 6,
    SCRIPT_ACT = 7,
};

struct ScriptCommand {
    int32_t kind = SCRIPT_DIE;
    // die: the direction of the killing hit; walk, run, climb: the start point, recorded when
    // the command starts.
    Vector3D vector;
    // act: the action's name.
    std::string action;
    // stand: the time in seconds; rotate: the angle in radians; walk, run, climb: the speed.
    float value = 0;
    // stand: the time elapsed; walk, run, climb: the range.
    float second_value = 0;
};

// The words of a scripts file's text, with the line-wise reads of names and comments.
struct Script_Text_Reader {
    explicit Script_Text_Reader(const std::string& text_) : text(text_) {}
    // The next word (at most SCRIPT_MAX_WORD characters); false at the end of the text. The
    // blank after the word is not read.
    bool Word(std::string& word);
    // Skips blanks and line ends.
    void Skip_Blanks();
    // The rest of the current line (its carriage return dropped, at most SCRIPT_MAX_WORD
    // characters kept); the line end is read.
    std::string Rest_Of_Line();
    bool At_End() const { return position >= text.size(); }
    char Peek() const { return At_End() ? '\0' : text[position]; }

    const std::string& text;
    size_t position = 0;
};

class HumanScript : public Human_Debug_Script {
  public:
    HumanScript() = default;
    virtual ~HumanScript() = default;

    // One step (see the top of this file). The human is the entity when it is an NPC human.
    Human_Debug_Script* Step(Model_Entity_class* entity, float frame_time) override;
    // Puts the script at its first command (the start flag as it is).
    void Restart() { index = 0; }

    // Reads commands from the reader up to the next "[script]" (read, so the reader stands at
    // the next script's name; true) or the end of the text (false); they replace the script's
    // own.
    bool ReadCommands(Script_Text_Reader& reader);
    // Looks the key up in a command text and reads its values by the letters ("f" a number
    // into the next of `numbers`, "s" a word into `word`, at most SCRIPT_MAX_ACTION
    // characters); false when the key is missing or a value does not read.
    static bool ReadAttribute(const std::string& text, const char* key, const char* letters,
                              float* numbers, std::string* word);

    std::string name;
    std::vector<ScriptCommand> commands;
    int32_t index = -1;
    bool start = true;
};

// The scripts of a scripts file's text, in file order.
std::vector<std::unique_ptr<HumanScript>> Parse_Human_Scripts(const std::string& text);
// Reads a scripts file (an engine name); false, and nothing read, when it does not open.
bool Load_Human_Scripts(const char* path, std::vector<std::unique_ptr<HumanScript>>& out);
