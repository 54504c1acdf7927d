// World tables: every simulated record of a game lives in these fixed tables,
// zero-filled static storage that exists for the whole run. Records are
// addressed by index; -1 means "none" wherever an index is stored.
//
// Two disciplines:
//   packed  (bonds): records 0..count-1 are in use; a removal moves the last
//           record into the hole, so record order is not stable.
//   flagged (skeletons, bodies, player slots): the first word is the in-use
//           flag; creation takes the lowest free index and clears the record.
#pragma once

#include <cstdint>

#include "common/math_constants.h"
#include "sim/physics/face_contacts.h"
#include "sim/physics/nets.h"
#include "sim/physics/vec_math.h"

// ---- capacities ------------------------------------------------------------
constexpr int MAX_BONDS = 16384;
constexpr int MAX_SKELETONS = 64;
constexpr int MAX_BODIES = 32;
constexpr int MAX_PLAYER_SLOTS = 32;
// team_max_active: skaters a team fields, as config.txt's teammax= allows.
constexpr int32_t TEAM_MAX_LOWEST = 2, TEAM_MAX_HIGHEST = 5;
constexpr int SEGMENTS_PER_SKELETON = 15;
constexpr int BODY_MAX_VERTICES = 64;
constexpr int BODY_MAX_FACES = 64;
// A puck crosses at most one goal line a step, so one crossing per body is room
// for any step.
constexpr int GOAL_CROSSINGS_PER_STEP = MAX_BODIES;

// A bond lifetime at or above this is permanent and never aged.
constexpr int32_t BOND_PERMANENT = 0x10000;
constexpr int32_t SKELETON_LIFETIME = 65535;

// ---- segment numbering ------------------------------------------------------
enum SegmentIndex {
    SEG_WAIST = 0,
    SEG_CHEST = 1,
    SEG_HEAD = 2,
    SEG_BICEP1 = 3,
    SEG_FOREARM1 = 4,
    SEG_HAND1 = 5,
    SEG_BICEP2 = 6,
    SEG_FOREARM2 = 7,
    SEG_HAND2 = 8,
    SEG_THIGH1 = 9,
    SEG_CALF1 = 10,
    SEG_FOOT1 = 11,
    SEG_THIGH2 = 12,
    SEG_CALF2 = 13,
    SEG_FOOT2 = 14,
};

// ---- body kinds -------------------------------------------------------------
enum BodyKind {
    BODY_PUCK = 0,
    BODY_STICK = 1,
    BODY_VENDING_MACHINE = 2,
};

// ---- button bits of a player's command --------------------------------------
enum ButtonBits {
    BUTTON_JUMP = 1,
    BUTTON_CROUCH = 2,
    BUTTON_JOIN_RED = 4,
    BUTTON_JOIN_BLUE = 8,
    BUTTON_TOE_TURN = 16,
    BUTTON_SPECTATE = 32,
    BUTTON_FETCH_PUCK = 64,
};

// One constraint or contact between two members.
struct Bond {
    int32_t kind;
    int32_t lifetime;
    int32_t iterationMask;  // takes part in iteration j when (j & mask) == mask
    Vec3 arm;               // kinds 1, 3: contact point - segment centre; kind 9: contact point
    Vec3 anchorA;           // kinds 4, 6: first member's local frame
    Vec3 anchorB;           // kinds 4, 6: second member's local frame
    float depth;
    float stiffness;
    float damping;
    Vec3 normal;
    float friction;
    Vec3 bladeAxis;  // kind 1 only
    int32_t skeleton;
    int32_t segment;
    int32_t other;         // segment (4, 10), body (6, 8, 9) or skeleton (7)
    int32_t otherSegment;  // kind 7 only
};

// Per-bond solver scratch, overwritten every tick.
struct BondScratch {
    float angleError[3];
    float shareFirst;
    float shareSecond;
};

struct Segment {
    Vec3 position;
    Vec3 velocity;
    Vec3 velocityChange;
    Mat3 orientation;
    Vec3 angularMomentum;
    Vec3 angularVelocity;
    Vec3 angularMomentumChange;
    float radius;
    float mass;
    Vec3 inverseInertia;
    Mat3 jointTarget;    // target orientation relative to the parent segment
    float netAngles[3];  // orientation as three angles for the network
};

// A player's command: what the local control, the AI or a received
// ControlInput makes, what a player slot holds and what its skater reads each
// tick. The wire carries it in this order (net/messages.cpp).
struct Command {
    float stickTwist;
    float turn;
    float unusedAxis;  // stored as 0; nothing reads it
    float forward;
    float stickYaw;
    float stickPitch;
    float lookYaw;
    float lookPitch;
    int32_t buttons;
};

struct Skeleton {
    int32_t inUse;
    Segment segments[SEGMENTS_PER_SKELETON];
    // skater block
    int32_t slot;
    int32_t team;
    int32_t lifetime;
    Command command;  // the owner's, copied every tick
    float stanceHeight;
    float lean;
    float turnSmoothed;
    int32_t previousButtons;
    float stickAim[2];  // yaw, pitch
    float stickTwistSmoothed;
    float stickAimRate[2];
};

