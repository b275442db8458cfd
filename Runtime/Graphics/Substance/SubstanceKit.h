#pragma once
// The procedural-texture kit as the engine calls it: one table of the kit's
// entry points, filled with the stand-in's by default, so that tests can put a
// double in front of any call (other pixel-format codes, failures).
//
//   int error = GetSubstanceKit().handleStart(handle, 0);
//   SubstanceKitFunctions saved = GetSubstanceKit();
//   GetSubstanceKit().linkerHandleLink = &FailingLink;  ...  GetSubstanceKit() = saved;
//
// The table is written only while no procedural work runs (start-up, tests).
#include "Platform/ProceduralTextureKit/ProceduralTextureKit.h"

struct SubstanceKitFunctions
{
    decltype(&substanceLinkerContextInit) linkerContextInit;
    decltype(&substanceLinkerContextSetCallback) linkerContextSetCallback;
    decltype(&substanceLinkerContextRelease) linkerContextRelease;
    decltype(&substanceLinkerHandleInit) linkerHandleInit;
    decltype(&substanceLinkerHandlePushAssemblyMemory) linkerHandlePushAssemblyMemory;
    decltype(&substanceLinkerHandleCreateOutput) linkerHandleCreateOutput;
    decltype(&substanceLinkerConstifyInput) linkerConstifyInput;
    decltype(&substanceLinkerHandleSelectOutputs) linkerHandleSelectOutputs;
    decltype(&substanceLinkerHandleLink) linkerHandleLink;
    decltype(&substanceLinkerHandleRelease) linkerHandleRelease;
    decltype(&substanceContextInit) contextInit;
    decltype(&substanceContextRelease) contextRelease;
    decltype(&substanceHandleInit) handleInit;
    decltype(&substanceHandleGetInputDesc) handleGetInputDesc;
    decltype(&substanceHandlePushSetInput) handlePushSetInput;
    decltype(&substanceHandlePushOutputs) handlePushOutputs;
    decltype(&substanceHandleStart) handleStart;
    decltype(&substanceHandleFlush) handleFlush;
    decltype(&substanceHandleSwitchHard) handleSwitchHard;
    decltype(&substanceHandleRelease) handleRelease;
};

SubstanceKitFunctions& GetSubstanceKit();
// The stand-in's entry points.
SubstanceKitFunctions MakeStandInSubstanceKit();
