#pragma once
// A stand-in for the scripts of the rod link's receiver in tests, fuzzing and
// benchmarks: every script has every method, and values are not made.
//
//   static TakingSendMessageScripting s_Scripting;
//   SetSendMessageScripting(&s_Scripting);
//   CreateGameObject("GSensorPlugin#", "Transform", nullptr);
//
// Derive and override NewString and SendScriptingMessage to look at the messages.
#include "PlatformDependent/iPhonePlayer/SendMessageQueue.h"

class TakingSendMessageScripting : public ISendMessageScripting
{
public:
    ScriptingObjectPtr NewBoxedInt32(int32_t) override { return nullptr; }
    ScriptingObjectPtr NewBoxedSingle(float) override { return nullptr; }
    ScriptingObjectPtr NewString(const char*, uint32_t) override { return nullptr; }
    ScriptingObjectPtr NewObjectArray(int32_t) override { return nullptr; }
    void SetArrayElement(ScriptingObjectPtr, int32_t, ScriptingObjectPtr) override {}
    bool SendScriptingMessage(GameObject&, const char*, ScriptingObjectPtr) override { return true; }
};
