// CCarAI: the brain a car owns for the times no human drives it. This is its smallest form:
// it keeps the car (KeepCar answers yes) and does nothing else, so a car runs as a plain
// physical car. The lane driver, the steering controller and the commands come with the AI
// world; the car calls exactly these operations and nothing more.
//
// Owned by its CarEntity, made by the car's constructor and deleted by its destructor. Main
// thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"

#include <cstdint>

class CarEntity;
struct Square_Registration;

// The modes of the car AI the car reads.
enum class Car_AI_Mode : uint8_t { Idle, Chasing };

class CCarAI {
  public:
    // The car's model bounds and the car; the AI keeps the pointer, not the car.
    CCarAI(const Box3D& bounds, CarEntity* car) : bounds(bounds), car(car) {}
    virtual ~CCarAI() = default;
    CCarAI(const CCarAI&) = delete;
    CCarAI& operator=(const CCarAI&) = delete;

    // One physics sub-step of h seconds.
    virtual void Update(float h) {}
    // Puts the AI on the road nearest to a position of an AI world's level (the AI world is
    // opaque here; null: none).
    virtual void Place(const Vector3D& position, void* ai_world, int level) {}
    // Drops every command: the car stands.
    virtual void GoIdle() {}
    // Whether the car must stay in the world when the player is far.
    virtual bool KeepCar() const { return true; }
    // A far, unseen chasing car runs at the lowest physics level with a boost; it ends when
    // the car is near or seen.
    virtual void BoostChase() {}
    virtual void EndChaseBoost() {}
    // The car moved to another space; its position in the square grid.
    virtual void OnRelocated() {}
    virtual void UpdateSquare() {}
    virtual void Honk() {}
    virtual void StopHorn() {}

    // The square the AI has registered its car in (ai/ai_world.h); null while it has made no
    // registration.
    virtual const Square_Registration* Registration() const { return nullptr; }
    virtual Car_AI_Mode Mode() const { return Car_AI_Mode::Idle; }
    // Whether the steering controller has let go of the wheel (released or standing): the
    // car then brings its wheels back to straight.
    virtual bool Steering_Released() const { return true; }
    CarEntity* Car() const { return car; }
    const Box3D& Bounds() const { return bounds; }

  private:
    Box3D bounds;
    CarEntity* car;
};
