// Human debug scripts and the scripts file (see human_script.h).
#include "devtools/human_script.h"

#include "core/file.h"
#include "entity/model_entity.h"
#include "model/actions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Must stay lower case, since words are lower-cased before they are compared with it.
constexpr char SCRIPT_SECTION[] = "[script]";

// A fixed set, independent of the locale and defined for negative char values too.
bool Is_Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The cast matters for bytes above 127: where char is signed they would reach tolower as negative
// values, which is undefined.
std::string Lower(std::string word) {
    for (char& c : word)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

struct Command_Name {
    const char* word;
    int32_t kind;
};
constexpr Command_Name COMMAND_NAMES[] = {
    {"die", SCRIPT_DIE},
    {"stand_bored", SCRIPT_STAND_BORED},
    {"stand_afraid", SCRIPT_STAND_AFRAID},
    {"rotate", SCRIPT_ROTATE},
    {"walk", SCRIPT_WALK},
    {"run", SCRIPT_RUN},
    {"climb", SCRIPT_CLIMB},
    {"act", SCRIPT_ACT},
};

// Compares whole lower-cased words, so "walking" is no command. The -1 tells ReadCommands that the
// word is an attribute or stray text.
int Command_Kind(const std::string& word) {
    for (const Command_Name& c : COMMAND_NAMES)
        if (word == c.word)
            return c.kind;
    return -1;
}

// A command read from its text; false when an attribute is missing or does not read.
bool Make_Command(int32_t kind, const std::string& text, ScriptCommand& out) {
    out = ScriptCommand();
    out.kind = kind;
    float v[3] = {0, 0, 0};
    switch (kind) {
    case SCRIPT_DIE:
        if (!HumanScript::ReadAttribute(text, "direction", "fff", v, nullptr))
            return false;
        out.vector = Vector3D(v[0], v[1], v[2]);
        return true;
    case SCRIPT_STAND_BORED:
    case SCRIPT_STAND_AFRAID:
        if (!HumanScript::ReadAttribute(text, "time", "f", v, nullptr))
            return false;
        out.value = v[0];
        return true;
    case SCRIPT_ROTATE:
        if (!HumanScript::ReadAttribute(text, "angle", "f", v, nullptr))
            return false;
        // An angle of 90 is stored as about 1.5708.
        out.value = v[0] * SCRIPT_DEGREES_TO_RADIANS;
        return true;
    case SCRIPT_WALK:
    case SCRIPT_RUN:
    case SCRIPT_CLIMB:
        // Two separate lookups let speed and range stand in either order; v + 1 puts the range in
        // v[1] beside the speed in v[0].
        if (!HumanScript::ReadAttribute(text, "speed", "f", v, nullptr) ||
            !HumanScript::ReadAttribute(text, "range", "f", v + 1, nullptr))
            return false;
        out.value = v[0];
        out.second_value = v[1];
        return true;
    case SCRIPT_ACT:
        return HumanScript::ReadAttribute(text, "action", "s", v, &out.action);
    default:
        return false;
    }
}

} // namespace

bool Script_Text_Reader::Word(std::string& word) {
    Skip_Blanks();
    if (At_End())
        return false;
    const size_t start = position;
    // A run of 300 characters comes out as two words, of 255 and 45, because the position stops at
    // the limit and the next call goes on from there.
    while (!At_End() && !Is_Blank(text[position]) && position - start < size_t(SCRIPT_MAX_WORD))
        ++position;
    word.assign(text, start, position - start);
    return true;
}

void Script_Text_Reader::Skip_Blanks() {
    while (!At_End() && Is_Blank(text[position]))
        ++position;
}

// The position moves past the whole line even when the returned text is cut, so the tail of a long
// line is never read as words.
std::string Script_Text_Reader::Rest_Of_Line() {
    const size_t start = position;
    while (!At_End() && text[position] != '\n')
        ++position;
    std::string line(text, start, position - start);
    if (!At_End())
        ++position;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > size_t(SCRIPT_MAX_WORD))
        line.resize(size_t(SCRIPT_MAX_WORD));
    return line;
}

