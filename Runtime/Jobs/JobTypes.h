#pragma once
// The small value types of the job system, for headers that only pass jobs
// and fences around:
//
//   static void Cull(void* userData) { ... }
//   static void Skin(void* userData, unsigned index) { ... }
//
//   JobFence fence;                         // empty: nothing to wait for
//   ScheduleJobInternal(fence, Cull, &state);
//   ...
//   CompleteFenceInternal(fence);           // waits, then empties it
#include <cstdint>

struct JobGroup;

typedef void JobFunc(void* userData);
typedef void JobForEachFunc(void* userData, unsigned index);

// A scheduled job group at one use of its recycled node: the version tells a
// later use of the same node apart, so an old ID reads as finished.
struct JobGroupID
{
    JobGroup* group = nullptr;
    uint32_t version = 0;
};

// What callers hold for scheduled work; an empty fence has no group.
typedef JobGroupID JobFence;

enum JobPriority : int32_t
{
    kNormalJobPriority = 0, // the group waits in the FIFO
    kHighJobPriority = 1    // the group's jobs go straight to the ready stack
};

// One entry of ScheduleDifferentJobsConcurrent.
struct JobFunctionAndData
{
    JobFunc* function;
    void* userData;
};
