// The flight model: its control ramps against their ramp-up and release times, the eased
// approach, the automatic behaviours (glide, aimed pitch, levelling, hover, heading steering,
// orbit), level flight, the braking near a hard bound, its lookups, angle wrapping and the
// outside convention.
#include "camera/flight_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The expected ramp shape, flat at both ends and symmetric about the middle: Curve(0.25) is 0.25 -
// 1 / (2 pi), about 0.091, Curve(0.5) is 0.5 and Curve(1) is 1.
double Curve(double x) {
    return x - std::sin(2 * FLIGHT_PI * x) / (2 * FLIGHT_PI);
}

// A model at rest with every ramp-up time T, release factor 0.5 and roomy pitch bounds.
FlightModel Model(double ramp_up, double dt) {
    // The limits differ from one another, so a test that read the wrong control's limit would
    // fail. The two current limits are separate fields and are set to match theirs by hand.
    // Configure comes last because it derives per-step values from the parameters; a test that
    // changes a limit or a bound afterwards calls it again.
    FlightModel m;
    m.forward_limit = 2.0, m.backward_limit = 1.5, m.sideways_limit = 3.0;
    m.climb_limit = 0.5, m.descent_limit = 0.25, m.pitch_rate_limit = 0.4;
    for (double& t : m.ramp_up)
        t = ramp_up;
    m.release_factor = 0.5;
    m.pitch_min = -1.5, m.pitch_max = 1.5;
    m.current_forward_limit = m.forward_limit;
    m.current_climb_limit = m.climb_limit;
    m.Configure(dt);
    return m;
}

// One control under one timing. The lambdas capture nothing, so they convert to plain function
// pointers. The speed function flips the sign where needed, so that a control's own direction
// reads positive and the limit can be compared directly.
struct Ramp_Case {
    const char* control;
    void (*on)(FlightModel&);
    void (*off)(FlightModel&);
    double (*speed)(const FlightModel&);
    double limit;
    double ramp_up, dt;
};

// Some rows have a release time that is no whole number of steps. Strafe left ramps up in 0.25 x
// 60 = 15 steps and releases in 7.5, which rounds to 8: still moving after 7 steps, at rest after
// 8.
const Ramp_Case RAMP_CASES[] = {
    {"forward", [](FlightModel& m) { m.Forward_On(); }, [](FlightModel& m) { m.Forward_Off(); },
     [](const FlightModel& m) { return m.forward_speed; }, 2.0, 1.0, 1.0 / 60},
    {"forward", [](FlightModel& m) { m.Forward_On(); }, [](FlightModel& m) { m.Forward_Off(); },
     [](const FlightModel& m) { return m.forward_speed; }, 2.0, 2.0, 0.05},
    {"backward", [](FlightModel& m) { m.Backward_On(); }, [](FlightModel& m) { m.Backward_Off(); },
     [](const FlightModel& m) { return -m.forward_speed; }, 1.5, 1.0, 1.0 / 30},
    {"strafe left", [](FlightModel& m) { m.Strafe_Left_On(); },
     [](FlightModel& m) { m.Strafe_Left_Off(); },
     [](const FlightModel& m) { return m.sideways_speed; }, 3.0, 0.25, 1.0 / 60},
    {"strafe right", [](FlightModel& m) { m.Strafe_Right_On(); },
     [](FlightModel& m) { m.Strafe_Right_Off(); },
     [](const FlightModel& m) { return -m.sideways_speed; }, 3.0, 0.3, 0.01},
    {"up", [](FlightModel& m) { m.Up_On(); }, [](FlightModel& m) { m.Up_Off(); },
     [](const FlightModel& m) { return m.vertical_speed; }, 0.5, 1.0, 1.0 / 60},
    {"down", [](FlightModel& m) { m.Down_On(); }, [](FlightModel& m) { m.Down_Off(); },
     [](const FlightModel& m) { return -m.vertical_speed; }, 0.25, 1.5, 0.02},
    {"pitch up", [](FlightModel& m) { m.Pitch_Up_On(); }, [](FlightModel& m) { m.Pitch_Up_Off(); },
     [](const FlightModel& m) { return m.pitch_rate; }, 0.4, 2.0, 1.0 / 60},
    {"pitch down", [](FlightModel& m) { m.Pitch_Down_On(); },
     [](FlightModel& m) { m.Pitch_Down_Off(); }, [](const FlightModel& m) { return -m.pitch_rate; },
     0.4, 1.0, 0.1},
};