// In "walk speed 2.5 range 10 " the key "speed" is found at 5, reading starts at 10, the blank is
// skipped and strtof takes 2.5 from 11 to 14. The caller's array needs room for one float per "f".
// A failure partway leaves the values already read in it.
bool HumanScript::ReadAttribute(const std::string& text, const char* key, const char* letters,
                                float* numbers, std::string* word) {
    const size_t found = text.find(key);
    if (found == std::string::npos)
        return false;
    size_t p = found + std::strlen(key);
    const size_t end = text.size();
    auto skip_blanks = [&] {
        while (p < end && Is_Blank(text[p]))
            ++p;
    };
    int number = 0;
    for (const char* letter = letters; *letter; ++letter) {
        skip_blanks();
        if (p >= end)
            return false;
        if (*letter == 'f') {
            const char* first = text.c_str() + p;
            char* stop = nullptr;
            const float value = std::strtof(first, &stop);
            // Rejects text that is no number, and also "inf", "nan" and values too large for a
            // float.
            if (stop == first || !std::isfinite(value))
                return false;
            numbers[number++] = value;
            p += size_t(stop - first);
        } else if (*letter == 's') {
            const size_t start = p;
            while (p < end && !Is_Blank(text[p]))
                ++p;
            // Only the stored copy is cut to the limit; p has already passed the entire word.
            if (word)
                word->assign(text, start, std::min(p - start, size_t(SCRIPT_MAX_ACTION)));
        } else {
            return false;
        }
        // The rest of the value's word and the blanks after it.
        while (p < end && !Is_Blank(text[p]))
            ++p;
        skip_blanks();
    }
    return true;
}

// The open command is held in kind and command_text until a command word, a section word or the
// end of the text closes it through finish.
bool HumanScript::ReadCommands(Script_Text_Reader& reader) {
    commands.clear();
    int32_t kind = -1;
    std::string command_text;
    // Clears the pending state whether or not the command was valid, so a bad command leaves
    // nothing behind for the next. With no command open it adds nothing.
    auto finish = [&] {
        ScriptCommand command;
        if (kind >= 0 && Make_Command(kind, command_text, command))
            commands.push_back(command);
        kind = -1;
        command_text.clear();
    };
    std::string word;
    while (reader.Word(word)) {
        word = Lower(word);
        if (word == SCRIPT_SECTION) {
            finish();
            return true;
        }
        // Word never returns true with an empty word, so the first character exists. A comment
        // does not close the open command, whose attributes may go on in the next line.
        if (word[0] == ';' || word[0] == '#') {
            reader.Rest_Of_Line();
            continue;
        }
        const int next = Command_Kind(word);
        if (next >= 0) {
            finish();
            kind = next;
        } else if (kind < 0) {
            continue;
        }
        // The 1 is the trailing blank. A word that does not fit is left out on its own, and a
        // shorter one after it may still be added.
        if (command_text.size() + word.size() + 1 <= size_t(SCRIPT_MAX_COMMAND_TEXT))
            command_text += word + " ";
    }
    // The last command has no following word to close it.
    finish();
    return false;
}

