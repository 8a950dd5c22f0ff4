// The health of a car's body as the game's bookkeeping sees it (for example a delivered car's
// damage): the current, the full and the lowest health of the body's root part.
#pragma once

class CarEntity;

// The root part's current and full hit points and the lowest they count from (0); false
// when the car's model has no root part with a hull.
bool Car_Body_Health(const CarEntity& car, float& current, float& maximum, float& minimum);
