// The saved numbers of deferred-request conditions (ai_deferred.h).
#include "ai/ai_deferred.h"

namespace {

// Slots 1 to 5 start null and are filled through Deferred_Condition_Slot; number 6 is preset.
DeferredCondition* Table() {
    static DeferredCondition table[DEFERRED_CONDITION_COUNT] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, Deferred_Condition_Never};
    return table;
}

} // namespace

bool Deferred_Condition_Never(CBehaviourState&, Model_Entity_class*) {
    return false;
}

// An out-of-range number yields a shared dummy, nulled again on each such call, so writes to it
// never reach the table.
DeferredCondition& Deferred_Condition_Slot(int32_t number) {
    static DeferredCondition none = nullptr;
    if (number < 1 || number > DEFERRED_CONDITION_COUNT) {
        none = nullptr;
        return none;
    }
    return Table()[number - 1];
}

// Null gives 0, an unlisted condition -1; a duplicate gives its lowest number.
int32_t DeferredCondition_To_Number(DeferredCondition condition) {
    if (!condition)
        return 0;
    for (int32_t i = 0; i < DEFERRED_CONDITION_COUNT; ++i)
        if (Table()[i] == condition)
            return i + 1;
    return -1;
}

// Both 0 and -1 come back as null.
DeferredCondition DeferredCondition_From_Number(int32_t number) {
    if (number < 1 || number > DEFERRED_CONDITION_COUNT)
        return nullptr;
    return Table()[number - 1];
}
