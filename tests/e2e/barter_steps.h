// Shared steps of the end-to-end runs that trade with a person: standing the player before a
// person, facing it, and choosing the cheapest item the person's side of the barter window shows.
#pragma once

#include "hud/barter_window.h"
#include "people/npc.h"
#include "people/player.h"
#include "space/space_entity.h"

#include <cmath>

namespace test {

// Stands the player 1.2 units before the person (along its heading), turned toward it, in the
// person's space.
inline void Stand_Before(CHand& player, HumanEntity& person) {
    const Vector3D ahead = person.fields.orientation.Column(0);
    const Vector3D at = person.fields.position + ahead * 1.2f;
    player.fields.position = at;
    player.fields.orientation = Matrix3D::Rotation_Z(std::atan2(-ahead.y, -ahead.x));
    static_cast<Space_Entity_class&>(player).Set_Position(at, player.Sphere().radius,
                                                          Space_Entity_class::Get_Space(&person));
}

// Clicks the cheapest of the partner's items in view (the first of equals) and returns it; null
// when the partner shows none.
inline const Barter_Item* Select_Cheapest_Partner_Item(CBarterDialogWindow& w) {
    const auto partner = [&w](int k) { return w.rules->shown[size_t(w.rules->own_count + k)]; };
    int best = -1;
    for (int k = 0; k < BARTER_VISIBLE_ROWS && k < w.rules->partner_count; ++k)
        if (best < 0 || partner(k)->price < partner(best)->price)
            best = k;
    if (best < 0 || !w.cells[1][best])
        return nullptr;
    CBarterDialogWindow::OnCellClicked(w.cells[1][best], &w, 1);
    return partner(best);
}

} // namespace test
