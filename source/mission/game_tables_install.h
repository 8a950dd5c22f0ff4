// The game data tables in the running game: their loading in the game object's order and the
// services of the other subsystems that they answer.
//   - With the game tables (after the item tables): the car table "Data\Cars.inf" and the
//     colour table "data\colors.inf"; the "actors.cast" step: the people table
//     "Data\humans.inf" with the actor list "Data\AI\actors.cast"; the "Services and sellers"
//     step: "data\sellers.inf" and "data\services.inf". Every table is read anew by each game
//     object and emptied with its game data (a data folder without a table plays without it).
//   - The AI world's district index of a name: the people table's district of that name.
//   - The cars: a car's price is the car table's price of its name; new cars take their
//     colours from the colour table. A car key's car name is the car table's name of the car.
//   - The people: a person is a seller when the sellers table finds its name; a person's phrase
//     for a behaviour state kind comes from its phrase set. Damage: a seller takes no damage in
//     a network game (the sellers table finds its name).
//   - The physical entities: a service point's record is the services table's entry of its
//     name; a model entity is used on request when its service's radius is below 0.001.
// Left with their owners: a service point's entry in its population cell's service list and
// in the game's service-point list (the AI world's and the player's service offers'), the
// barter window (the HUD's) and the behaviour states that choose a seller's trade.
#pragma once

// Installs all of the above. The first of the game tables' loaders: the item tables chain
// theirs over it (so a second run of the installs chains them afresh instead of in a loop).
// Install before the items.
void Install_Game_Tables();