// The start flag splits each command in two: while set, the step issues the order; once cleared,
// later steps test for the end. Returning this keeps the script attached, null ends it.
Human_Debug_Script* HumanScript::Step(Model_Entity_class* entity, float dt) {
    if (index < 0)
        return nullptr;
    // Reached when Restart is called on a script without commands.
    if (size_t(index) >= commands.size()) {
        index = -1;
        return nullptr;
    }
    CHuman* human =
        entity && (entity->Type_Bits() & CLASS_NPC_HUMAN) ? static_cast<CHuman*>(entity) : nullptr;
    ScriptCommand& c = commands[size_t(index)];
    if (start) {
        if (!human)
            return this;
        start = false;
        if (human->state & HUMAN_JUMPING) // the bit by which a human cannot act
            return this;
        switch (c.kind) {
        case SCRIPT_DIE:
            human->Damage(SCRIPT_DEADLY_DAMAGE, &c.vector, nullptr, nullptr, nullptr, false, 0);
            break;
        case SCRIPT_STAND_BORED:
            human->Stop();
            // The commands keep their running state in themselves, so a script run again must
            // begin its clock at 0.
            c.second_value = 0;
            break;
        case SCRIPT_STAND_AFRAID:
            human->StandAfraid();
            c.second_value = 0;
            break;
        case SCRIPT_ROTATE:
            human->Rotate(c.value);
            break;
        case SCRIPT_WALK:
        case SCRIPT_RUN:
        case SCRIPT_CLIMB:
            if (c.kind == SCRIPT_WALK)
                human->Go(c.value);
            else if (c.kind == SCRIPT_RUN)
                human->Run(c.value);
            else
                human->Climb(c.value);
            // The end test measures from here.
            c.vector = human->fields.position;
            break;
        case SCRIPT_ACT: {
            CActions* actions = human->Actions();
            if (!actions || !actions->StartAction(c.action.c_str()))
                start = true; // tried again at the next step
            break;
        }
        default:
            break;
        }
        return this;
    }
    bool ended = false;
    switch (c.kind) {
    case SCRIPT_DIE:
        ended = human && !human->death_action;
        break;
    case SCRIPT_STAND_BORED:
    case SCRIPT_STAND_AFRAID:
        // The starting step adds no time. With a time of 1 and steps of 0.4 the sum goes 0.4, 0.8,
        // 1.2, so the command ends at the third step after its start.
        c.second_value += dt;
        ended = c.second_value >= c.value;
        break;
    case SCRIPT_ROTATE:
        // Does not wait for a turn to finish: the next test that sees a human ends it.
        ended = human != nullptr;
        break;
    case SCRIPT_WALK:
    case SCRIPT_RUN:
    case SCRIPT_CLIMB:
        // Straight-line distance from the start point, compared as squares to avoid a root: a
        // range of 5 ends at 25 or more.
        ended = entity &&
                (entity->fields.position - c.vector).Length2() >= c.second_value * c.second_value;
        break;
    case SCRIPT_ACT: {
        CActions* actions = entity ? entity->Actions() : nullptr;
        // A body without actions counts as finished, so the script moves on.
        ended = !actions || !actions->IsActionRunning(c.action.c_str());
        break;
    }
    default:
        ended = true;
        break;
    }
    if (!ended)
        return this;
    // Set before the index moves, so a script that has run out is ready for Restart, which touches
    // only the index.
    start = true;
    if (size_t(++index) >= commands.size()) {
        index = -1;
        return nullptr;
    }
    return this;
}

// The section flag means that a "[script]" has just been read and a name should follow;
// ReadCommands renews it for each script.
std::vector<std::unique_ptr<HumanScript>> Parse_Human_Scripts(const std::string& text) {
    std::vector<std::unique_ptr<HumanScript>> scripts;
    Script_Text_Reader reader(text);
    std::string word;
    bool section = false;
    while (!section && reader.Word(word))
        section = Lower(word) == SCRIPT_SECTION;
    while (section) {
        reader.Skip_Blanks();
        // Peek gives a zero character at the end of the text, so a final "[script]" with nothing
        // after it stops here too.
        if (reader.Peek() != '"')
            break;
        ++reader.position;
        std::string rest = reader.Rest_Of_Line();
        // The line "patrol" in quotes arrives as patrol plus the closing quote. The last character
        // goes whatever it is, so a blank after the quote would be removed in its place.
        if (!rest.empty())
            rest.pop_back(); // the closing quote
        auto script = std::make_unique<HumanScript>();
        script->name = rest;
        section = script->ReadCommands(reader);
        if (!script->commands.empty())
            scripts.push_back(std::move(script));
    }
    return scripts;
}

bool Load_Human_Scripts(const char* path, std::vector<std::unique_ptr<HumanScript>>& out) {
    FileClass file(path, FILE_READ);
    if (!file.Is_Open())
        return false;
    const int size = file.Size();
    std::string text(size_t(size > 0 ? size : 0), '\0');
    // An empty file skips the read and still succeeds, with no scripts. On a failed read the
    // caller's list stays as it was.
    if (!text.empty() && !file.Read(text.data(), int(text.size())))
        return false;
    out = Parse_Human_Scripts(text);
    return true;
}