TEST(FlightRamps, ReachTheirLimitExactlyAtRampUpTimeAndFallBackOverTheReleaseTime) {
    for (const Ramp_Case& c : RAMP_CASES) {
        SCOPED_TRACE(::testing::Message() << c.control << " T " << c.ramp_up << " dt " << c.dt);
        FlightModel m = Model(c.ramp_up, c.dt);
        c.on(m);
        // Rounded rather than truncated, because a quotient such as 1.0 / (1.0 / 60) may land just
        // under the whole number and lose a step.
        const int steps = int(std::lround(c.ramp_up / c.dt));
        for (int k = 1; k < steps; ++k) {
            m.Step(c.dt);
            const double v = c.speed(m);
            ASSERT_LT(v, c.limit) << "step " << k;
            EXPECT_NEAR(v / c.limit, Curve(double(k) / steps), 1e-3) << "step " << k;
        }
        m.Step(c.dt);
        // Exact equality on purpose: a sum of many small increments must end on the limit itself,
        // and the further step shows that it stays there.
        EXPECT_EQ(c.speed(m), c.limit);
        m.Step(c.dt);
        EXPECT_EQ(c.speed(m), c.limit);

        c.off(m);
        const int release_steps = int(std::lround(c.ramp_up * 0.5 / c.dt));
        for (int k = 1; k < release_steps; ++k) {
            m.Step(c.dt);
            // Strictly positive until the last release step, so a control that dropped to zero at
            // once would fail here.
            ASSERT_GT(c.speed(m), 0.0) << "release step " << k;
        }
        m.Step(c.dt);
        EXPECT_EQ(c.speed(m), 0.0);
    }
}

TEST(FlightRamps, HalfThrustRampsUpAtHalfTheRate) {
    FlightModel m = Model(1.0, 0.05);
    // Thrust scales how fast the ramp grows, not where it ends: 20 steps of 0.05 x 0.5 bring it to
    // 0.5, and 20 more reach 1 and the full speed limit.
    m.Set_Forward_Thrust(0.5);
    for (int k = 0; k < 20; ++k)
        m.Step(0.05);
    EXPECT_NEAR(m.ramps[RAMP_FORWARD], 0.5, 1e-12);
    for (int k = 0; k < 20; ++k)
        m.Step(0.05);
    EXPECT_EQ(m.forward_speed, 2.0);
}

// Sets the commanded speed directly instead of pressing a strafe control. The speed then follows a
// sine over the ramp-up time, steep at the start and flat on arrival.
TEST(FlightEasedApproach, ArrivesAlongAQuarterCircleAndRestartsOnReversal) {
    const double dt = 0.005, ramp_up = 0.25;
    FlightModel m = Model(ramp_up, dt);
    m.commanded_sideways = 2.0;
    // The huge starting delta lets the first step pass the "smaller than the last" check.
    double last = 0, last_delta = 1e9;
    const int steps = int(std::lround(ramp_up / dt));
    for (int k = 1; k <= steps; ++k) {
        m.Step(dt);
        const double delta = m.sideways_speed - last;
        // Beyond 1.9 of 2.0 the steps grow tiny, so their order is no longer checked, only the
        // speed finally reached.
        if (m.sideways_speed < 1.9) { // fastest at first, slower and slower
            EXPECT_GT(delta, 0.0) << "step " << k;
            EXPECT_LT(delta, last_delta) << "step " << k;
        }
        // Half of the time gives far more than half of the speed: 2 x sin(pi / 4) is about 1.41.
        if (k == steps / 2) {
            EXPECT_NEAR(m.sideways_speed, 2.0 * std::sin(FLIGHT_PI / 4), 0.03);
        }
        last = m.sideways_speed, last_delta = delta;
    }
    EXPECT_NEAR(m.sideways_speed, 2.0, 0.05);
    for (int k = 0; k < 20; ++k)
        m.Step(dt);
    EXPECT_NEAR(m.sideways_speed, 2.0, 0.01);

    // Reversal: the profile starts again from the speed reached, at its fastest.
    const double from = m.sideways_speed;
    m.commanded_sideways = -1.0;
    m.Step(dt);
    // The slope of the sine at its start is pi / 2 per ramp-up time. One step is 0.005 / 0.25 =
    // 0.02 of that time, so from about 2 towards -1 the speed changes by -3 x 0.02 x 1.571, about
    // -0.094.
    EXPECT_NEAR(m.sideways_speed, from + (-1.0 - from) * (dt / ramp_up) * (FLIGHT_PI / 2), 1e-4);
    for (int k = 0; k < 2 * steps; ++k)
        m.Step(dt);
    EXPECT_NEAR(m.sideways_speed, -1.0, 0.01);
}

