/*
 * Reads flat curve values through a table of slots into transforms and human poses, and works out
 * how far a clip moves its root between two samples. The same slot readers serve current values
 * and the stored start and stop values, since the caller supplies the lookup. EvaluateRootMotion
 * picks a reference transform, from motion curves or from the root, and splits the body into that
 * reference and a pose relative to it. EvaluateHumanPose takes the resulting root from the motion
 * output, so it must run after EvaluateRootMotion for the same input.
 */
#include "Runtime/marionet/animation/ClipMuscle.h"

#include <cmath>

namespace marionet
{
namespace animation
{
namespace
{
using math::float3;
using math::float4;
using math::trsX;

// First slot of each group. A transform takes seven slots, three for translation and four for
// rotation, hence 0, 7, 14 and 21. The readers count on from these starts, so they must agree with
// how the index table is filled.
constexpr int32_t kMotionSlot = 0;
constexpr int32_t kRootSlot = 7;
constexpr int32_t kLeftFootSlot = 14;
constexpr int32_t kRightFootSlot = 21;
constexpr int32_t kMuscleSlot = 42;
constexpr int32_t kLeftHandSlot = 97;
constexpr int32_t kRightHandSlot = 117;
constexpr int32_t kTDoFSlot = 137;

inline trsX Rigid(const float3& t, const float4& q)
{
    return trsX(t, q, float3(1, 1, 1));
}
inline trsX Compose(const trsX& a, const trsX& b)
{
    return math::mul(a, b);
}
inline trsX Inverse(const trsX& x)
{
    return math::inverse(x);
}
// Fades a transform from identity at 0 to x at 1. Scaling x, y and z against a fixed w scales the
// tangent of the half angle, not the angle: half of a 90 degree turn comes out near 53 degrees.
inline trsX WeightX(const trsX& x, float w)
{
    return Rigid(x.t * w, math::normalizeQuat(float4(w * x.q.x(), w * x.q.y(), w * x.q.z(), x.q.w())));
}
// Reflects across the plane x = 0: translation flips in x, while the rotation keeps its x part and
// flips y and z.
inline trsX MirrorX(const trsX& x)
{
    return trsX(float3(-x.t.x(), x.t.y(), x.t.z()), float4(x.q.x(), -x.q.y(), -x.q.z(), x.q.w()), x.s);
}
inline trsX MirrorFoot(const trsX& x)
{
    trsX mirrored = MirrorX(x);
    // The extra factor is a half turn about Y, applied in the foot's own frame.
    mirrored.q = math::normalizeQuat(math::quatMul(mirrored.q, float4(0, 1, 0, 0)));
    return mirrored;
}

inline float3 TangentForm(const float4& q)
{
    // The quotient is the axis times the tangent of half the angle, so 90 degrees about Y gives
    // about 1 in y. A tiny w is replaced to avoid dividing by zero at a half turn.
    const float w = std::fabs(q.w()) < 1e-6f ? 1e-6f : q.w();
    return float3(q.x() / w, q.y() / w, q.z() / w);
}

// Keeps the turn about Y and drops the tilt. u is where q sends the up axis, and a is the
// unnormalised shortest rotation taking u back to up, so a * q leaves a turn about Y. If q turns
// up straight down, a vanishes and identity is returned.
float4 Heading(const float4& q)
{
    const float3 u = math::quatMulVec(q, float3(0, 1, 0));
    const float4 a(-u.z(), 0.0f, u.x(), u.y() + math::length(u));
    const float4 p = math::quatMul(a, q);
    const float4 kept(0.0f, p.y(), 0.0f, p.w());
    return math::dot(kept, kept) > 1e-30f ? math::normalize(kept) : math::quatIdentity();
}

// Normalised time of x, with the loop count, as the clip's settings and the input's current time say.
void NormalizedTime(float x, float cycleOffset, bool loop, float speed, bool negativeTime, float& t, float& n)
{
    float integral;
    const float fraction = std::modf(x + cycleOffset, &integral);
    // Looping splits 2.25 into t = 0.25 and n = 2. Without looping x is clamped to [0, 1], the
    // cycle offset has no effect and n stays 0.
    t = loop ? fraction : (x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x));
    n = loop ? integral : 0.0f;
    // The split truncates toward zero, so -1.25 gives -0.25 and -1; adding 1 turns the fraction
    // into 0.75.
    if (loop && negativeTime)
        t += 1.0f;
    // Negative speed runs the clip from its end. The sign bit also catches -0.
    if (std::signbit(speed))
        t = 1.0f - t;
}

template <class ValueOf> trsX ReadX(const ClipMuscleConstant& constant, int32_t first, ValueOf valueOf)
{
    float c[7];
    for (int32_t k = 0; k < 7; ++k)
    {
        const int32_t index = constant.m_IndexArray[first + k];
        // A slot without a curve reads 0, except the rotation's w, which reads 1, so a wholly
        // unmapped group is the identity.
        c[k] = index >= 0 ? valueOf(index) : (k == 6 ? 1.0f : 0.0f);
    }
    // A slot group of four zero rotation values reads as the identity.
    return Rigid(float3(c[0], c[1], c[2]), math::normalizeQuat(float4(c[3], c[4], c[5], c[6])));
}

template <class ValueOf> void ReadHumanPose(const ClipMuscleConstant& constant, human::HumanPose& pose, ValueOf valueOf)
{
    auto slot = [&](int32_t s)
    {
        const int32_t index = constant.m_IndexArray[s];
        return index >= 0 ? valueOf(index) : 0.0f;
    };
    pose.m_RootX = ReadX(constant, kRootSlot, valueOf);
    for (int32_t g = 0; g < human::kLastGoal; ++g)
    {
        // Goal groups lie seven slots apart: goal 0 starts at 14 and goal 1 at 21, which is the
        // right foot's start.
        const trsX x = ReadX(constant, kLeftFootSlot + 7 * g, valueOf);
        pose.m_GoalArray[g].m_X.t = x.t;
        pose.m_GoalArray[g].m_X.q = x.q;
    }
    for (int32_t i = 0; i < human::kLastMuscle; ++i)
        pose.m_DoFArray[i] = slot(kMuscleSlot + i);
    for (int32_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = slot(kLeftHandSlot + i);
        pose.m_RightHandPose.m_DoFArray[i] = slot(kRightHandSlot + i);
    }
    // Three slots per entry, so entry 1 reads slots 140, 141 and 142.
    for (int32_t i = 0; i < human::kLastTDoF; ++i)
        pose.m_TDoFArray[i] = float3(slot(kTDoFSlot + 3 * i), slot(kTDoFSlot + 3 * i + 1), slot(kTDoFSlot + 3 * i + 2));
}

// Both ends of the slot range are included; -1 marks a slot with no curve.
bool AnyCurve(const ClipMuscleConstant& constant, int32_t first, int32_t last)
{
    for (int32_t s = first; s <= last; ++s)
        if (constant.m_IndexArray[s] != -1)
            return true;
    return false;
}

inline float MinY(float a, float b, float c)
{
    return std::fmin(a, std::fmin(b, c));
}
} // namespace

float ComputeClipTime(float normalizedTimeIn, float startTime, float stopTime, float cycleOffset, bool loop,
                      float speed, float& normalizedTimeOut, float& loopCount, bool negativeTime)
{
    NormalizedTime(normalizedTimeIn, cycleOffset, loop, speed, negativeTime, normalizedTimeOut, loopCount);
    // For a clip from 1 to 3, a looping input of 2.25 gives 1 + 2 * 0.25 = 1.5 with a loop count
    // of 2.
    return startTime + (stopTime - startTime) * normalizedTimeOut;
}

trsX GetClipX(const ClipMuscleConstant& constant, const float* values, int32_t firstSlot)
{
    // The index goes straight into values, so values must cover the curve count that
    // IsClipMuscleConstantValid checks against.
    return ReadX(constant, firstSlot, [values](int32_t index) { return values[index]; });
}

trsX GetClipStartX(const ClipMuscleConstant& constant, int32_t firstSlot)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadX(constant, firstSlot, [deltas](int32_t index) { return deltas[index].m_Start; });
}

