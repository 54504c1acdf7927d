// The joined client's interpolated view.
#include "join/motion_view.h"

#include <cmath>
#include <cstring>

#include "sim/rules/match.h"

// Records applied snapshots in a small ring and draws the world at a render time that trails them.
// Recording copies the shared world tables, marks which objects moved continuously since the
// previous entry, and re-estimates clock offset, interval and jitter. Drawing steers the render
// time by those estimates, finds the entries around it, and blends between them or carries on past
// the newest. The two meet only in MotionView, whose count decides which entries are valid. For a
// snapshot to be recorded, motion_view_target and motion_view_arrival_ms have to be set before it
// is applied.
MotionView *motion_view_target;
double motion_view_arrival_ms;

// ---- quaternions -------------------------------------------------------------------

Quat quat_from_frame(const Mat3 &m)
{
    const float a00 = m.row[0].x, a01 = m.row[0].y, a02 = m.row[0].z;
    const float a10 = m.row[1].x, a11 = m.row[1].y, a12 = m.row[1].z;
    const float a20 = m.row[2].x, a21 = m.row[2].y, a22 = m.row[2].z;
    // The branches divide by s, which is four times one quaternion component, so the choice steers
    // towards a component that is not small. A half turn about x has diagonal 1, -1, -1 and trace
    // -1; the second branch gets s = 4 and yields w 0, x 1, y 0, z 0.
    const float trace = a00 + a11 + a22;
    Quat q;
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q = Quat{0.25f * s, (a21 - a12) / s, (a02 - a20) / s, (a10 - a01) / s};
    } else if (a00 > a11 && a00 > a22) {
        // The floor keeps the root real and the divisor above zero when the frame is not exactly
        // orthonormal.
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + a00 - a11 - a22, 1e-12f));
        q = Quat{(a21 - a12) / s, 0.25f * s, (a01 + a10) / s, (a02 + a20) / s};
    } else if (a11 > a22) {
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + a11 - a00 - a22, 1e-12f));
        q = Quat{(a02 - a20) / s, (a01 + a10) / s, 0.25f * s, (a12 + a21) / s};
    } else {
        const float s = 2.0f * std::sqrt(std::fmax(1.0f + a22 - a00 - a11, 1e-12f));
        q = Quat{(a10 - a01) / s, (a02 + a20) / s, (a12 + a21) / s, 0.25f * s};
    }
    return q;
}

void frame_from_quat(Mat3 &out, const Quat &q)
{
    // These products give a pure rotation only for a unit quaternion; nothing here divides by the
    // length, which is why quat_nlerp normalises its result.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    out.row[0] = Vec3{1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy)};
    out.row[1] = Vec3{2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx)};
    out.row[2] = Vec3{2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy)};
}

Quat quat_nlerp(const Quat &a, const Quat &b, float t)
{
    const float dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    // q and -q are the same rotation, so a negative dot flips b onto the nearer side. Halfway
    // between w = 1 and w = -1 this gives 0.5 + 0.5 = 1, where the unflipped sum would cancel to
    // zero.
    const float tb = dot < 0.0f ? -t : t;
    const float ta = 1.0f - t;
    Quat q{ta * a.w + tb * b.w, ta * a.x + tb * b.x, ta * a.y + tb * b.y, ta * a.z + tb * b.z};
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length <= 0.0f)
        return a;
    const float inverse = 1.0f / length;
    return Quat{q.w * inverse, q.x * inverse, q.y * inverse, q.z * inverse};
}

// ---- recording -------------------------------------------------------------------

void motion_view_clear(MotionView &v)
{
    // The stored snapshots are not erased; a count of 0 is enough to make them unreachable.
    v.count = 0;
    v.newest = 0;
    v.matchNumber = 0;
    v.offsetMs = 0.0;
    v.intervalMs = 0.0f;
    v.jitterMs = 0.0f;
    v.delayMs = 0.0f;
    v.rendering = 0;
    v.renderMs = 0.0;
    v.lastFrameMs = 0.0;
}

static const MotionSnapshot &snapshot_from_oldest(const MotionView &v, int i)
{
    // Index 0 is the oldest entry and count - 1 the newest. With newest 1 and a full ring of 8, i
    // = 0 gives slot 2 and i = 7 gives slot 1. Adding MOTION_SNAPSHOTS keeps the left side of %
    // from going negative.
    return v.snapshots[(v.newest - v.count + 1 + i + MOTION_SNAPSHOTS) % MOTION_SNAPSHOTS];
}

