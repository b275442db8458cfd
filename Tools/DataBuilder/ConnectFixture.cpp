/*
 * Switches the connect settings on in test mode with the options' two endpoints, and leaves them
 * untouched when either endpoint is empty.
 */
#include "Tools/DataBuilder/ConnectFixture.h"

#include "Runtime/OrreryConnect/OrreryConnectSettings.h"
#include "Tools/DataBuilder/DataBuilder.h"

void ApplyConnectFixture(OrreryConnectSettings& settings, const DataBuilderOptions& options)
{
    if (options.connectTestConfigUrl.empty() || options.connectTestEventUrl.empty())
        return;
    settings.m_Enabled = true;
    settings.m_TestMode = true;
    settings.m_TestConfigUrl = options.connectTestConfigUrl;
    settings.m_TestEventUrl = options.connectTestEventUrl;
}
