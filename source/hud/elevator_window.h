// CElevatorWindow ("Elevator Window"): the column of floor buttons shown at the left of the
// screen while the player uses an elevator. It marks the floor the cabin stands at; when the
// player uses the cabin (BeginChoice) it takes the mouse, pauses the game and lets the player
// pick a floor; the cabin then travels, and when it stands at the chosen floor the window makes
// that floor's door the object the player used last.
//
// The elevator is reached through Elevator_Cabin, the few operations the window needs; the
// elevators of the world give theirs. The buttons show their own floor's number
// (Elevator_Texture).
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

#include <vector>

class CBarterButton;
class CMousePointer;

inline constexpr char ELEVATOR_WINDOW_NAME[] = "Elevator Window";

class Elevator_Cabin {
  public:
    virtual ~Elevator_Cabin() = default;
    virtual int Floor_Count() const = 0;
    virtual int Current_Floor() const = 0;
    virtual bool Moving() const = 0;
    virtual void Request_Floor(int floor) = 0;
    // The kernel id of the floor's door (0: none).
    virtual uint32_t Floor_Door(int floor) const = 0;
};

class CElevatorWindow : public ExecuteObject {
  public:
    // last_used: where the window puts the door id the player used last once the cabin
    // arrives (the player character's field; not owned). The cabin must outlive the window.
    CElevatorWindow(Elevator_Cabin& cabin, uint32_t* last_used, int floor);
    ~CElevatorWindow() override;
    void Execute(float dt) override;
    void Draw() override;
    void BeginChoice();
    // Deletes (deferred) the pointer, every floor button and the window.
    void Close();

    int button_size = 0, step = 0;
    std::vector<CBarterButton*> buttons; // index = floor, 0 at the bottom
    CMousePointer* pointer = nullptr;
    int chosen_floor = -1, shown_floor = -1;
    bool choosing = false;

  private:
    static void On_Button(CBarterButton* button, void* user, bool pressed);
    Elevator_Cabin& cabin;
    uint32_t* last_used;
};
