// Skins: the looks of one model file. The skins file beside the model (extension "skn") is a
// text file with one column per skin:
//   "###..."           a comment line
//   a number line      (first character a digit, "." or "+"): the first is the weight line,
//                      every later one a texture line
//   any other line     the first is the side line ("civilian" 0, "neutral" 1, "bandit" 2,
//                      "cop" 3, "*" 5, "#" -1, anything else 1), the second the label line,
//                      every later one (and every one after a number line) a texture line
// Tokens end at space, tab, ",", ".", ":", ";"; a token in double quotes runs to the next
// quote. Texture names get the extension "mt"; names are compared by their lower-cased title.
// Every texture list ends with the shared "inside.mt" reference.
#include "core/log.h"
#include "model/model.h"
#include "sys/data_path.h"
#include "sys/random.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

CTextureRef*& Inside_Texture_Ref();
uint32_t Resolve_Texture_Name(const char* name);

namespace {
enum { LINE_SIDE = 0, LINE_LABEL = 1, LINE_WEIGHT = 2, LINE_TEXTURE = 3 };

// The file name without directory and extension, lower-cased.
std::string Title_Of(const String_class& name) {
    std::string s = name.Text();
    const size_t slash = s.find_last_of("\\/");
    if (slash != std::string::npos)
        s = s.substr(slash + 1);
    // The directory is already gone, so a dot in a folder name does no harm. The cut is at the
    // first dot: "Wall.old.mt" gives "wall".
    const size_t dot = s.find('.');
    if (dot != std::string::npos)
        s = s.substr(0, dot);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// The comparison is case-sensitive, so "Cop" gets 1, the same value as "neutral" and unknown
// words.
int Side_Of(const std::string& token) {
    if (token == "civilian")
        return 0;
    if (token == "neutral")
        return 1;
    if (token == "bandit")
        return 2;
    if (token == "cop")
        return 3;
    if (token == "*")
        return 5;
    if (token == "#")
        return -1;
    return 1;
}

bool Is_Separator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '.' || c == ':' || c == ';';
}
} // namespace

// Spreads one line over the skins, the first token to skin 0, the second to skin 1 and so on.
// Texture lines append, so the n-th texture line gives each skin it reaches one more name. With
// "red,blue", skin 0 gets "red.mt" and skin 1 gets "blue.mt".
void CModel::ParseSkinLine(const char* line, int kind) {
    // An empty line stores nothing, yet LoadSkins has already counted it: a blank first line uses
    // up the side line.
    if (!line || !*line)
        return;
    if (!skins)
        skins = std::make_shared<std::vector<std::unique_ptr<Model_Skin>>>();
    const char* p = line;
    size_t column = 0;
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string token;
        // Quotes are the only way to get a separator into a token. Without a closing quote the
        // token takes the rest of the line.
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            token.assign(p + 1, end ? size_t(end - p - 1) : std::strlen(p + 1));
            p = end ? end + 1 : p + std::strlen(p);
        } else {
            const char* start = p;
            while (*p && !Is_Separator(*p))
                ++p;
            token.assign(start, size_t(p - start));
            // A separator where a token should start would give empty tokens without end:
            // the line ends there.
            if (p == start)
                break;
        }
        // A colon, with or without blanks around it, separates tokens on texture lines only. On
        // other lines it is left in place, the next token comes out empty and the line ends there.
        if (kind == LINE_TEXTURE) {
            const char* q = p;
            while (*q == ' ' || *q == '\t')
                ++q;
            if (*q == ':') {
                p = q + 1;
                while (*p == ' ' || *p == '\t')
                    ++p;
            }
        }
        // Any kind of line may add skins, so the widest line sets their number; a skin that a
        // shorter line does not reach keeps its defaults for that line.
        while (skins->size() <= column)
            skins->push_back(std::make_unique<Model_Skin>());
        Model_Skin& skin = *(*skins)[column];
        // A label token matches none of these branches: it only moves on to the next column.
        if (kind == LINE_SIDE)
            skin.side = Side_Of(token);
        else if (kind == LINE_WEIGHT)
            skin.weight = std::strtof(token.c_str(), nullptr);
        else if (kind == LINE_TEXTURE)
            skin.texture_names.push_back(String_class(token.c_str()).Change_Extension("mt"));
        ++column;
        // Steps over a single separator. "a,b" fills two columns, but "a,,b" stops after the first
        // because the next token starts on a separator.
        if (*p && Is_Separator(*p) && *p != ' ' && *p != '\t' && *p != ':')
            ++p;
    }
}

