// The model entity's replication operations as the entity itself calls them. Each message's
// layout and sending belong to the replication code, which overrides or fills these; the model
// entity alone sends nothing, so a game without a transport runs through them unchanged.
#include "entity/model_entity.h"

void Model_Entity_class::SendState() {}
void Model_Entity_class::SendQuickState() {}
void Model_Entity_class::SendCreate() {}
void Model_Entity_class::SendDestroy() {}
void Model_Entity_class::SendLink() {}
void Model_Entity_class::SendRefreshRequest() {}

void Model_Entity_class::SetOwner(uint32_t player) {
    owner_player = player;
    fields.flags &= ~ENTITY_OWNED_HERE;
}