trsX GetClipStopX(const ClipMuscleConstant& constant, int32_t firstSlot)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    return ReadX(constant, firstSlot, [deltas](int32_t index) { return deltas[index].m_Stop; });
}

// Applies x count times starting from the default transform, in time proportional to count. A step
// of 1 along z with a 90 degree turn about Y, taken twice, ends at (1, 0, 1) turned by 180
// degrees.
trsX xformPrePow(const trsX& x, int32_t count)
{
    trsX result;
    for (int32_t i = 0; i < count; ++i)
    {
        result.t = result.t + math::quatMulVec(result.q, x.t);
        result.q = math::quatMul(result.q, x.q);
    }
    return result;
}

trsX GetCycleX(const trsX& x, const trsX& start, const trsX& stop, int32_t cycles, float speed)
{
    if (cycles == 0)
        return x;
    // The ends swap when just one of the cycle count and the speed is negative. With start at z =
    // 0, stop at z = 2 and positive speed, 3 cycles take z = 0.5 to 6.5, while -1 cycle takes it
    // to -1.5.
    const bool exchange = (cycles < 0) != (speed < 0.0f);
    const trsX& from = exchange ? stop : start;
    const trsX& to = exchange ? start : stop;
    const trsX cycle = Compose(to, Inverse(from));
    return Compose(xformPrePow(cycle, cycles < 0 ? -cycles : cycles), x);
}