// A target moving along +x at 2 m/s; the model follows it from behind.
TEST(FlightBehaviours, GlideCarriesTheModelAlongAtTheTargetSpeedOnceTheGlideRampIsUp) {
    const double dt = 0.05;
    FlightModel m = Model(1.0, dt);
    m.glide_at_target_speed = 1;
    m.x = -10, m.y = 0, m.z = 0.1;
    m.Follow_On();
    double tx = 0;
    // The order matters: the target moves, Track_Target measures that move, and Step then uses the
    // result.
    auto frame = [&] {
        tx += 2.0 * dt;
        m.target_x = tx;
        m.target_z = 0.1;
        m.Track_Target(dt);
        m.Step(dt);
    };
    // Seeds the last known target position, so the first frame measures 0.1 m in 0.05 s, which is
    // 2 m/s, and no jump.
    m.previous_target_x = 0, m.previous_target_z = 0.1;
    // A ramp of 1 s at 0.05 s a frame takes 20 frames: the first 19 stay below the target's speed
    // and the next one reaches it.
    for (int k = 1; k < 20; ++k) {
        frame();
        EXPECT_EQ(m.glide_on, 1);
        EXPECT_LT(m.glide_speed, 2.0) << "frame " << k;
    }
    frame();
    EXPECT_NEAR(m.glide_speed, 2.0, 1e-9);
    const double before = m.x;
    frame();
    EXPECT_NEAR(m.x - before, 2.0 * dt, 1e-9);

    // Ahead of the target's motion the glide stops, falling at the forward increment.
    m.x = tx + 20;
    // The target covers only about 2 m in these frames, so the model, put 20 m ahead, stays ahead
    // throughout. The fall takes 20 frames, like the rise.
    for (int k = 1; k < 20; ++k) {
        frame();
        EXPECT_EQ(m.glide_on, 0);
        EXPECT_GT(m.glide_speed, 0.0) << "frame " << k;
    }
    frame();
    EXPECT_EQ(m.glide_speed, 0.0);

    // A reset glide takes the target as standing for one frame.
    m.always_glide = 1;
    // With always_glide set the glide runs although the model is still ahead; 30 frames are more
    // than the 20 the ramp needs.
    for (int k = 0; k < 30; ++k)
        frame();
    ASSERT_NEAR(m.glide_speed, 2.0, 1e-9);
    // The request serves one frame: the glide drops to zero at once instead of ramping down, and
    // the flag clears itself.
    m.reset_glide = 1;
    frame();
    EXPECT_EQ(m.target_speed, 0.0);
    EXPECT_EQ(m.glide_speed, 0.0);
    EXPECT_EQ(m.reset_glide, 0);
}

TEST(FlightBehaviours, AimedPitchSettlesOnTheTargetPlusTheOffset) {
    const double dt = 1.0 / 30;
    FlightModel m = Model(1.0, dt);
    m.z_min = -100, m.z_max = 100;
    m.aim_on_follow = 1;
    m.pitch_offset = 0.1;
    m.Follow_On();
    m.target_x = 10, m.target_z = 5;
    m.z = 0;
    // Previous and current target positions are equal, so the target counts as standing still.
    m.previous_target_x = 10, m.previous_target_z = 5;
    for (int k = 0; k < 120; ++k) {
        m.Track_Target(dt);
        m.Step(dt);
    }
    // A rise of 5 over a distance of 10 gives atan(0.5), about 0.464 rad, and 0.564 with the
    // offset. The 4 s of the loop leave ample time at 0.4 rad/s.
    EXPECT_NEAR(m.pitch, std::atan(0.5) + 0.1, 1e-3);
    // Following, the aim survives the pitch swinging past its goal.
    EXPECT_EQ(m.aim_pitch, 1);
}

