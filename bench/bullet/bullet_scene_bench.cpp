// The same kind of scene in the Bullet physics library, for comparison with our
// world step: 16 ragdolls built from the skater templates (15 boxes joined by 14
// six-degree-of-freedom joints each, linear axes locked, the angles limited) in
// two rows of eight at centre ice, the puck dropped onto a head, an ice plane
// and the four boards. One measured step is 10 ms with 32 solver iterations;
// bodies never go to sleep, as ours never do. Built only where Bullet's
// development files are installed.
//
//   build/bench/rink_bullet_bench
//   valgrind --tool=callgrind --toggle-collect=bullet_step_measured build/bench/rink_bullet_bench
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include "sim/physics/rink.h"
#include "sim/skater/skater.h"
#include "sim/physics/world.h"

namespace {

constexpr int BULLET_RAGDOLLS = 16;
constexpr int BULLET_SETTLE_STEPS = 100;
constexpr float BULLET_STEP_SECONDS = 0.01f;
constexpr int BULLET_SOLVER_ITERATIONS = 32;
constexpr float BULLET_JOINT_LIMIT = 0.6f;  // radians either way about each axis
constexpr int BULLET_MAX_BODIES = BULLET_RAGDOLLS * SEGMENTS_PER_SKELETON + 8;
constexpr int BULLET_FIRST_RAGDOLL_BODY = 6;  // after the ice, four boards and the puck
constexpr int BULLET_MAX_JOINTS = BULLET_RAGDOLLS * (SEGMENTS_PER_SKELETON - 1);

// Everything Bullet needs, made once per benchmark run (its own allocations
// happen here, before the measured steps).
struct BulletScene {
    btDefaultCollisionConfiguration *configuration;
    btCollisionDispatcher *dispatcher;
    btDbvtBroadphase *broadphase;
    btSequentialImpulseConstraintSolver *solver;
    btDiscreteDynamicsWorld *world;
    btCollisionShape *shapes[BULLET_MAX_BODIES];
    btDefaultMotionState *motions[BULLET_MAX_BODIES];
    btRigidBody *bodies[BULLET_MAX_BODIES];
    btTypedConstraint *joints[BULLET_MAX_JOINTS];
    int shapeCount, bodyCount, jointCount;
};

BulletScene scene;

btRigidBody *add_body(btCollisionShape *shape, float mass, const btVector3 &position, float friction)
{
    scene.shapes[scene.shapeCount++] = shape;
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f)
        shape->calculateLocalInertia(mass, inertia);
    btTransform place;
    place.setIdentity();
    place.setOrigin(position);
    btDefaultMotionState *motion = new btDefaultMotionState(place);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motion, shape, inertia);
    info.m_friction = friction;
    btRigidBody *body = new btRigidBody(info);
    body->setActivationState(DISABLE_DEACTIVATION);
    scene.motions[scene.bodyCount] = motion;
    scene.bodies[scene.bodyCount++] = body;
    scene.world->addRigidBody(body);
    return body;
}

void add_ragdoll(const btVector3 &waist, float facing)
{
    btRigidBody *parts[SEGMENTS_PER_SKELETON];
    btVector3 centres[SEGMENTS_PER_SKELETON];
    for (int s = 0; s < SEGMENTS_PER_SKELETON; ++s) {
        const SegmentTemplate &t = segment_templates[s];
        const int p = (s == 0 || t.parent < 0 || t.parent >= s) ? -1 : t.parent;
        const btVector3 offset(facing * t.offset.x, t.offset.y, facing * t.offset.z);
        centres[s] = p < 0 ? waist : centres[p] + offset;
        btBoxShape *box = new btBoxShape(btVector3(t.halfExtents.x, t.halfExtents.y, t.halfExtents.z));
        parts[s] = add_body(box, t.mass, centres[s], 0.05f);
        if (p < 0)
            continue;
        const btVector3 anchor(facing * t.jointAnchor.x, t.jointAnchor.y, facing * t.jointAnchor.z);
        btTransform in_parent, in_child;
        in_parent.setIdentity();
        in_parent.setOrigin(anchor);
        in_child.setIdentity();
        in_child.setOrigin(centres[p] + anchor - centres[s]);
        btGeneric6DofConstraint *joint = new btGeneric6DofConstraint(*parts[p], *parts[s], in_parent, in_child, true);
        joint->setLinearLowerLimit(btVector3(0, 0, 0));
        joint->setLinearUpperLimit(btVector3(0, 0, 0));
        joint->setAngularLowerLimit(btVector3(-BULLET_JOINT_LIMIT, -BULLET_JOINT_LIMIT, -BULLET_JOINT_LIMIT));
        joint->setAngularUpperLimit(btVector3(BULLET_JOINT_LIMIT, BULLET_JOINT_LIMIT, BULLET_JOINT_LIMIT));
        scene.joints[scene.jointCount++] = joint;
        scene.world->addConstraint(joint, true);  // joined boxes do not collide
    }
}

