/*
 * Checks GRBLStatus::parse, which turns one GRBL status line into a state plus optional machine
 * and work positions. A line not enclosed in angle brackets parses to a default status.
 */
#include "LaserCore/Link/GRBLStatus.hpp"

#include <gtest/gtest.h>

using laser::GRBLStatus;
using laser::Point;
using State = GRBLStatus::State;

TEST(GRBLStatusTest, StateAndPositions)
{
    struct Case {
        const char* line;
        GRBLStatus status;
    };
    // Traced rules: the state word is matched case-sensitively, and a ":n" suffix is ignored. MPos
    // and WPos each need three numbers, of which only X and Y are kept. Parts that are not numbers
    // are skipped, so x and the empty part still give -140, -95. A field with inf, or with only
    // two numbers, is dropped, and WCO is never applied to produce a work position.
    const Case cases[] = {
        {"<Idle|MPos:-140.000,-95.000,0.000|FS:0,0|WCO:-150.000,-100.000,0.000>", {State::idle, Point{-140, -95}, {}}},
        {"<Idle|WPos:10.000,5.000,0.000|FS:0,0>", {State::idle, {}, Point{10, 5}}},
        {"<Run|MPos:1.000,2.000|WPos:10.000,5.000,0.000|FS:500,0>", {State::run, {}, Point{10, 5}}},
        {"<Hold:0|MPos:-1.000,-1.000,0.000|FS:0,0>", {State::hold, Point{-1, -1}, {}}},
        {"<Jog|MPos:1.000,2.000,inf|FS:0,0>", {State::jog, {}, {}}},
        {"<Alarm|MPos:-140.000,x,-95.000,,0.000|FS:0,0>", {State::alarm, Point{-140, -95}, {}}},
        {"<Door:1|MPos:+1.5,-2e1,0|Pn:XY>", {State::door, Point{1.5, -20}, {}}},
        {"<Check|MPos:0.000,0.000,0.000>", {State::check, Point{0, 0}, {}}},
        {"<Home|MPos:0.000,0.000,0.000>", {State::home, Point{0, 0}, {}}},
        {"<Sleep|MPos:0.000,0.000,0.000>", {State::sleep, Point{0, 0}, {}}},
        // The first field of three numbers counts; an empty or nameless field is passed over.
        {"<Idle|MPos:|:1,2,3|MPos:1,2,3|MPos:4,5,6>", {State::idle, Point{1, 2}, {}}},
        {"<Idle>", {State::idle, {}, {}}},
        {"<idle|MPos:1,2,3>", {State::unknown, Point{1, 2}, {}}},
        {"<MPos:1.000,2.000,3.000>", {State::unknown, {}, {}}},
        {"Idle|MPos:1.000,2.000,3.000", {}},
        {"<Idle|MPos:1.000,2.000,3.000", {}},
        {"ok", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GRBLStatus::parse(c.line), c.status) << c.line;
}
