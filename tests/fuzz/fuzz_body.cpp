// Fuzz target of the body descriptor records, in both forms. The first input byte chooses the
// form (bit 0: saved-game form, else model-file form) and the point count of the owning element
// (bits 1-7: 0 to 127, 0 meaning none: -1); the rest is the record as a model file or a saved
// game holds it. What was read is used as the model code uses it: cloned, its hull lists
// walked, and written again; the written record must read back and write the same bytes.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/file.h"
#include "model/body_desc.h"
#include "writers/model_writer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> Record(const CBodyDesc* desc, bool saved) {
    return fuzz::Written_Bytes("fuzz_body", "a descriptor that was read cannot be written",
                               [&](FileClass& out) { return Write_BodyDesc(out, saved, desc); });
}

std::vector<uint8_t> Seed_Of(uint8_t head, const CBodyDesc& desc, bool saved) {
    std::vector<uint8_t> bytes{head};
    const std::vector<uint8_t> r = Record(&desc, saved);
    bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds;
    // The car record of the model writer, as a model file holds it.
    const std::string car = writers::Car_Body_Desc();
    std::vector<uint8_t> car_bytes{0};
    car_bytes.insert(car_bytes.end(), car.begin(), car.end());
    seeds.push_back({"writer car", car_bytes});
    for (uint32_t type : {BODY_TYPE_BASE, BODY_TYPE_WHEEL, BODY_TYPE_PHYSICAL, BODY_TYPE_CAR,
                          BODY_TYPE_21, BODY_TYPE_WEAPON, BODY_TYPE_69, BODY_TYPE_133}) {
        std::unique_ptr<CBodyDesc> d(Make_BodyDesc(type));
        const bool hull = type == BODY_TYPE_BASE || type == BODY_TYPE_WHEEL;
        if (hull) {
            d->Set_Hull_From_Element_Faces({0, 1, 2, 2, 1, 3});
            d->Set_Point_Table({7, 8, 9, 10});
        }
        if (auto* t = dynamic_cast<CBodyDesc21*>(d.get())) {
            t->texts[0].Assign_Text("rider");
            t->table = {1, 2, 3};
        }
        if (auto* t = dynamic_cast<CBodyDesc133*>(d.get())) {
            t->first_texts = {String_class("a")};
            t->second_texts = {String_class("b")};
        }
        const uint8_t points = hull ? 4 : 0;
        for (bool saved : {false, true})
            seeds.push_back({"type " + std::to_string(type) + (saved ? " saved" : " file"),
                             Seed_Of(uint8_t(points << 1 | (saved ? 1 : 0)), *d, saved)});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool saved = (data[0] & 1) != 0;
    const int points = (data[0] >> 1) ? data[0] >> 1 : -1;
    FileClass file("record", FILE_READ, data + 1, int(size - 1));
    CBodyDesc* read = nullptr;
    const bool ok = Read_BodyDesc(file, saved, points, read);
    std::unique_ptr<CBodyDesc> desc(read);
    if (!ok || !desc)
        return 0;
    for (int f = 0; f < desc->Hull_Face_Count(); ++f)
        for (int c = 0; c < 3; ++c)
            if ((*desc->Hull_Faces())[size_t(f) * 3 + size_t(c)] >= desc->Hull_Point_Count())
                fuzz::Fail("fuzz_body", "a hull face names a point outside the hull list");
    std::unique_ptr<CBodyDesc> clone(desc->Clone());
    if (clone->Get_Type() != desc->Get_Type())
        fuzz::Fail("fuzz_body", "a clone has another type");
    // Written, read and written again: the same bytes.
    const std::vector<uint8_t> first = Record(desc.get(), saved);
    FileClass again("again", FILE_READ, first.data(), int(first.size()));
    CBodyDesc* second_read = nullptr;
    const bool second_ok = Read_BodyDesc(again, saved, points, second_read);
    std::unique_ptr<CBodyDesc> second(second_read);
    if (!second_ok || !second)
        fuzz::Fail("fuzz_body", "a written record does not read back");
    if (Record(second.get(), saved) != first)
        fuzz::Fail("fuzz_body", "a record read back writes other bytes");
    desc.reset();
    (void)Record(clone.get(), saved); // the clone outlives what it shares
    return 0;
}