void bullet_scene_build()
{
    build_skater_templates();
    build_rink();
    scene.configuration = new btDefaultCollisionConfiguration();
    scene.dispatcher = new btCollisionDispatcher(scene.configuration);
    scene.broadphase = new btDbvtBroadphase();
    scene.solver = new btSequentialImpulseConstraintSolver();
    scene.world = new btDiscreteDynamicsWorld(scene.dispatcher, scene.broadphase, scene.solver, scene.configuration);
    scene.world->setGravity(btVector3(0, -9.81f, 0));
    scene.world->getSolverInfo().m_numIterations = BULLET_SOLVER_ITERATIONS;

    add_body(new btStaticPlaneShape(btVector3(0, 1, 0), 0), 0.0f, btVector3(0, 0, 0), 0.02f);
    const float height = 1.2f, thickness = 0.2f;
    const float w = rink_width, l = rink_length;
    add_body(new btBoxShape(btVector3(w / 2, height / 2, thickness / 2)), 0.0f,
             btVector3(w / 2, height / 2, -thickness / 2), 0.3f);
    add_body(new btBoxShape(btVector3(w / 2, height / 2, thickness / 2)), 0.0f,
             btVector3(w / 2, height / 2, l + thickness / 2), 0.3f);
    add_body(new btBoxShape(btVector3(thickness / 2, height / 2, l / 2)), 0.0f,
             btVector3(-thickness / 2, height / 2, l / 2), 0.3f);
    add_body(new btBoxShape(btVector3(thickness / 2, height / 2, l / 2)), 0.0f,
             btVector3(w + thickness / 2, height / 2, l / 2), 0.3f);
    add_body(new btCylinderShape(btVector3(0.125f, 0.04125f, 0.125f)), 0.17f, btVector3(14.125f, 2.5f, 30.5f), 0.05f);

    // Rows of eight at centre ice as in our scene benchmarks.
    for (int k = 0; k < BULLET_RAGDOLLS; ++k) {
        const float x = 15.0f + 1.75f * ((float)(k % 8) - 3.5f);
        const float z = 28.0f + 2.5f * (float)(k / 8);
        add_ragdoll(btVector3(x, 1.25f, z), (k / 8) % 2 ? -1.0f : 1.0f);
    }
}

void bullet_scene_free()
{
    for (int i = scene.jointCount - 1; i >= 0; --i) {
        scene.world->removeConstraint(scene.joints[i]);
        delete scene.joints[i];
    }
    for (int i = scene.bodyCount - 1; i >= 0; --i) {
        scene.world->removeRigidBody(scene.bodies[i]);
        delete scene.bodies[i];
        delete scene.motions[i];
    }
    for (int i = 0; i < scene.shapeCount; ++i)
        delete scene.shapes[i];
    delete scene.world;
    delete scene.solver;
    delete scene.broadphase;
    delete scene.dispatcher;
    delete scene.configuration;
    scene = BulletScene{};
}

}  // namespace

// The measured step in a function of its own, for callgrind's toggle.
extern "C" __attribute__((noinline)) void bullet_step_measured()
{
    scene.world->stepSimulation(BULLET_STEP_SECONDS, 1, BULLET_STEP_SECONDS);
}

namespace {

void BM_BulletSixteenRagdolls(benchmark::State &state)
{
    bullet_scene_build();
    for (int i = 0; i < BULLET_SETTLE_STEPS; ++i)
        scene.world->stepSimulation(BULLET_STEP_SECONDS, 1, BULLET_STEP_SECONDS);
    for (auto _ : state)
        bullet_step_measured();
    state.counters["bodies"] = scene.bodyCount;
    state.counters["joints"] = scene.jointCount;
    state.counters["contact_manifolds"] = scene.dispatcher->getNumManifolds();
    // Mean waist height: the ragdolls have fallen and lie on the ice (about
    // 0.1 to 0.3 m), not flown off.
    float waists = 0.0f;
    for (int k = 0; k < BULLET_RAGDOLLS; ++k)
        waists += scene.bodies[BULLET_FIRST_RAGDOLL_BODY + k * SEGMENTS_PER_SKELETON]->getCenterOfMassPosition().y();
    state.counters["waist_height"] = waists / BULLET_RAGDOLLS;
    bullet_scene_free();
}
BENCHMARK(BM_BulletSixteenRagdolls)->Unit(benchmark::kMicrosecond);

}  // namespace