void LoopX(trsX& x, const float3& offsetT, const float4& offsetQ, const trsX& reference, bool loopRotation,
           bool loopHeight, bool loopHorizontal)
{
    x.t = x.t + offsetT;
    x.q = math::normalizeQuat(math::quatMul(offsetQ, x.q));
    const trsX ref = reference; // read after the offsets: x may be its own reference
    // Each flag replaces a part of x with the reference's. The part then no longer varies over the
    // clip, so its movement stays in the body pose instead of the root motion.
    if (loopRotation)
        x.q = ref.q;
    if (loopHeight)
        x.t = float3(x.t.x(), ref.t.y(), x.t.z());
    if (loopHorizontal)
        x.t = float3(ref.t.x(), x.t.y(), ref.t.z());
}

float4 OrientationOffsetY(float degrees)
{
    const float pi = 3.14159265358979f;
    const float a = degrees * 0.017453292f;
    // Wraps the angle into half a turn either way: 270 degrees becomes -90.
    float wrapped = std::fmod(std::fabs(a) + pi, 2.0f * pi) - pi;
    if (a < 0.0f)
        wrapped = -wrapped;
    float h = 0.5f * wrapped;
    // Stops just short of a quarter turn, where the tangent grows without bound.
    h = h < -1.5707954f ? -1.5707954f : (h > 1.5707954f ? 1.5707954f : h);
    return math::normalizeQuat(float4(0.0f, std::tan(h), 0.0f, 1.0f));
}

bool HasMotionCurves(const ClipMuscleConstant& constant)
{
    return AnyCurve(constant, 0, 6);
}
bool HasRootCurves(const ClipMuscleConstant& constant)
{
    return AnyCurve(constant, 7, 13);
}
bool HasHumanCurves(const ClipMuscleConstant& constant)
{
    // Starts after the root slots, so a clip with root curves alone does not count as human.
    return AnyCurve(constant, 14, kMuscleClipSlotCount - 1);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    return constant.m_Clip.IsNull() ? 0 : GetClipCurveCount(*constant.m_Clip);
}

bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant)
{
    if (!constant.m_Clip.IsNull() && !IsClipValid(*constant.m_Clip))
        return false;
    // Signed and 64 bits wide, so that -1 compares as below the count. A constant without a clip
    // has count 0 and passes only if every slot is -1.
    const int64_t curveCount = GetClipCurveCount(constant);
    for (int32_t index : constant.m_IndexArray)
        if (index < -1 || index >= curveCount)
            return false;
    return true;
}

