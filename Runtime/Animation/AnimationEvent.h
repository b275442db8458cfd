#pragma once
// One event of a clip: at `time` the named method of the animated object's
// scripts is called with the event's parameters.
//
//   AnimationEvent event;
//   event.time = 0.5f;
//   event.functionName = "OnReelClick";
//   event.intParameter = 2;
//
// A plain record, read and written with its clip.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/SerializeTraits.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string stringParameter;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(stringParameter, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
