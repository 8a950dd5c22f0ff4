// Scripted actors: named people who stand at fixed places of a location from the start of the
// game (shopkeepers, guards, people who give work). Each location line of the AI universe file
// names the location's actors file; everything about an actor but its place comes from the
// people table's cast record of the same name.
//
// Actors file (a KeyValueFile; header line "DTolber_Actor_File"; keys without regard to case):
//   Actor    = start   opens a block (lines outside a block up to the next Actor are skipped)
//   Name     = text    the actor's name; required (the cast record's name, exactly)
//   Agressive = number not 0: aggressive; required
//   Angle    = number  heading, degrees; 0 when absent
//   Coord    = x, y, z the position in the location's space; required, exactly three numbers
//   Actor    = end     closes the block (the end of the file closes it too)
// Other keys in a block are ignored. Errors (thrown as texts, the reading stops): "Cannot find
// 'Actor start'", "Error reading Actor coordinates", "Actor error - no end", "Error loading actor
// - data missing". A name the cast lacks: a console warning, that actor is dropped.
//
// Actors are persistent (entity flag 0x1): the life zone never empties, removes or replaces
// them. Main thread only.
#pragma once

#include <memory>
#include <vector>

class AIWorldSmall;
class CActorInfo;
class HumanEntity;
class Space_class;

using Actor_List = std::vector<std::unique_ptr<CActorInfo>>;

// The file's actors completed from the cast, appended to out. Nothing (no message) when the
// setting UseActors is off, the name is "-" or the file does not open with its header. Throws
// the texts above.
void Load_Actors(const char* file_name, const Actor_List& cast, Actor_List& out);

// Makes the human of every actor of the game's mode (the multiplayer flag equal to the setting
// Multiplayer) in the space: standing at its place on the nearest walkway point's height (the
// world's walkways; none: as the file says), turned to its heading, still at its post, with the
// cast's characteristics and the actor's name, persistent. Records the human in the actor.
// Returns the number made.
int Place_Actors(const Actor_List& actors, Space_class* space, const AIWorldSmall* world);

// The running game: after the universe loads, every world's actors are read; each world's are
// placed on the first frame its space exists (the world space: at once). The multiplayer
// world's place_actors places them again for a new multiplayer game.
void Install_Actors();
// The life zone's frame: places the actors whose world's space has come (the first call reads
// them); and an entity that goes away leaves the actor it was placed for.
void Actors_Frame();
class ExecuteObject;
void Actors_Forget(ExecuteObject* dying);
// Forgets what was read and placed (a new universe: the next frame reads again).
void Actors_Reset();
// The actors read for the worlds of the universe (tests; empty before the universe).
const Actor_List* Actors_Of(const AIWorldSmall* world);
