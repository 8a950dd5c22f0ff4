// Two rules of the mission file's reader, settled ahead of it: how a district list value is
// applied, and which characteristics set the characteristic keys fill.
//
// District list (PlaceDistricts): the value is split at commas, each piece trimmed of blanks
// and tabs; a piece starting with "-" is an exclusion (the sign dropped); a piece that still
// holds "-" is a range "a-b", otherwise one number; every number of a range, ascending, is
// removed from the working set by an exclusion and otherwise added unless present (a range
// of more than MISSION_DISTRICT_RANGE_LIMIT numbers is cut to its first ones). The text
// tables deliver an unquoted "1-10,-4" as two lines of the same key ("1-10", then "-4"): the
// reader keeps one working set per event across its PlaceDistricts lines, so both spellings
// give 1 to 10 without 4.
//
// Characteristics target: only the markers "ItemHumanCharacteristics" (the event item's set)
// and "PeopleCharacteristics" (the current people group's set) switch the target, and an
// "Event" line clears it; every other line keeps it, a "People" marker too, so keys after the
// item's marker fill the item's set until the next marker or event.
#pragma once

#include <cstdint>
#include <vector>

class CHumanCharacteristics;
class KeyValueFile;

constexpr int64_t MISSION_DISTRICT_RANGE_LIMIT = 10000;

// Applies one district list value to the working set (numbers in the order they were added).
void Apply_District_List(const char* value, std::vector<int32_t>& working);

// The characteristics set the current line and those after it fill: null after "Event", item
// after "ItemHumanCharacteristics", group after "PeopleCharacteristics", else current.
CHumanCharacteristics* Mission_Characteristics_Target(KeyValueFile& file,
                                                      CHumanCharacteristics* current,
                                                      CHumanCharacteristics* item,
                                                      CHumanCharacteristics* group);