// Straight above or below the model the aimed pitch is a quarter turn, not a division by a
// zero distance.
TEST(FlightBehaviours, AimedPitchAtATargetStraightAboveStaysFinite) {
    for (const double dz : {3.0, -3.0}) {
        SCOPED_TRACE(dz);
        const double dt = 1.0 / 30;
        FlightModel m = Model(1.0, dt);
        m.z_min = -100, m.z_max = 100;
        m.aim_on_follow = 1;
        m.Follow_On();
        m.z = 0, m.target_z = dz;
        // The 150 steps last 5 s. The 1 s ramp costs about 0.2 rad of the possible 2.0, which
        // still leaves more than the 1.5 needed.
        for (int k = 0; k < 150; ++k) { // 1.5 rad at 0.4 rad/s
            m.Track_Target(dt);
            m.Step(dt);
            ASSERT_TRUE(std::isfinite(m.pitch)) << "step " << k;
            ASSERT_TRUE(std::isfinite(m.pitch_to_target)) << "step " << k;
        }
        // A quarter turn is about 1.571 rad, beyond the pitch bounds of 1.5, so the pitch comes to
        // rest on the bound.
        EXPECT_NEAR(m.pitch, dz > 0 ? m.pitch_max : m.pitch_min, 1e-9);
    }
}

TEST(FlightBehaviours, LevellingBringsThePitchExactlyToZeroAndEnds) {
    const double dt = 0.02;
    FlightModel m = Model(1.0, dt);
    m.pitch = 0.3;
    m.Level_Pitch();
    int steps = 0;
    // Levelling clears its own flag when done. The step cap turns a levelling that does not end
    // into a failure rather than a hang.
    while (m.auto_level && steps < 1000) {
        m.Step(dt);
        ++steps;
    }
    EXPECT_EQ(m.pitch, 0.0);
    // 0.3 rad at 0.4 rad/s.
    EXPECT_NEAR(steps * dt, 0.75, 2 * dt);
}

TEST(FlightBehaviours, HoverSettlesExactlyAtTheHoverAltitude) {
    for (const double start : {0.15, 0.035}) {
        SCOPED_TRACE(start);
        const double dt = 0.05;
        FlightModel m = Model(1.0, dt);
        m.z = start;
        m.Hover_On();
        int steps = 0;
        while (m.hover && steps < 1000) {
            m.Step(dt);
            ++steps;
        }
        // Exact equality: the last step has to land on the altitude, not merely come near it.
        EXPECT_EQ(m.z, m.hover_altitude);
        // Tells a hover that ended by itself from a loop stopped by the cap.
        EXPECT_LT(steps, 1000);
    }
}

TEST(FlightBehaviours, HeadingSteeringTurnsTowardTheTargetAndStops) {
    // Two of the bearings lie behind the model, one on each side, where an angle taken from a
    // plain y / x ratio would point the wrong way.
    for (const double bearing : {1.0, -2.5, 3.0}) {
        SCOPED_TRACE(bearing);
        const double dt = 1.0 / 60;
        FlightModel m = Model(1.0, dt);
        m.yaw_rate_limit = 2.0;
        // Needed again because the yaw limit changed after Model had configured the step values.
        m.Configure(dt);
        m.target_x = 10 * std::cos(bearing), m.target_y = 10 * std::sin(bearing);
        m.Follow_On();
        for (int k = 0; k < 600; ++k)
            m.Step(dt);
        // The difference is wrapped because a heading near pi may come out on either side of the
        // seam. The yaw rate is checked too, so that merely swinging through the bearing does not
        // pass.
        EXPECT_NEAR(Flight_Wrap(m.heading - bearing), 0.0, 0.02);
        EXPECT_NEAR(m.yaw_rate, 0.0, 0.01);
    }
}

