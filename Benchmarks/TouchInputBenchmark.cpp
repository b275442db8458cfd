// One frame of touch input with 10 fingers moving: the UIKit move events into
// the live table and the per-frame publication, against copying the same ten
// records (the least any publication must do).
#include "Platform/UIKit/UITouch.h"
#include "Platform/UIKit/UIView.h"
#include "PlatformDependent/iPhonePlayer/PlatformEvents.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
constexpr int kFingers = 10;

void BM_TouchFrameTenFingers(benchmark::State& state)
{
    g_ViewInfo.screenWidth = 750;
    g_ViewInfo.screenHeight = 1334;
    // 375 x 667 points on a screen of 750 x 1334 pixels, so one point covers two pixels each way.
    UIView view(CGRect{{0, 0}, {375, 667}});
    UIEvent event;
    UITouchSet fingers;
    for (int i = 0; i < kFingers; ++i)
    {
        fingers.push_back(std::make_shared<UITouch>(&view, CGPoint{CGFloat(10 * i), 100}, 1.0));
        event.addTouch(fingers.back());
    }
    InputInit();
    // Delivers and publishes the ten new touches once before timing, so the loop measures moves
    // only.
    iphone::OnProcessTouchEvents(fingers, event.allTouches());
    InputProcess();
    double t = 1.0;
    for (auto _ : state)
    {
        t += 1.0 / 60.0;
        for (const auto& f : fingers)
            f->moveTo(CGPoint{f->locationInView(nullptr).x, CGFloat(100 + t)}, t);
        iphone::OnProcessTouchEvents(fingers, event.allTouches());
        InputProcess();
        Touch first;
        GetTouch(0, first);
        benchmark::DoNotOptimize(first);
    }
    // Resets the input state so that the ten fingers do not stay behind after the benchmark.
    InputInit();
}
BENCHMARK(BM_TouchFrameTenFingers);

void BM_BaselineCopyTenTouchRecords(benchmark::State& state)
{
    Touch live[kFingers], published[kFingers];
    float t = 1.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        // Changes every record before the copy, and DoNotOptimize makes the compiler treat the
        // array as used, so the memcpy cannot be dropped.
        for (int i = 0; i < kFingers; ++i)
            live[i].position.y = t;
        benchmark::DoNotOptimize(live);
        std::memcpy(published, live, sizeof(live));
        benchmark::DoNotOptimize(published);
    }
}
BENCHMARK(BM_BaselineCopyTenTouchRecords);
} // namespace

BENCHMARK_MAIN();
