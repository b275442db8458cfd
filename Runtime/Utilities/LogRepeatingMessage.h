#pragma once
// Logs a message only the first time the same text, flags and object are seen.
//
//   LogRepeatingStringWithFlags(Format("Shader %s is not supported", name), kLogModeWarning, shaderID);
//   ...
//   ClearRepeatingLogMessageState();   // e.g. on a scene load: show everything once more
//
// Any thread may log through it; the set of messages already shown is locked.
// Before start-up initialisation and after shut-down every call logs.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct RepeatingLogMessage
{
    core::string message;
    int32_t flags;
    int32_t instanceID;

    // By instance id, then flags, then text.
    bool operator<(const RepeatingLogMessage& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (flags != other.flags)
            return flags < other.flags;
        return message < other.message;
    }
};

void LogRepeatingStringWithFlags(const core::string& text, int32_t flags, int32_t instanceID = 0);
void ClearRepeatingLogMessageState();
// Messages remembered so far (0 while the set does not exist).
size_t GetRepeatingLogMessageCount();