TEST(FlightBehaviours, OrbitStrafesOnlyWhileFacingTheTarget) {
    const double dt = 1.0 / 60;
    FlightModel m = Model(1.0, dt);
    m.target_x = 10;
    m.Orbit_Left_On();
    // Turning to the target and levelling are switched on by the call itself; the strafe is
    // decided in Step, from the heading.
    EXPECT_EQ(m.auto_heading, 1);
    EXPECT_EQ(m.auto_level, 1);
    m.Step(dt);
    EXPECT_EQ(m.strafe_left, 1);
    EXPECT_EQ(m.strafe_right, 0);
    EXPECT_GT(m.sideways_speed, 0.0);

    m.Orbit_Left_Off();
    m.Orbit_Right_On();
    m.heading = 1.0; // facing away by more than pi / 8
    m.Step(dt);
    EXPECT_EQ(m.strafe_left, 0);
    EXPECT_EQ(m.strafe_right, 0);
    // Facing the target again, the orbit resumes its strafe without another Orbit_Right_On.
    m.heading = 0;
    m.Step(dt);
    EXPECT_EQ(m.strafe_right, 1);
    m.Orbit_Right_Off();
    // Ending the orbit releases the strafe at once, with no Step in between.
    EXPECT_EQ(m.strafe_right, 0);
    EXPECT_EQ(m.orbit_right, 0);
}

TEST(FlightBehaviours, LevelFlightMovesHorizontallyWhilePitched) {
    for (const int level : {1, 0}) {
        SCOPED_TRACE(level);
        const double dt = 0.05;
        FlightModel m = Model(0.5, dt);
        // Wide altitude bounds leave room for the climb of the pitched case.
        m.z_min = -100, m.z_max = 100;
        m.z = 0;
        m.level_flight = level;
        m.pitch = 0.5;
        m.Forward_On();
        for (int k = 0; k < 40; ++k)
            m.Step(dt);
        // After a 0.5 s ramp, 2 s of flight at 2 m/s cover about 3.5 m. Pitched by 0.5 rad that is
        // about 3.1 m along and 1.7 m up, so both thresholds are loose.
        EXPECT_GT(m.x, 1.0);
        if (level)
            EXPECT_EQ(m.z, 0.0);
        else
            EXPECT_GT(m.z, 0.5);
    }
}

TEST(FlightBehaviours, NearAHardBoundTheModelBrakesAndNeverPassesIt) {
    const double dt = 0.05;
    FlightModel m = Model(0.5, dt);
    m.x_max = 10;
    // The soft bound is derived from x_max, so Configure must run again after the change.
    m.Configure(dt);
    // Without a braking zone before the hard bound the checks inside the loop would not run.
    ASSERT_LT(m.soft_x_max, 10.0);
    m.x = 0;
    m.Forward_On();
    double last_move = 1e9;
    for (int k = 0; k < 400; ++k) {
        const double before = m.x;
        m.Step(dt);
        ASSERT_LE(m.x, 10.0) << "step " << k;
        // Judged by the position before the step, so the step that enters the zone at full speed
        // is not compared.
        if (before > m.soft_x_max) {
            EXPECT_LE(m.x - before, last_move) << "step " << k;
            last_move = m.x - before;
        }
    }
    EXPECT_GT(m.x, 9.9);
    // Also fails if the zone was never entered, since last_move would still be 1e9.
    EXPECT_LT(last_move, 0.001);
}

TEST(FlightModelSteps, NewYAndZAreSinglePrecision) {
    // An uneven step and heading, so that the results are unlikely to fit single precision by
    // chance.
    const double dt = 0.0123;
    FlightModel m = Model(0.2, dt);
    m.z_min = -100, m.z_max = 100;
    m.heading = 0.7;
    m.Forward_On();
    m.Up_On();
    for (int k = 0; k < 30; ++k) {
        m.Step(dt);
        // A double survives the trip through float only if it already holds a single-precision
        // value.
        EXPECT_EQ(m.y, double(float(m.y)));
        EXPECT_EQ(m.z, double(float(m.z)));
        EXPECT_EQ(m.heading, double(float(m.heading)));
    }
    // x keeps double precision, unlike the other coordinates.
    EXPECT_NE(m.x, double(float(m.x)));
}