// Without a skins file the present skins are kept, and the texture lists are still built from
// them.
void CModel::LoadSkins(const String_class& model_path) {
    const String_class skn = model_path.Change_Extension("skn");
    std::string host;
    FILE* f = nullptr;
    if (sys::Resolve_Data_Path(skn.Text(), host))
        f = std::fopen(host.c_str(), "rb");
    if (f) {
        // References in a shared table also serve other models, so they are released only when the
        // table is not shared. The new table then belongs to this model alone, which is why the
        // shared flag goes.
        if (skins && !(flags & MODEL_SKINS_SHARED))
            for (auto& skin : *skins)
                skin->textures.Release();
        skins = std::make_shared<std::vector<std::unique_ptr<Model_Skin>>>();
        flags &= ~MODEL_SKINS_SHARED;
        char line[1024];
        int others = 0;
        bool number_seen = false;
        while (std::fgets(line, sizeof line, f)) {
            size_t n = std::strlen(line);
            while (n && (line[n - 1] == '\n' || line[n - 1] == '\r'))
                line[--n] = 0;
            // Skipped before the line is classified, so comments never use up the side, label or
            // weight line.
            if (std::strncmp(line, "###", 3) == 0)
                continue;
            const char c = line[0];
            int kind;
            // Lines "cop,bandit", "A,B", "1,2", "red,blue" become side, label, weight and texture.
            // Once a number line is seen the rest are textures, even if no side or label line came
            // before it.
            if ((c >= '0' && c <= '9') || c == '.' || c == '+') {
                kind = number_seen ? LINE_TEXTURE : LINE_WEIGHT;
                number_seen = true;
            } else if (number_seen || others >= 2) {
                kind = LINE_TEXTURE;
            } else
                kind = others++ == 0 ? LINE_SIDE : LINE_LABEL;
            ParseSkinLine(line, kind);
        }
        std::fclose(f);
    }
    BuildSkinTextureLists();
}

// Gives each skin its own copy of the model's texture list, with titles from skin 0 replaced by
// the name in the same row of that skin. If the model uses wall and roof, skin 0 names wall and
// skin 1 names brick, then skin 1 gets brick, roof and the shared inside texture.
void CModel::BuildSkinTextureLists() {
    if (!Inside_Texture_Ref()) {
        Inside_Texture_Ref() = new CTextureRef;
        Inside_Texture_Ref()->name.Assign_Text("inside.mt");
    }
    if (!textures)
        textures = new Texture_List;
    // With no skins the model keeps its own list, which just gains the shared reference at its
    // end.
    if (!skins || skins->empty()) {
        textures->Add(Inside_Texture_Ref());
        return;
    }
    std::map<std::string, CTextureRef*> set;
    auto find_or_make = [&](const std::string& title) {
        auto it = set.find(title);
        // Equal titles share one reference across all skins, but an entry with an empty title gets
        // a new reference each time.
        if (it != set.end() && !title.empty())
            return it->second;
        auto* ref = new CTextureRef;
        ref->name.Assign_Text(title.c_str());
        if (!title.empty())
            set[title] = ref;
        return ref;
    };
    const Model_Skin& first = *(*skins)[0];
    for (size_t i = 0; i < skins->size(); ++i) {
        Model_Skin& skin = *(*skins)[i];
        skin.textures.Release();
        for (const CTextureRef* entry : textures->entries) {
            const std::string title = Title_Of(entry->name);
            CTextureRef* chosen = find_or_make(title);
            // Rows can be paired only when both skins name equally many textures; otherwise the
            // skin keeps the model's own titles. Skin 0 is the pattern and is never replaced. If a
            // title occurs in several rows, the last one wins.
            if (i > 0 && !title.empty() && skin.texture_names.size() == first.texture_names.size())
                for (size_t k = 0; k < first.texture_names.size(); ++k)
                    if (title == Title_Of(first.texture_names[k]))
                        chosen = find_or_make(Title_Of(skin.texture_names[k]));
            skin.textures.Add(chosen);
        }
        skin.textures.Add(Inside_Texture_Ref());
    }
    // References made but taken by no list (only possible for unused replacement names).
    for (auto& entry : set)
        if (entry.second->use_count == 0)
            delete entry.second;
    // The old list is given up only now because the loop above reads it for every skin. From here
    // on the pointer leads into skin 0, and the flag keeps Release_Textures away from a list that
    // the skins table owns.
    if (!(flags & MODEL_TEXTURES_NOT_OWNED))
        Release_Textures();
    textures = &(*skins)[0]->textures;
    flags |= MODEL_TEXTURES_NOT_OWNED;
}

