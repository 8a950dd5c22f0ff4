// Fuzz target of the car table. Each input becomes "data\fuzz.inf" under a private data root
// and is read as the car table (the seeds: the demo's table, plain, with Windows line ends and
// scrambled, one with keys before any car and one with values that are no numbers); every
// group must hold cars of the table by ascending price within its lowest and highest, and
// every category word must resolve to a car that lists it.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "mission/car_tables.h"
#include "sys/random.h"
#include "writers/demo_tables.h"
#include "writers/keyvalue_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

void Visit() {
    CCarsInfo table;
    table.Load("data\\fuzz.inf");
    Random_Seed(3);
    for (const CCarGroup& g : table.Groups()) {
        if (g.cars.empty() || g.sorted != 1)
            fuzz::Fail("fuzz_car_table", "a group without cars or not sorted");
        for (size_t i = 0; i < g.cars.size(); ++i) {
            if (table.FindCar(g.cars[i]->name.c_str()) == nullptr)
                fuzz::Fail("fuzz_car_table", "a group's car is not found by its name");
            if (i > 0 && g.cars[i - 1]->price > g.cars[i]->price)
                fuzz::Fail("fuzz_car_table", "a group out of price order");
        }
    }
    for (int i = 0; i < table.Car_Count(); ++i)
        for (const std::string& word : table.Car(i).category_words) {
            std::string name;
            if (!table.ResolveCarName(word.c_str(), name))
                fuzz::Fail("fuzz_car_table", "a category word resolves to no car");
            bool listed = name == word;
            for (int k = 0; k < table.Car_Count(); ++k) {
                const CCarInfo& car = table.Car(k);
                listed = listed || (car.name == name &&
                                    std::find(car.category_words.begin(), car.category_words.end(),
                                              word) != car.category_words.end());
            }
            if (!listed)
                fuzz::Fail("fuzz_car_table", "a word resolves to a car that does not list it");
        }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo =
        writers::Table_Text(writers::CARS_TABLE_HEADER, writers::Demo_Car_Table_Rows());
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"early-keys", Text_Bytes("CARSINFO\nUser = cop\nPrice = 5\nName = A\nUser = cop\n"
                                  "User = cop\nName = B\nType = A\nUser = *\n")},
        {"not-numbers", Text_Bytes("CARSINFO\nName = N\nPrice = nan\nUser = bandit\nName = M\n"
                                   "Price = -inf\nUser = bandit\nMaxPassengers = 1e30\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_car_table", "data/fuzz.inf", data, size, Visit);
    return 0;
}
