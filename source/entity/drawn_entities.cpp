// The drawn flag of the model entities (ENTITY_DRAWN): set by every draw, cleared where the
// next frame's drawing begins. The entities marked since then are kept on a list, so that the
// clearing costs only as many steps as entities were drawn.
#include "entity/model_entity.h"

#include <algorithm>
#include <vector>

namespace {

// The entities whose ENTITY_DRAWN the next Begin_Drawing clears; each at most once (its
// drawn_listed says so). An entity leaves the list when it is destroyed.
std::vector<Model_Entity_class*>& Drawn_List() {
    static std::vector<Model_Entity_class*> list;
    return list;
}

} // namespace

void Model_Entity_class::Mark_Drawn() {
    fields.flags |= ENTITY_DRAWN;
    if (!drawn_listed) {
        drawn_listed = true;
        Drawn_List().push_back(this);
    }
}

void Model_Entity_class::Begin_Drawing() {
    std::vector<Model_Entity_class*>& list = Drawn_List();
    for (Model_Entity_class* entity : list) {
        entity->fields.flags &= ~ENTITY_DRAWN;
        entity->drawn_listed = false;
    }
    list.clear();
}

void Model_Entity_class::Forget_Drawn() {
    if (!drawn_listed)
        return;
    std::vector<Model_Entity_class*>& list = Drawn_List();
    // The list's order does not matter: the last entry takes this one's place.
    auto found = std::find(list.begin(), list.end(), this);
    if (found != list.end()) {
        *found = list.back();
        list.pop_back();
    }
    drawn_listed = false;
}