// Expects previousValues sampled at the previous time and values at the current one. It builds
// start, stop, current and previous references, takes the body relative to them, and derives the
// delta, velocity and foot motion from the pair.
void EvaluateRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
                        const float* values, MotionOutput& output, bool isHuman)
{
    const bool motion = HasMotionCurves(constant);
    const bool root = HasRootCurves(constant) || isHuman;
    // Cleared before the early return, so a clip with nothing to move still leaves a defined
    // output.
    MotionOutputClear(&output);
    if (!motion && !root)
        return;

    const float cycleOffset = constant.m_CycleOffset + input.m_CycleOffset;
    const bool loop = constant.m_LoopTime;
    const bool negative = input.m_Time < 0.0f;
    float t, n, tPrevious, nPrevious;
    NormalizedTime(input.m_Time, cycleOffset, loop, input.m_Speed, negative, t, n);
    // Uses the current time's sign for the previous time as well, so both are normalised by the
    // same rule.
    NormalizedTime(input.m_PreviousTime, cycleOffset, loop, input.m_Speed, negative, tPrevious, nPrevious);
    // A mirrored clip played with a mirrored input cancels out.
    const bool mirrored = constant.m_Mirror != input.m_Mirror;

    const trsX body = GetClipX(constant, values, kRootSlot);
    const trsX bodyPrevious = GetClipX(constant, previousValues, kRootSlot);
    trsX left, right, leftPrevious, rightPrevious;
    if (isHuman)
    {
        left = GetClipX(constant, values, kLeftFootSlot);
        right = GetClipX(constant, values, kRightFootSlot);
        leftPrevious = GetClipX(constant, previousValues, kLeftFootSlot);
        rightPrevious = GetClipX(constant, previousValues, kRightFootSlot);
    }

    trsX start, stop, current, previous;
    if (motion)
    {
        start = GetClipStartX(constant, kMotionSlot);
        stop = GetClipStopX(constant, kMotionSlot);
        current = GetClipX(constant, values, kMotionSlot);
        previous = GetClipX(constant, previousValues, kMotionSlot);
    }
    else
    {
        start = GetClipStartX(constant, kRootSlot);
        stop = GetClipStopX(constant, kRootSlot);
        current = body;
        previous = bodyPrevious;
        // With no motion curves the reference comes from the root and keeps only its heading; tilt
        // then remains in the body pose.
        for (trsX* x : {&start, &stop, &current, &previous})
            x->q = Heading(x->q);
        if (isHuman && constant.m_HeightFromFeet)
        {
            const trsX& deltaLeft = constant.m_DeltaPose.m_GoalArray[human::kLeftFootGoal].m_X;
            const trsX& deltaRight = constant.m_DeltaPose.m_GoalArray[human::kRightFootGoal].m_X;
            // Height becomes the lowest of the root and the two feet. Feet are stored relative to
            // the root, so each is composed with it first.
            start.t = float3(start.t.x(),
                             MinY(start.t.y(), Compose(constant.m_StartX, constant.m_LeftFootStartX).t.y(),
                                  Compose(constant.m_StartX, constant.m_RightFootStartX).t.y()),
                             start.t.z());
            // The stop feet are rebuilt from the start feet with the stored foot delta taken off.
            stop.t =
                float3(stop.t.x(),
                       MinY(stop.t.y(),
                            Compose(Compose(constant.m_StopX, constant.m_LeftFootStartX), Inverse(deltaLeft)).t.y(),
                            Compose(Compose(constant.m_StopX, constant.m_RightFootStartX), Inverse(deltaRight)).t.y()),
                       stop.t.z());
            current.t =
                float3(current.t.x(), MinY(current.t.y(), Compose(body, left).t.y(), Compose(body, right).t.y()),
                       current.t.z());
            previous.t = float3(previous.t.x(),
                                MinY(previous.t.y(), Compose(bodyPrevious, leftPrevious).t.y(),
                                     Compose(bodyPrevious, rightPrevious).t.y()),
                                previous.t.z());
        }
        float3 offsetT(0.0f, constant.m_Level, 0.0f);
        float4 offsetQ = OrientationOffsetY(constant.m_OrientationOffsetY);
        // Subtracting the start height puts the start at the level: level 0.1 with a start at 0.9
        // gives an offset of -0.8.
        if (constant.m_KeepOriginalPositionY)
            offsetT = float3(offsetT.x(), constant.m_Level - start.t.y(), offsetT.z());
        if (constant.m_KeepOriginalPositionXZ)
            offsetT = float3(-start.t.x(), offsetT.y(), -start.t.z());
        // The conjugate cancels the start's heading, leaving the start facing along the
        // orientation offset alone.
        if (constant.m_KeepOriginalOrientation)
            offsetQ = math::normalizeQuat(math::quatMul(offsetQ, math::quatConj(start.q)));
        // The start goes first and keeps its own values, because the other three read it as their
        // reference with the offsets already in.
        LoopX(start, offsetT, offsetQ, start, false, false, false);
        for (trsX* x : {&stop, &current, &previous})
            LoopX(*x, offsetT, offsetQ, start, constant.m_LoopBlendOrientation, constant.m_LoopBlendPositionY,
                  constant.m_LoopBlendPositionXZ);
        output.m_PivotFactor = constant.m_LoopBlendPositionXZ ? 0.0f : 1.0f;
    }

    // Body relative to the reference, so that composing current with rootNow gives the body back.
    trsX rootNow = Compose(Inverse(current), body);
    trsX rootBefore = Compose(Inverse(previous), bodyPrevious);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // The correction that takes the body's relative pose at the stop to the one at the start.
        // Weighted by t it does nothing at 0 and closes the whole gap at 1, so the end of a cycle
        // meets its beginning.
        const trsX loopPose =
            Compose(Inverse(Compose(Inverse(stop), constant.m_StopX)), Compose(Inverse(start), constant.m_StartX));
        rootNow = Compose(rootNow, WeightX(loopPose, t));
        rootBefore = Compose(rootBefore, WeightX(loopPose, tPrevious));
        if (isHuman)
        {
            const trsX& deltaLeft = constant.m_DeltaPose.m_GoalArray[human::kLeftFootGoal].m_X;
            const trsX& deltaRight = constant.m_DeltaPose.m_GoalArray[human::kRightFootGoal].m_X;
            // The feet get their own correction with the same weight, before they are composed
            // with the root below.
            left = Compose(left, WeightX(deltaLeft, t));
            right = Compose(right, WeightX(deltaRight, t));
            leftPrevious = Compose(leftPrevious, WeightX(deltaLeft, tPrevious));
            rightPrevious = Compose(rightPrevious, WeightX(deltaRight, tPrevious));
        }
    }
    trsX footLeft, footRight, footLeftBefore, footRightBefore;
    if (isHuman)
    {
        footLeft = Compose(rootNow, left);
        footRight = Compose(rootNow, right);
        footLeftBefore = Compose(rootBefore, leftPrevious);
        footRightBefore = Compose(rootBefore, rightPrevious);
    }

    trsX delta;
    // The difference in loop counts carries current over the wrap. Going from 0.9 to 1.1 on a clip
    // that moves 2 along z, previous is at 1.8 and current at 0.2; one cycle makes it 2.2 and the
    // delta 0.4.
    if (constant.m_LoopTime)
        delta = Compose(Inverse(previous), GetCycleX(current, start, stop, int32_t(n - nPrevious), input.m_Speed));
    else if (input.m_Time != input.m_PreviousTime)
        delta = Compose(Inverse(previous), current);

    float3 tangent = TangentForm(delta.q);
    // A reference taken from the root may still carry small leftovers in the parts held to the
    // start, so these are zeroed and the rotation is cut down to a turn about Y.
    if (!motion)
    {
        if (constant.m_LoopBlendPositionY)
            delta.t = float3(delta.t.x(), 0.0f, delta.t.z());
        if (constant.m_LoopBlendPositionXZ)
            delta.t = float3(0.0f, delta.t.y(), 0.0f);
        tangent = constant.m_LoopBlendOrientation ? float3(0, 0, 0) : float3(0.0f, tangent.y(), 0.0f);
    }
    delta.q = math::normalizeQuat(float4(tangent.x(), tangent.y(), tangent.z(), 1.0f));
    delta.s = float3(1, 1, 1);

    // Done after the delta, which needs current without the whole cycles. Passing speed 0 lets the
    // sign of n alone decide the direction.
    if (constant.m_LoopTime && input.m_IncludeCycles)
        current = GetCycleX(current, start, stop, int32_t(n), 0.0f);

    if (isHuman && mirrored)
    {
        current = MirrorX(current);
        start = MirrorX(start);
        stop = MirrorX(stop);
        rootNow = MirrorX(rootNow);
        delta = MirrorX(delta);
        // Left and right trade places as they mirror, so the left values are saved before being
        // overwritten.
        const trsX leftNow = footLeft, leftBefore = footLeftBefore;
        footLeft = MirrorFoot(footRight);
        footRight = MirrorFoot(leftNow);
        footLeftBefore = MirrorFoot(footRightBefore);
        footRightBefore = MirrorFoot(leftBefore);
    }

    const float speed = std::fabs(input.m_Speed);
    // The normalised step times the clip length, over the speed: 0.1 * 2 / 0.5 = 0.4. A zero speed
    // gives 0, and the divisions by d below are then skipped.
    const float d = speed != 0.0f
                        ? (input.m_Time - input.m_PreviousTime) * (constant.m_StopTime - constant.m_StartTime) / speed
                        : 0.0f;
    output.m_DeltaTime = d;
    output.m_Velocity =
        d != 0.0f ? float4(delta.t.x() / d, delta.t.y() / d, delta.t.z() / d, 0.0f) : float4(0, 0, 0, 0);
    MotionOutputSetDeltaRotation(&output, delta.q);

    output.m_RootX = rootNow;
    if (isHuman)
    {
        output.m_LeftFootGoalX = footLeft;
        output.m_RightFootGoalX = footRight;
    }
    if (input.m_RelativeToStart)
    {
        // Seen from the start, the start itself is the identity, and current and stop are measured
        // from it.
        const trsX inverseStart = Inverse(start);
        output.m_MotionX = Compose(inverseStart, current);
        output.m_MotionStartX = trsX();
        output.m_MotionStopX = Compose(inverseStart, stop);
    }
    else
    {
        output.m_MotionX = current;
        output.m_MotionStartX = start;
        output.m_MotionStopX = stop;
    }

    if (d != 0.0f && isHuman)
    {
        auto footMotion = [&](const trsX& before, const trsX& now, trsX& footDelta, float& speedT, float& speedQ)
        {
            // Foot movement after the reference's own step is counted in. A planted foot has
            // before equal to delta composed with now, which makes this the identity.
            footDelta = Compose(Compose(Inverse(before), delta), now);
            speedT = math::length(footDelta.t) / d;
            const float3 v = TangentForm(footDelta.q);
            // Doubling the arc tangent turns each half-angle tangent back into an angle.
            const float3 angles(2.0f * math::atan(v.x()), 2.0f * math::atan(v.y()), 2.0f * math::atan(v.z()));
            speedQ = math::length(angles) / d;
        };
        footMotion(footLeftBefore, footLeft, output.m_LeftFootDeltaX, output.m_LeftFootSpeedT, output.m_LeftFootSpeedQ);
        footMotion(footRightBefore, footRight, output.m_RightFootDeltaX, output.m_RightFootSpeedT,
                   output.m_RightFootSpeedQ);
    }
}