// The switch lies at about 28.636, so 28.7 and 28.6 test either side of it: equality with the
// library above, an approximation within 1e-4 below.
TEST(FlightLookups, FastAtanIsExactBeyondTan88AndCloseBelow) {
    EXPECT_NEAR(FLIGHT_TAN_88, std::tan(88 * FLIGHT_PI / 180), 1e-9);
    for (const double x : {28.7, 40.0, 1e6, -28.7, -1e6})
        EXPECT_EQ(Fast_Atan(x), std::atan2(x, 1.0)) << x;
    for (const double x : {0.0, 0.01, 0.3, 1.0, 2.5, 10.0, 28.6})
        for (const double s : {1.0, -1.0}) {
            EXPECT_NEAR(Fast_Atan(s * x), std::atan(s * x), 1e-4) << s * x;
            // The sign symmetry is exact even where the value itself is approximate.
            EXPECT_EQ(Fast_Atan(s * x), -Fast_Atan(-s * x)) << s * x;
        }
}

TEST(FlightLookups, RampCurveAndEaseOut) {
    const struct {
        double x, ramp;
    } ramps[] = {{0, 0}, {0.25, Curve(0.25)}, {0.5, 0.5}, {0.755, Curve(0.755)}, {1.0, 1.0}};
    for (const auto& r : ramps)
        EXPECT_NEAR(Ramp_Curve(r.x), r.ramp, 1e-4) << r.x;
    // The expected values follow sqrt(1 - x^2), as in 0.6 to 0.8. Beyond 1 the result is 0, where
    // the bare root would be NaN.
    const struct {
        double x, ease;
    } eases[] = {{0, 1}, {0.6, 0.8}, {-0.6, 0.8}, {1, 0}, {-1, 0}, {1.5, 0}};
    for (const auto& e : eases)
        EXPECT_NEAR(Ease_Out(e.x), e.ease, 1e-12) << e.x;
}

TEST(FlightAngles, WrapIntoMinusPiPi) {
    const struct {
        // Both ends of the range stay as they are: pi is not turned into -pi, nor the reverse.
        // Other angles move by a full turn, as 1.5 pi - 2 pi = -0.5 pi.
        double in, out;
    } cases[] = {{0.5, 0.5},
                 {FLIGHT_PI, FLIGHT_PI},
                 {-FLIGHT_PI, -FLIGHT_PI},
                 {1.5 * FLIGHT_PI, -0.5 * FLIGHT_PI},
                 {-1.5 * FLIGHT_PI, 0.5 * FLIGHT_PI},
                 {FLIGHT_PI + 0.01, -FLIGHT_PI + 0.01}};
    for (const auto& c : cases) {
        EXPECT_NEAR(Flight_Wrap(c.in), c.out, 1e-12) << c.in;
        FlightModel m;
        m.Set_Heading(c.in);
        // The tolerance is finer than single precision, so the setter must not round to float as
        // Step does.
        EXPECT_NEAR(m.heading, c.out, 1e-12) << c.in;
        m.Set_Pitch(c.in);
        EXPECT_NEAR(m.pitch, c.out, 1e-12) << c.in;
    }

    // A turning model's heading passes pi and comes back in from -pi.
    const double dt = 0.05;
    FlightModel m = Model(0.1, dt);
    m.heading = 3.0;
    m.Yaw_Left_On();
    for (int k = 0; k < 40; ++k) {
        m.Step(dt);
        ASSERT_LE(std::fabs(m.heading), FLIGHT_PI) << "step " << k;
    }
    // Starting 0.14 rad short of pi and turning left, a negative heading can only come from having
    // wrapped.
    EXPECT_LT(m.heading, 0.0);
}