static bool moved_within(const Vec3 &a, const Vec3 &b, float speed_limit, float seconds)
{
    Vec3 d;
    vec3_sub(d, b, a);
    // The limit grows with the server time between the two snapshots, so a lost one does not turn
    // normal motion into a jump. A skater over 6 ticks may move 12 * 0.06 + 0.5 = 1.22 metres.
    // Squares are compared to avoid a root.
    const float limit = speed_limit * seconds + MOTION_JUMP_SLACK;
    return vec3_dot(d, d) <= limit * limit;
}

// Which objects of `s` move on continuously from `before`.
static void mark_continuity(MotionSnapshot &s, const MotionSnapshot *before)
{
    const float seconds = before ? (float)(s.tick - before->tick) * (MOTION_TICK_MS / 1000.0f) : 0.0f;
    // Skeletons have to be marked before bodies, because a stick's verdict reads skeletonJoined.
    // Requiring the same team and slot stops a table entry taken over by another player from being
    // blended with its former one.
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        s.skeletonJoined[k] = before && s.skeletonInUse[k] && before->skeletonInUse[k] &&
                              s.skeletonTeam[k] == before->skeletonTeam[k] &&
                              s.skeletonSlot[k] == before->skeletonSlot[k] &&
                              moved_within(before->segments[k][SEG_WAIST].position, s.segments[k][SEG_WAIST].position,
                                           SKATER_SPEED_LIMIT, seconds);
    }
    // True when the clock starts from 0 or rises, not while it counts down. The puck then jumps
    // even if it moved a distance its speed limit would allow.
    const bool faceoff_began =
        before && s.faceoffClock > 0 && (before->faceoffClock == 0 || s.faceoffClock > before->faceoffClock);
    for (int b = 0; b < MAX_BODIES; b++) {
        bool joined = before && s.bodyInUse[b] && before->bodyInUse[b] && s.bodyKind[b] == before->bodyKind[b];
        if (joined) {
            const Vec3 &from = before->bodies[b].position, &to = s.bodies[b].position;
            if (s.bodyKind[b] == BODY_PUCK) {
                joined = !faceoff_began && moved_within(from, to, PUCK_SPEED_LIMIT, seconds);
            } else if (s.bodyKind[b] == BODY_STICK) {
                // A stick goes where its skater goes: it jumps with the nearest one.
                int owner = -1;
                // Starting at the squared limit means a skater farther away can never become the
                // owner. A stick with no owner is judged by its own speed alone.
                float nearest = STICK_OWNER_DISTANCE * STICK_OWNER_DISTANCE;
                for (int k = 0; k < NET_SKELETON_COUNT; k++) {
                    if (!s.skeletonInUse[k])
                        continue;
                    Vec3 d;
                    vec3_sub(d, to, s.segments[k][SEG_WAIST].position);
                    const float d2 = vec3_dot(d, d);
                    if (d2 < nearest) {
                        nearest = d2;
                        owner = k;
                    }
                }
                joined = (owner < 0 || s.skeletonJoined[owner]) && moved_within(from, to, STICK_SPEED_LIMIT, seconds);
            } else {
                joined = moved_within(from, to, SKATER_SPEED_LIMIT, seconds);
            }
        }
        s.bodyJoined[b] = joined ? 1 : 0;
    }
}