// Only the pointer moves, so the selected list is valid just as long as the skins table. An index
// out of range selects skin 0.
void CModel::SelectSkin(int index) {
    if (!skins || skins->empty())
        return;
    if (index < 0 || index >= int(skins->size()))
        index = 0;
    textures = &(*skins)[size_t(index)]->textures;
    flags |= MODEL_TEXTURES_NOT_OWNED;
}

// Picks an index with a chance proportional to its weight. With weights 1 and 3 the sum is 4: a
// random value of 8000 gives r of about 0.98 and skin 0, while 16384 gives about 2.0 and skin 1.
// If all weights are zero, r is 0 and skin 0 is taken.
int CModel::Choose_Random_Skin() const {
    if (!skins || skins->empty())
        return 0;
    float sum = 0;
    for (const auto& skin : *skins)
        sum += skin->weight;
    const float r = float(Random_Int()) * sum / 32767.0f;
    float running = 0;
    for (size_t i = 0; i < skins->size(); ++i) {
        running += (*skins)[i]->weight;
        if (running >= r)
            return int(i);
    }
    // Reached when rounding leaves r slightly above the final running sum.
    return int(skins->size()) - 1;
}

void CModel::ApplyTextureSet(const std::vector<String_class>& from,
                             const std::vector<String_class>& to) {
    // With skins present the replacement starts from skin 0, whichever skin was selected before.
    if (skins && !skins->empty()) {
        if (!(flags & MODEL_TEXTURES_NOT_OWNED))
            Release_Textures();
        textures = &(*skins)[0]->textures;
        flags |= MODEL_TEXTURES_NOT_OWNED;
    }
    // The changes go into a private copy, so the list inside the skins table stays as it was for
    // later selections.
    auto* list = new Texture_List;
    if (textures)
        for (CTextureRef* ref : textures->entries)
            list->Add(ref);
    // Surplus names in the longer array are ignored. Pairs work in order on the already changed
    // list: a to b followed by b to c turns a into c.
    for (size_t j = 0; j < from.size() && j < to.size(); ++j) {
        const std::string title = Title_Of(from[j]);
        for (CTextureRef*& entry : list->entries) {
            if (Title_Of(entry->name) != title)
                continue;
            auto* ref = new CTextureRef;
            ref->name.Assign_Text(Title_Of(to[j]).c_str());
            ref->handle = Resolve_Texture_Name(ref->name.Text());
            // A temporary list of one entry lets Release give up the old reference just as it does
            // for a whole list.
            Texture_List old;
            old.entries.push_back(entry);
            old.Release();
            entry = ref;
            // The entry was written directly instead of through Add, so its use is counted by
            // hand.
            ++ref->use_count;
        }
    }
    // The old list is released after the copy has taken its references; the other way round they
    // could be gone before they were added.
    if (!(flags & MODEL_TEXTURES_NOT_OWNED))
        Release_Textures();
    textures = list;
    flags &= ~MODEL_TEXTURES_NOT_OWNED;
}

// A list that belongs to a skin is only forgotten here, not released.
void CModel::ReleaseTextureList() {
    if (!(flags & MODEL_TEXTURES_NOT_OWNED))
        Release_Textures();
    textures = nullptr;
}

void CModel::ClearSkins() {
    // When the current list lies inside the table, the pointer must be dropped before the table
    // goes or it would dangle. A private list made by ApplyTextureSet matches no skin and is kept.
    if (textures && skins)
        for (auto& skin : *skins)
            if (textures == &skin->textures) {
                textures = nullptr;
                flags &= ~MODEL_TEXTURES_NOT_OWNED;
            }
    // For a shared table only this model's hold on it is dropped, and the references stay for the
    // other holders.
    if (skins && !(flags & MODEL_SKINS_SHARED))
        for (auto& skin : *skins)
            skin->textures.Release();
    skins.reset();
}