// Outside X is -y, Y is z and Z is x. The setters are the exact inverse, so 5 given as outside X
// is stored as y = -5.
TEST(FlightAngles, OutsideConventionHasYUp) {
    FlightModel m;
    m.x = 1, m.y = 2, m.z = 3;
    EXPECT_EQ(m.Outside_X(), -2.0);
    EXPECT_EQ(m.Outside_Y(), 3.0);
    EXPECT_EQ(m.Outside_Z(), 1.0);
    m.Set_Outside_X(5), m.Set_Outside_Y(6), m.Set_Outside_Z(7);
    EXPECT_EQ(m.x, 7.0);
    EXPECT_EQ(m.y, -5.0);
    EXPECT_EQ(m.z, 6.0);
}

TEST(FlightModelSteps, ResetKeepsParametersAndRestsAtTheHoverAltitude) {
    FlightModel m = Model(1.0, 0.05);
    m.Forward_On();
    m.Follow_On();
    m.x = 5, m.y = 6, m.z = 0.1;
    // One step gives the ramp and the speed something for Reset to clear.
    m.Step(0.05);
    m.Reset();
    EXPECT_EQ(m.forward_speed, 0.0);
    EXPECT_EQ(m.forward_thrust, 0.0);
    EXPECT_EQ(m.follow, 0);
    EXPECT_EQ(m.x, 0.0);
    EXPECT_EQ(m.y, 0.0);
    EXPECT_EQ(m.z, m.hover_altitude);
    EXPECT_EQ(m.forward_limit, 2.0);
    EXPECT_EQ(m.ramps[RAMP_FORWARD], 0.0);
    // The per-step increment, dt over the ramp-up time, survives as well, so the model can go on
    // without a new Configure.
    EXPECT_DOUBLE_EQ(m.increment[FLIGHT_FORWARD], 0.05 / 1.0);
}

TEST(FlightGauge, MarksMoveOnAndTheTextShowsTheLastThree) {
    const struct {
        double value;
        const char* text;
    } steps[] = {
        // One-sided over 0..10, length 5 ("|---->"): the mark at floor(|f| x 5), 0 for f <= 0.
        {4, "o-O-->"},  // 2; the earlier marks start at 0
        {6, ".-oO->"},  // 3
        {10, "|-.o-O"}, // 5, over the end mark
        {-3, "O--.-o"}, // 0
        {12, "o----O"}, // beyond the maximum: the last place
    };
    // Shared by all the steps, so their order matters: O is the newest mark, o the one before and
    // a dot the one before that. Where marks coincide the newer hides the older, as in the last
    // case, where the dot lies under the O.
    Gauge_Marks marks;
    for (const auto& s : steps)
        EXPECT_EQ(Format_Gauge(s.value, 0, 10, 5, false, marks), s.text) << s.value;

    // Two-sided, length 4 ("<---|--->"): the middle for f = 0, 4 +- the mark.
    const struct {
        double value;
        const char* text;
    } sided[] = {
        {0, "o---O--->"},   // f = 0: the middle
        {5, ".---o-O->"},   // f = 0.5: 4 + 2
        {-5, "<-O-.-o->"},  // f = -0.5: 4 - 2
        {-10, "O-o-|-.->"}, // f = -1: 0
    };
    // Fresh marks, since the remembered places belong to one gauge and its length.
    Gauge_Marks two;
    for (const auto& s : sided)
        EXPECT_EQ(Format_Gauge(s.value, 0, 10, 4, true, two), s.text) << s.value;
}

TEST(FlightGauge, AnEmptyRangeOrNoNumberIsTheZeroMark) {
    Gauge_Marks marks;
    // A range of 5 to 5 would divide by zero; the fraction counts as 0, which is the middle, place
    // 4.
    EXPECT_EQ(Format_Gauge(3, 5, 5, 4, true, marks), "o---O--->");
    EXPECT_EQ(Format_Gauge(std::nan(""), 0, 1, 4, false, marks), "O---o");
    EXPECT_EQ(Format_Gauge(1, 0, 1, 0, false, marks), "");
    // The call with length 0 returns no text and leaves the marks alone: 0 and 4 are still those
    // of the two calls before it.
    EXPECT_EQ(marks.previous, 0);
    EXPECT_EQ(marks.before_previous, 4);
}

} // namespace