// Called with `s` just stored as the newest snapshot.
static void update_clock_estimates(MotionView &v, const MotionSnapshot &s, const MotionSnapshot *before)
{
    // Frame clock minus server time: tick 200 stands for 2000 ms, so an arrival at 2530 gives 530.
    // A slower delivery gives a larger value.
    const double arrival_offset = s.arrivalMs - (double)s.tick * MOTION_TICK_MS;
    // The quickest of the last few arrivals: a late one does not move the
    // clock, and a server ticking slower than real time moves it within a few.
    double quickest = arrival_offset;
    // Starts at 1 because s is already stored as the newest entry and its offset is the initial
    // value. This depends on count and newest being updated before the call.
    for (int i = 1; i < MOTION_OFFSET_WINDOW && i < v.count; i++) {
        const MotionSnapshot &o = snapshot_from_oldest(v, v.count - 1 - i);
        const double offset = o.arrivalMs - (double)o.tick * MOTION_TICK_MS;
        if (offset < quickest)
            quickest = offset;
    }
    v.offsetMs = quickest;
    if (before) {
        const float interval = (float)(s.tick - before->tick) * MOTION_TICK_MS;
        // The first interval is taken whole, since averaging up from zero would leave the delay
        // too short for many snapshots. Later ones move it by an eighth: from 20, a sample of 40
        // gives 22.5.
        if (v.intervalMs <= 0.0f)
            v.intervalMs = interval;
        else
            v.intervalMs += (interval - v.intervalMs) * MOTION_AVERAGE_WEIGHT;
        const float late = (float)(arrival_offset - quickest);
        v.jitterMs += (late - v.jitterMs) * MOTION_AVERAGE_WEIGHT;
    }
    // For example, an interval of 20 ms and jitter of 4 ms give 20 + 2 * 4 = 28 ms before the
    // limits are applied.
    float delay = v.intervalMs + MOTION_JITTER_FACTOR * v.jitterMs;
    if (delay < MOTION_DELAY_MIN_MS)
        delay = MOTION_DELAY_MIN_MS;
    if (delay > MOTION_DELAY_MAX_MS)
        delay = MOTION_DELAY_MAX_MS;
    v.delayMs = delay;
}

static void pose_from(MotionPose &out, const Vec3 &position, const Mat3 &orientation)
{
    out.position = position;
    out.rotation = quat_from_frame(orientation);
}

void motion_snapshot_capture(MotionSnapshot &s, const MotionSnapshot *before, double arrivalMs)
{
    s.tick = tick_counter;
    s.faceoffClock = faceoff_clock;
    s.arrivalMs = arrivalMs;
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        const Skeleton &skeleton = skeletons[k];
        s.skeletonInUse[k] = skeleton.inUse ? 1 : 0;
        s.skeletonTeam[k] = skeleton.team;
        s.skeletonSlot[k] = skeleton.slot;
        // The poses of an unused entry keep whatever this ring slot held before, so readers must
        // check the in-use flag first.
        if (!skeleton.inUse)
            continue;
        for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++)
            pose_from(s.segments[k][seg], skeleton.segments[seg].position, skeleton.segments[seg].orientation);
    }
    for (int b = 0; b < MAX_BODIES; b++) {
        const Body &body = bodies[b];
        s.bodyInUse[b] = body.inUse ? 1 : 0;
        s.bodyKind[b] = body.kind;
        if (body.inUse)
            pose_from(s.bodies[b], body.position, body.orientation);
    }
    // Last, because it compares the flags and positions copied above.
    mark_continuity(s, before);
}

void motion_view_record(MotionView &v, double arrivalMs)
{
    if (v.count > 0) {
        const MotionSnapshot &last = v.snapshots[v.newest];
        // Ticks in the ring must rise strictly, since drawing divides by their differences; that
        // is why a repeated tick is not recorded. Starting afresh clears only count: the averages
        // and render time carry over and adapt to the new arrivals.
        const int64_t ahead = (int64_t)tick_counter - (int64_t)last.tick;
        if (match_number != v.matchNumber || ahead < 0 || ahead > MOTION_TICK_JUMP_MOST)
            v.count = 0;  // a new match, the server's count started again, or a leap
        else if (tick_counter == last.tick)
            return;
    }
    const MotionSnapshot *before = v.count > 0 ? &v.snapshots[v.newest] : nullptr;
    // The new slot differs from the newest one, so `before` stays intact while s is filled, even
    // when the ring is full and the oldest entry is overwritten.
    const int slot = v.count > 0 ? (v.newest + 1) % MOTION_SNAPSHOTS : 0;
    MotionSnapshot &s = v.snapshots[slot];
    motion_snapshot_capture(s, before, arrivalMs);
    v.matchNumber = match_number;
    v.newest = slot;
    if (v.count < MOTION_SNAPSHOTS)
        v.count += 1;
    update_clock_estimates(v, s, before);
}

void motion_view_note_snapshot()
{
    if (motion_view_target != nullptr)
        motion_view_record(*motion_view_target, motion_view_arrival_ms);
}

// ---- drawing -----------------------------------------------------------------------