void GetHumanPose(const ClipMuscleConstant& constant, const float* values, human::HumanPose& pose)
{
    ReadHumanPose(constant, pose, [values](int32_t index) { return values[index]; });
}

void GetHumanPose(const ClipMuscleConstant& constant, const ValueDelta* deltas, human::HumanPose& pose)
{
    // Reads the pose from the stored start values rather than from sampled curves.
    ReadHumanPose(constant, pose, [deltas](int32_t index) { return deltas[index].m_Start; });
}

void EvaluateHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
                       const MotionOutput& output, human::HumanPose& pose)
{
    GetHumanPose(constant, values, pose);
    // Adds the stored delta pose in proportion to the normalised time, using the same t as the
    // root's loop correction.
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        float t, n;
        NormalizedTime(input.m_Time, constant.m_CycleOffset + input.m_CycleOffset, true, input.m_Speed,
                       input.m_Time < 0.0f, t, n);
        human::HumanPose weighted;
        human::HumanPoseWeight(weighted, constant.m_DeltaPose, t);
        human::HumanPoseAdd(pose, pose, weighted);
    }
    // Mirrors before the root is replaced, since EvaluateRootMotion has already mirrored the human
    // root it put in output.
    if (constant.m_Mirror != input.m_Mirror)
        human::HumanPoseMirror(pose, pose);
    pose.m_RootX = output.m_RootX;
    // Goals are read relative to the root, so this must follow the assignment of the final root.
    for (human::HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = Compose(pose.m_RootX, goal.m_X);
}
} // namespace animation
} // namespace marionet
