#pragma once
// The event dispatcher's settings, filled by the analytics client from the
// server configuration before it starts the dispatcher.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

namespace OrreryEngine
{
namespace CloudWebService
{
struct CloudServiceConfig
{
    int32_t defaultDispatchFormat = 1;
    uint32_t eventsPerBlock = 1;
    uint32_t sessionExpirySeconds = 2592000;
    uint32_t maxContinuousRequests = 20;
    uint32_t continuousPauseSeconds = 60;
    core::string headerKey{"header"};
    core::string commonKey{"common"};
    core::string eventsKey{"events"};
    core::string eventsUrl;
    core::string newEventsUrl;
    dynamic_array<int32_t> retryDelays{kMemCloudService};
};
} // namespace CloudWebService
} // namespace OrreryEngine
