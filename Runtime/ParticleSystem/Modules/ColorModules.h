#pragma once
// Colour over lifetime and colour by speed: each tints the render colours of
// the particles with its gradient at the particle's age or speed; neither writes
// the store. They run when particles are prepared for drawing.
//
//   modules.color.SetEnabled(true);
//   modules.color.gradient.Reset(kGradientStateGradient);          // then set its keys
//   ColorModule::Update(modules.color, store, colors);              // colors *= gradient(age)
//
// Update and UpdateSingle only read the module: any thread, after the system's
// update job. Settings change on the main thread after SyncJobs.
#include "Runtime/Math/Vector2.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModule.h"

class ParticleSystemParticles;
struct ParticleSystemParticle;
struct ColorRGBA32;

class ColorModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "ColorModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ColorModule(MemLabelId label);
    void Reset();
    // colors[0, count) of the store's particles multiplied by the gradient at their age.
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors) const;
    void UpdateSingle(const ParticleSystemParticle& particle, ColorRGBA32& colour) const;

    MinMaxGradient gradient;
};

class ColorBySpeedModule : public ParticleSystemModule
{
public:
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    explicit ColorBySpeedModule(MemLabelId label);
    void Reset();
    void ClampRange();
    void Update(const ParticleSystemParticles& particles, ColorRGBA32* colors) const;
    void UpdateSingle(const ParticleSystemParticle& particle, ColorRGBA32& colour) const;

    MinMaxGradient gradient;
    Vector2f range; // the speeds at which the gradient starts and ends
};

// The animatable properties past index 0 ("...gradient.minColor.r" and on); index 0 is the enabled flag.
namespace ColorModulePropertyBindings
{
int GetPropertyCount(bool bySpeed);
const char* GetPropertyName(bool bySpeed, int index);
float GetFloatValue(const MinMaxGradient& gradient, const Vector2f* range, int index);
void SetFloatValue(MinMaxGradient& gradient, Vector2f* range, int index, float value);
} // namespace ColorModulePropertyBindings

// The 8-bit colour of a gradient table at t (blend or fixed keys).
ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& table, GradientMode keys, float t);