static void drawn_from_pose(DrawnPose &out, const MotionPose &p)
{
    out.position = p.position;
    frame_from_quat(out.orientation, p.rotation);
}

static void drawn_between(DrawnPose &out, const MotionPose &a, const MotionPose &b, float t)
{
    vec3_sub(out.position, b.position, a.position);
    vec3_add_scaled(out.position, a.position, out.position, t);
    frame_from_quat(out.orientation, quat_nlerp(a.rotation, b.rotation, t));
}

// Past the newest snapshot: on with the last pair's velocity for `ticks`.
static void drawn_ahead(DrawnPose &out, const MotionPose &before, const MotionPose &newest, float pair_ticks,
                        float ticks)
{
    // The orientation stays as the newest snapshot has it; only the position is carried on. A move
    // of 0.2 metres over a pair 2 ticks apart, drawn 3 ticks ahead, adds 0.3 metres.
    drawn_from_pose(out, newest);
    if (pair_ticks <= 0.0f)
        return;
    Vec3 d;
    vec3_sub(d, newest.position, before.position);
    vec3_add_scaled(out.position, newest.position, d, ticks / pair_ticks);
}

static void advance_render_time(MotionView &v, double frameMs)
{
    const double target = frameMs - v.offsetMs - (double)v.delayMs;
    if (!v.rendering || std::fabs(target - v.renderMs) > MOTION_RESYNC_MS) {
        v.renderMs = target;
        v.rendering = 1;
    } else {
        double step = frameMs - v.lastFrameMs;
        // If the frame clock runs backwards the step is 0, which also makes the steering limit 0,
        // so the render time holds instead of going back.
        if (step < 0.0)
            step = 0.0;
        const double error = target - (v.renderMs + step);
        // With a 16 ms step and an error of 40 ms, the steer is 40 * 16 / 200 = 3.2 and the render
        // time advances 19.2 ms. An error of 100 ms would ask for 8 but is capped at 4, so it
        // advances 20 ms.
        double steer = error * (step < MOTION_STEER_TIME_MS ? step / MOTION_STEER_TIME_MS : 1.0);
        const double most = step * MOTION_STEER_SHARE;
        if (steer > most)
            steer = most;
        if (steer < -most)
            steer = -most;
        v.renderMs += step + steer;
    }
    v.lastFrameMs = frameMs;
}

double motion_view_render_tick(const MotionView &v) { return v.renderMs / MOTION_TICK_MS; }

static void clear_drawn(DrawnWorld &out)
{
    // draw_held fills only the first NET_SKELETON_COUNT skeletons, so the flags beyond them must
    // be cleared here or they would keep what the caller's buffer held.
    for (int k = 0; k < MAX_SKELETONS; k++)
        out.skeletonInUse[k] = 0;
    for (int b = 0; b < MAX_BODIES; b++)
        out.bodyInUse[b] = 0;
}

// Objects as snapshot `s` has them, held.
static void draw_held(const MotionSnapshot &s, DrawnWorld &out)
{
    for (int k = 0; k < NET_SKELETON_COUNT; k++) {
        out.skeletonInUse[k] = s.skeletonInUse[k];
        out.skeletonTeam[k] = s.skeletonTeam[k];
        out.skeletonSlot[k] = s.skeletonSlot[k];
        if (s.skeletonInUse[k])
            for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++)
                drawn_from_pose(out.segments[k][seg], s.segments[k][seg]);
    }
    for (int b = 0; b < MAX_BODIES; b++) {
        out.bodyInUse[b] = s.bodyInUse[b];
        out.bodyKind[b] = s.bodyKind[b];
        if (s.bodyInUse[b])
            drawn_from_pose(out.bodies[b], s.bodies[b]);
    }
}

// Between a and b (b continues a where it is marked joined), t in [0, 1).
static void draw_between(const MotionSnapshot &a, const MotionSnapshot &b, float t, DrawnWorld &out)
{
    // The earlier snapshot goes in first as the fallback; the loops then overwrite only joined
    // objects. One that appears in b therefore stays undrawn, and one that jumped stays at a,
    // until the render time reaches b's tick.
    draw_held(a, out);
    for (int k = 0; k < NET_SKELETON_COUNT; k++)
        if (b.skeletonJoined[k])
            for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++)
                drawn_between(out.segments[k][seg], a.segments[k][seg], b.segments[k][seg], t);
    for (int i = 0; i < MAX_BODIES; i++)
        if (b.bodyJoined[i])
            drawn_between(out.bodies[i], a.bodies[i], b.bodies[i], t);
}