struct Body {
    int32_t inUse;
    int32_t kind;
    int32_t ownerSlot;
    int32_t ownerSkeleton;
    float mass;
    Vec3 position;
    Vec3 previousPosition;
    Mat3 orientation;
    Vec3 velocity;
    Vec3 velocityChange;
    Vec3 angularMomentum;  // per unit mass
    Vec3 angularVelocity;
    Vec3 angularMomentumChange;
    Vec3 inverseInertia;  // per unit mass, about the body's own axes
    Vec3 boundsMin;
    Vec3 boundsMax;
    int32_t vertexCount;
    Vec3 vertices[BODY_MAX_VERTICES];
    int32_t faceCount;
    int32_t faces[BODY_MAX_FACES][4];
    Vec3 faceNormals[BODY_MAX_FACES];
    float radius;
    float halfThickness;
};

// Limits of the command's stick and look angles.
constexpr float STICK_YAW_LIMIT = HALF_PI;
constexpr float STICK_PITCH_MIN = -0.9817477f;  // -5pi/16 (blade raised), one float below -5 * PI / 16
constexpr float STICK_PITCH_MAX = PI / 8;       // blade lowered
constexpr float LOOK_YAW_LIMIT = 2.7488935f;    // 7pi/8, one float below 7 * PI / 8
constexpr float LOOK_PITCH_LIMIT = HALF_PI;

constexpr int PLAYER_NAME_SIZE = 32;

struct PlayerSlot {
    int32_t inUse;
    int32_t unusedMarker;  // set to -1 when taken or reset; nothing reads it
    int32_t skeleton;
    int32_t team;  // -1 spectator, 0 Red, 1 Blue
    char name[PLAYER_NAME_SIZE];
    char unusedBytes[32];
    Command command;
    int32_t lookWrapSign;  // local control only: the side the watched puck was last on
    int32_t goals;
    int32_t assists;
    int32_t admin;
    int32_t adminAttempts;
};

// A puck across a goal line during the step, with the puck's touches as they
// stood at the crossing, for the match rules to credit after the step.
struct GoalCrossing {
    int32_t goal;  // 0 or 1
    int32_t touches[PUCK_TOUCH_CAPACITY];
    int32_t touchHead;
    int32_t touchTail;
};

// ---- the tables --------------------------------------------------------------
// The simulated world: everything the world step reads and writes, from the
// solver's bonds to the puck's touches and the nets' cloth. One record, so a
// world is emptied, saved or put back whole (world_clear, or a copy of
// world_state) and a table added here is never missed by such a list.
struct WorldState {
    Bond bonds[MAX_BONDS];
    BondScratch bondScratch[MAX_BONDS];
    int32_t bondCount;
    int32_t bondCountAtStepStart;
    Skeleton skeletons[MAX_SKELETONS];
    Body bodies[MAX_BODIES];
    GoalNet goalNets[GOAL_NET_COUNT];          // index g is the net of goal g
    int32_t puckTouches[PUCK_TOUCH_CAPACITY];  // see sim/physics/face_contacts.h
    int32_t puckTouchHead;
    int32_t puckTouchTail;
    int32_t goalReports[2];                               // see sim/physics/rink_contacts.h
    GoalCrossing goalCrossings[GOAL_CROSSINGS_PER_STEP];  // the last step's, oldest first
    int32_t goalCrossingCount;
};
extern WorldState world_state;

// The world's tables by their own names, as the code reads them.
inline Bond (&bonds)[MAX_BONDS] = world_state.bonds;
inline BondScratch (&bond_scratch)[MAX_BONDS] = world_state.bondScratch;
inline int32_t &bond_count = world_state.bondCount;
inline int32_t &bond_count_at_step_start = world_state.bondCountAtStepStart;
inline Skeleton (&skeletons)[MAX_SKELETONS] = world_state.skeletons;
inline Body (&bodies)[MAX_BODIES] = world_state.bodies;
inline GoalNet (&goal_nets)[GOAL_NET_COUNT] = world_state.goalNets;
inline int32_t (&puck_touches)[PUCK_TOUCH_CAPACITY] = world_state.puckTouches;
inline int32_t &puck_touch_head = world_state.puckTouchHead;
inline int32_t &puck_touch_tail = world_state.puckTouchTail;
inline int32_t (&goal_reports)[2] = world_state.goalReports;
inline GoalCrossing (&goal_crossings)[GOAL_CROSSINGS_PER_STEP] = world_state.goalCrossings;
inline int32_t &goal_crossing_count = world_state.goalCrossingCount;

// Empties the whole world record (every table zero-filled, as at start).
void world_clear();

// The players' slots outlive worlds and matches: a slot is kept from a join to
// the leave.
extern PlayerSlot player_slots[MAX_PLAYER_SLOTS];

// ---- counts shared across the game -------------------------------------------
extern int32_t team_max_active;  // TEAM_MAX_LOWEST to TEAM_MAX_HIGHEST
extern int32_t tick_counter;
extern int32_t player_count;

// Packed creation: clears the record at bond_count and returns its index, or
// -1 (table unchanged) when full.
int bond_add();
// Packed removal: the last record moves into the hole. Out-of-range is ignored.
void bond_remove(int index);
