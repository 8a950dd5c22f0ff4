// The service points of the running game: the physical entities whose name the services table
// knows (Dynamic_Entity_class::service_point), each listed with its record and the AI world of
// the location it stands in from its first frame until it goes. The player's OfferServices
// looks through the points of the AI world it stands in; the list is the game's whole list of
// service points as well (one entry per living point).
//
// The list does not own the entities or the records; an entity leaves it when it is deleted
// (Dynamic_Entity_class's destructor calls leave_service_point). Main thread only.
#pragma once

#include <vector>

class AIWorldSmall;
class Dynamic_Entity_class;
struct CServiceRecord;
struct Vector3D;

struct Service_Point {
    Dynamic_Entity_class* entity = nullptr;
    const CServiceRecord* record = nullptr;
    AIWorldSmall* world = nullptr; // the AI world of the entity's location at its first frame
};

class Service_Point_List {
  public:
    // Lists the entity with its record (again: the entry is renewed, never doubled).
    void Enter(Dynamic_Entity_class& entity, const CServiceRecord& record, AIWorldSmall* world);
    // The entity's entry goes; nothing when it has none.
    void Leave(const Dynamic_Entity_class& entity);
    const std::vector<Service_Point>& Points() const { return points; }
    void Clear() { points.clear(); }

  private:
    std::vector<Service_Point> points;
};

Service_Point_List& Service_Points();

// Whether the point's radius holds the point `at` (distance at most the record's radius). A
// service used on request (radius below SERVICE_ON_REQUEST_RADIUS) holds nothing here: it is
// reached by using it, never by coming near.
bool Service_Radius_Holds(const Dynamic_Entity_class& entity, const CServiceRecord& record,
                          const Vector3D& at);

// Fills Dynamic_Services().enter_service_point and leave_service_point (chained with whatever
// stood there): a point enters the list with the AI world of its space, and leaves it.
void Install_Service_Points();