static void draw_ahead(const MotionSnapshot &before, const MotionSnapshot &n, float ticks, DrawnWorld &out)
{
    // Objects that jumped into the newest snapshot stay where it has them, because their last
    // displacement is no velocity to continue.
    draw_held(n, out);
    const float pair_ticks = (float)(n.tick - before.tick);
    for (int k = 0; k < NET_SKELETON_COUNT; k++)
        if (n.skeletonJoined[k])
            for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++)
                drawn_ahead(out.segments[k][seg], before.segments[k][seg], n.segments[k][seg], pair_ticks, ticks);
    for (int i = 0; i < MAX_BODIES; i++)
        if (n.bodyJoined[i])
            drawn_ahead(out.bodies[i], before.bodies[i], n.bodies[i], pair_ticks, ticks);
}

void motion_snapshot_draw(const MotionSnapshot &a, const MotionSnapshot *b, float t, DrawnWorld &out)
{
    clear_drawn(out);
    if (b != nullptr)
        draw_between(a, *b, t, out);
    else
        draw_held(a, out);
}

void motion_view_draw(MotionView &v, double frameMs, DrawnWorld &out)
{
    if (v.count == 0) {
        drawn_world_from_tables(out);
        return;
    }
    advance_render_time(v, frameMs);
    clear_drawn(out);
    const double render_tick = motion_view_render_tick(v);
    const MotionSnapshot &newest = v.snapshots[v.newest];
    if (render_tick >= (double)newest.tick) {
        // A single snapshot has no pair to take a velocity from, so it is held.
        if (v.count < 2) {
            draw_held(newest, out);
            return;
        }
        double ahead = render_tick - (double)newest.tick;
        // A delay of 150 ms allows 15 ticks ahead, and one of 40 ms still allows 10. Beyond that
        // the clamped value keeps the drawn positions still.
        const double most = std::fmax(MOTION_EXTRAPOLATE_MS, v.delayMs) / MOTION_TICK_MS;
        if (ahead > most)
            ahead = most;
        draw_ahead(snapshot_from_oldest(v, v.count - 2), newest, (float)ahead, out);
        return;
    }
    const MotionSnapshot &oldest = snapshot_from_oldest(v, 0);
    if (render_tick < (double)oldest.tick) {
        draw_held(oldest, out);
        return;
    }
    // The first b later than the render tick closes the right pair, since the checks above
    // guarantee that the oldest tick is not past it. Ticks 100 and 104 with render tick 101 give t
    // = 0.25.
    for (int i = 0; i + 1 < v.count; i++) {
        const MotionSnapshot &a = snapshot_from_oldest(v, i), &b = snapshot_from_oldest(v, i + 1);
        if (render_tick < (double)b.tick) {
            const float t = (float)((render_tick - (double)a.tick) / (double)(b.tick - a.tick));
            draw_between(a, b, t, out);
            return;
        }
    }
    draw_held(newest, out);
}

void drawn_world_from_tables(DrawnWorld &out)
{
    // Covers all MAX_SKELETONS entries, not just those that travel in snapshots, so no prior
    // clearing is needed.
    for (int k = 0; k < MAX_SKELETONS; k++) {
        const Skeleton &s = skeletons[k];
        out.skeletonInUse[k] = s.inUse ? 1 : 0;
        out.skeletonTeam[k] = s.team;
        out.skeletonSlot[k] = s.slot;
        if (!s.inUse)
            continue;
        for (int seg = 0; seg < SEGMENTS_PER_SKELETON; seg++) {
            out.segments[k][seg].position = s.segments[seg].position;
            out.segments[k][seg].orientation = s.segments[seg].orientation;
        }
    }
    for (int b = 0; b < MAX_BODIES; b++) {
        const Body &body = bodies[b];
        out.bodyInUse[b] = body.inUse ? 1 : 0;
        out.bodyKind[b] = body.kind;
        if (!body.inUse)
            continue;
        out.bodies[b].position = body.position;
        out.bodies[b].orientation = body.orientation;
    }
}
