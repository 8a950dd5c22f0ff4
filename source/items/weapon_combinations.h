// CWeaponCombinations: the weapon combination table "Data\Weapons.dat" that NPCs consult in a
// fight. Each record names a pair of armaments by a combination key and gives up to two
// distance ranges with the effectiveness of the fight in each.
//
// File form (the text tables of core/keyvalue_file.h, plain or scrambled): the header line
// "WEAPONS", then key = value lines; keys compare without regard to case, unknown keys are
// skipped. "Combination" (a whole number, read from its text) opens a record with every field
// 0; "From1", "To1", "Effectiveness1", "From2", "To2", "Effectiveness2" (f32) set the record
// opened last; "From1" makes the range count at least 1, "From2" makes it 2. Value keys before
// the first "Combination" are ignored. A file that cannot be opened, lacks its header or
// holds a line that is too long leaves the records read before it.
//
// A combination key: ((light a) | (heavy a)) << 16 | (light b) | (heavy b), where light and
// heavy are the primary kind bits of the strongest weapons of class 1 and 2 that each side
// carries (0 for none).
//
// One global instance (Weapon_Combinations()). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Model_Entity_class;

struct CWeaponCombination {
    uint32_t key = 0;
    uint32_t ranges = 0;
    float from1 = 0, from2 = 0, to1 = 0, to2 = 0;
    float effectiveness1 = 0, effectiveness2 = 0;
};

class CWeaponCombinations {
  public:
    // Replaces the records with those of the file; false when it could not be read to its end.
    bool Load(const char* file_name);
    void Clear() { records.clear(); }
    // The first record of the key, or null.
    const CWeaponCombination* Find(uint32_t key) const;
    // The record of the two humans' armaments (their first part's inventory, weapons read with
    // class mask 7, the local player's own weapons left out), or null.
    const CWeaponCombination* Compare(Model_Entity_class& a, Model_Entity_class& b) const;
    // The light and heavy kind bits of a human's armament, ORed.
    static uint32_t Armament_Of(Model_Entity_class& human);

    int Count() const { return int(records.size()); }
    const CWeaponCombination& Record(int i) const { return records[size_t(i)]; }

  private:
    std::vector<CWeaponCombination> records;
};

CWeaponCombinations& Weapon_Combinations();
