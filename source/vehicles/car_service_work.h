// What the car services do to the car the player sits in (Player_Hooks' car side): the state
// the offers read (root part hit points, the refusal flags, a lost wheel), the refusals, the
// repair and the new car made in the old one's place.
#pragma once

class CarEntity;

// The new car of the car services: a CarEntity of the old one's model file, name, space,
// position and orientation, dropped to the floor, with the old one's tint, root part maximum
// and plate; its root part is whole. Null when the model cannot be made into a car (logged).
// The old car is left as it stands.
CarEntity* Make_Replacement_Car(CarEntity& old_car);

// Fills car_service_state, refuse_car_service, repair_car and new_car_for of Player_Services().
void Install_Car_Service_Work();
