// The car and colour tables (form in car_tables.h).
#include "mission/car_tables.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "mission/human_characteristics.h"
#include "model/model_library.h"
#include "sys/random.h"

#include <algorithm>
#include <memory>

namespace {

// Logs a line that was too long (the reader stopped there); true when the read ended well.
bool Read_Ended_Well(const KeyValueFile& f, const char* what) {
    // An empty error text means the reader reached the end of the file. Records read before a
    // failure stay in the table either way.
    if (f.Error_Text().Is_Empty())
        return true;
    Log_Printf("%s: %s\n", what, f.Error_Text().Text());
    return false;
}

} // namespace

CModel* CCarInfo::GetModel() {
    // A lookup that gives null is not remembered, so the next call asks the library again.
    if (!model && Game_Model_Library())
        model = Game_Model_Library()->GetModel(model_file.c_str());
    return model;
}

void CCarsInfo::Clear() {
    // The groups hold bare pointers to the cars, so they are dropped before their owners. A
    // CCarInfo pointer kept by a caller dangles after this.
    groups.clear();
    cars.clear();
}

bool CCarsInfo::Load(const char* file_name) {
    KeyValueFile f;
    if (!f.Open(file_name, "CARSINFO"))
        return false;
    Clear();
    CCarInfo* car = nullptr;
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("Name", text)) {
            // Each car has its own allocation, so car and the group pointers stay valid while the
            // vector grows.
            cars.push_back(std::make_unique<CCarInfo>());
            car = cars.back().get();
            car->name = text.Text();
            continue;
        }
        if (!car)
            continue;
        if (f.Get_String("Type", text)) {
            car->category_words.push_back(text.Text());
        } else if (f.Get_String("File", text)) {
            car->model_file = text.Text();
        } else if (f.Get_Float("Price", car->price) ||
                   f.Get_Int("MaxPassengers", car->max_passengers) ||
                   f.Get_Bool("ReinforcementOnly", car->reinforcement_only)) {
        } else if (f.Get_String("User", text)) {
            // A word that is not a known side comes back as HUMAN_NEUTRAL, so the car then joins
            // the neutral group.
            const int32_t side = Human_Type_Of_Word(text.Text());
            auto g = std::find_if(groups.begin(), groups.end(),
                                  [side](const CCarGroup& group) { return group.side == side; });
            if (g == groups.end()) {
                groups.push_back({});
                // The iterator is taken again because push_back may have moved the groups.
                g = groups.end() - 1;
                g->side = side;
            }
            g->cars.push_back(car);
        }
    }
    // This also runs after a read that stopped early, so a partly read table is still sorted and
    // has its price range.
    for (CCarGroup& g : groups) {
        // A bubble sort: neighbours swap only when the left price is strictly greater, so
        // equal prices (and prices that are no number) keep their file order.
        for (size_t pass = 1; pass < g.cars.size(); ++pass)
            for (size_t i = 0; i + pass < g.cars.size(); ++i)
                if (g.cars[i]->price > g.cars[i + 1]->price)
                    std::swap(g.cars[i], g.cars[i + 1]);
        if (!g.cars.empty()) {
            g.lowest_price = g.cars.front()->price;
            g.highest_price = g.cars.back()->price;
        }
        g.sorted = 1;
    }
    return Read_Ended_Well(f, "Car table");
}

CCarInfo* CCarsInfo::FindCar(const char* name) const {
    for (const auto& car : cars)
        if (name && car->name == name)
            return car.get();
    return nullptr;
}

bool CCarsInfo::ResolveCarName(const char* word, std::string& out) const {
    if (!word)
        return false;
    if (const CCarInfo* car = FindCar(word)) {
        out = car->name;
        return true;
    }
    // A car that lists the word twice still enters only once, so every matching car has the same
    // weight.
    std::vector<const CCarInfo*> candidates;
    for (const auto& car : cars)
        if (std::find(car->category_words.begin(), car->category_words.end(), word) !=
            car->category_words.end())
            candidates.push_back(car.get());
    if (candidates.empty())
        return false;
    // Scales a draw of 0..32767 to an index below the count: with 3 candidates, a draw of 20000
    // gives 60000 / 32768 = 1, the second one.
    out = candidates[size_t(Random_Int()) * candidates.size() / 32768]->name;
    return true;
}

bool CColorsInfo::Load(const char* file_name) {
    Clear();
    KeyValueFile f;
    if (!f.Open(file_name, "COLORSINFO"))
        return false;
    String_class text;
    while (f.Next_Line()) {
        if (f.Get_String("Name", text)) {
            colours.push_back({text.Text()});
            continue;
        }
        if (colours.empty())
            continue;
        CColorInfo& c = colours.back();
        // A line holds one key, so G is tried only when R did not match, and B last. Other keys
        // change nothing.
        if (!f.Get_Float("R", c.red) && !f.Get_Float("G", c.green))
            f.Get_Float("B", c.blue);
    }
    return Read_Ended_Well(f, "Colour table");
}

const CColorInfo* CColorsInfo::Find(const char* name) const {
    for (const CColorInfo& c : colours)
        if (name && c.name == name)
            return &c;
    return nullptr;
}

uint8_t Colour_Byte(float component) {
    // The negated test also catches a component that is no number, since every comparison with it
    // is false.
    if (!(component > 0))
        return 0;
    // The limit comes before the cast, because converting a float beyond the byte's range is
    // undefined. 254.9 gives 254, and 300 gives 255.
    return uint8_t(std::min(component, 255.0f));
}

CCarsInfo& Cars_Table() {
    static CCarsInfo table;
    return table;
}

CColorsInfo& Colours_Table() {
    static CColorsInfo table;
    return table;
}
