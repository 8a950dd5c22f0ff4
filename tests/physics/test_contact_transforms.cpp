// The transforms of the contact tests: the part's box at the contact fraction (interpolated,
// cached per fraction), the widening of a box by a body point at both ends of the motion, the
// part sweep that turns with the body, and the velocity of the contact point.
#include "test_rigid_step_fixture.h"

#include "space/body_mover.h"
#include "space/volume_query.h"

#include <cmath>

using namespace steptest;

namespace {

class Contact_Transforms : public Step_World {
  protected:
    // The body's attempt: its candidate transform and a record with the contact fraction f.
    void Attempt(Dynamic_Entity_class& body, const Matrix3D& orientation, const Vector3D& position,
                 float f) {
        Rigid_Step().candidate_orientation = orientation;
        Physics_Step().candidate_position = position;
        body.AllocPhysicsState();
        body.physics_state->contact_fraction = f;
        body.physics_state->other = nullptr;
        Reset_Contact_Transform_Cache();
    }
};

void Expect_Near(const Vector3D& a, const Vector3D& b, float tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(Contact_Transforms, PartBoxAtTheContactFractionIsInterpolatedAndKeptPerFraction) {
    // A part 2 off the origin; the attempt turns the body a quarter turn about z and moves it 4
    // along x.
    Logging_Body* body = Body(Cube(0.5f, {2, 0, 0}), {10, 10, 10});
    const Matrix3D turned = Matrix3D::Rotation_Z(MATH_PI / 2);
    Attempt(*body, turned, {14, 10, 10}, 1.1f);

    // From a fraction of 1 up: the candidate transform.
    const OrientedBox3D at_end = GetContactTransform(*body, 0);
    Expect_Near(at_end.center, {14, 12, 10}, 1e-5f, "candidate centre");
    Expect_Near(at_end.half_extents, {0.5f, 0.5f, 0.5f}, 1e-5f, "half extents");
    // The box's first axis is the body's x axis, turned onto y.
    Expect_Near(at_end.axes.Row(0), {0, 1, 0}, 1e-5f, "candidate first axis");

    // Half way: the columns' mean made unit (an eighth turn), the positions' mean; not the
    // straight line between the two centres.
    body->physics_state->contact_fraction = 0.5f;
    const OrientedBox3D half = GetContactTransform(*body, 0);
    const float c = std::sqrt(0.5f);
    Expect_Near(half.center, {12 + 2 * c, 10 + 2 * c, 10}, 1e-4f, "half-way centre");
    Expect_Near(half.axes.Row(0), {c, c, 0}, 1e-4f, "half-way first axis");

    // The box made for 0.5 stands while the fraction does not fall below it; a lower fraction
    // makes it anew, and so does the start of another part's test.
    body->physics_state->contact_fraction = 0.8f;
    Expect_Near(GetContactTransform(*body, 0).center, half.center, 0, "cached");
    body->physics_state->contact_fraction = 0.0f;
    Expect_Near(GetContactTransform(*body, 0).center, {12, 10, 10}, 1e-5f, "at the start");
    body->physics_state->contact_fraction = 0.8f;
    Reset_Contact_Transform_Cache();
    EXPECT_GT(GetContactTransform(*body, 0).center.x, half.center.x) << "made anew for 0.8";
}

TEST_F(Contact_Transforms, ExpandProjectionWidensByThePointAtBothEnds) {
    Logging_Body* body = Body(Crate(), {1, 2, 3});
    OrientedBox3D axes;
    axes.axes = Matrix3D::From_Rows({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    Box3D box = Empty_Box();
    // The point (1, 0, 0) is at (2, 2, 3) now and at (4, 3, 3) at the candidate (a quarter turn
    // about z at (4, 2, 3)); in the axes' rows: (2, -2, 3) and (3, -4, 3).
    ExpandProjection(*body, {1, 0, 0}, axes, box, {4, 2, 3}, Matrix3D::Rotation_Z(MATH_PI / 2));
    Expect_Near(box.min, {2, -4, 3}, 1e-5f, "min");
    Expect_Near(box.max, {3, -2, 3}, 1e-5f, "max");

    // The swept model box is the widening by the model box's corners grown by 0.02.
    Rigid_Step().query_box = axes;
    Rigid_Step().candidate_orientation = Matrix3D::Rotation_Z(0.4f);
    const Vector3D reference{5, 2, 3};
    Box3D swept = Empty_Box();
    SweptModelBox(*body, reference, swept);
    Box3D corners = Empty_Box();
    const Box3D& b = body->Model()->bounds;
    for (int k = 0; k < 8; ++k) {
        const Vector3D p{(k & 1 ? b.max.x : b.min.x) + (k & 1 ? 0.02f : -0.02f),
                         (k & 2 ? b.max.y : b.min.y) + (k & 2 ? 0.02f : -0.02f),
                         (k & 4 ? b.max.z : b.min.z) + (k & 4 ? 0.02f : -0.02f)};
        ExpandProjection(*body, p, axes, corners, reference, Rigid_Step().candidate_orientation);
    }
    Expect_Near(swept.min, corners.min, 0, "swept min");
    Expect_Near(swept.max, corners.max, 0, "swept max");
}

// A part turning with its body meets what lies in the way of its turn: the box is swept turned
// as it stands at the contact fraction. Turned an eighth about the origin, the part's corner
// reaches into a small body that its unturned box, moved the same way, passes by.
TEST_F(Contact_Transforms, APartTurningIntoABodyMeetsIt) {
    const Vector3D origin{20, 20, 10};
    Logging_Body* body = Body(Cube(0.5f, {2, 0, 0}), origin);
    Logging_Body* post = Body(Cube(0.15f, {0, 0, 0}), origin + Vector3D{1.414f, 2.15f, 0});
    Attempt(*body, Matrix3D::Rotation_Z(MATH_PI / 4), origin, 1.1f);
    BodyRecord record;
    record.position = post->fields.position;
    record.rotation = post->fields.orientation;
    record.entity = post;
    CollidePartPair(*body, 0, record, *post, -1, 1.0f);
    const PhysicsState& contact = *body->physics_state;
    EXPECT_EQ(contact.other, post);
    // The corner enters at about 0.91 of the motion; the contact is taken at 0.7 of that.
    EXPECT_GT(contact.contact_fraction, 0.5f);
    EXPECT_LT(contact.contact_fraction, 0.7f);
    EXPECT_EQ(contact.touched_part, 0);
    EXPECT_EQ(contact.other_touched_part, -1);
}

TEST_F(Contact_Transforms, ContactPointVelocityIsTheSharedPrediction) {
    Logging_Body* body = Body(Crate(), {30, 30, 5});
    body->fields.orientation = Matrix3D::Rotation_Z(0.5f);
    body->Velocity() = {1, 0, 0};
    body->Angular_Velocity() = {0, 0, 2};
    body->AllocPhysicsState();
    body->physics_state->contact_point = {0, 1, 0};
    const Vector3D v = PredictTransform(*body);
    Expect_Near(v, Predict_Point_Velocity(body->fields, {0, 1, 0}), 0, "one prediction");
    // World units per second: the point 1 off the axis turning at 2 rad/s moves at about 2.
    Vector3D r{0, 1, 0};
    r.Rotate(body->fields.orientation);
    Expect_Near(v, body->Velocity() + body->Angular_Velocity().Cross(r), 0.03f, "velocity");
}

} // namespace
