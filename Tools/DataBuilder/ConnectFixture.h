#pragma once
// The connect settings of a Data folder whose analytics talk to a test's own
// collector (DataBuilderOptions::connectTestConfigUrl / connectTestEventUrl):
// core statistics on, in the client's test mode, with both endpoints given.
// Without either endpoint the settings stay as shipped, collecting nothing.
//
//   options.connectTestConfigUrl = server.Url("/config").c_str();
//   options.connectTestEventUrl = server.Url("/v1/events").c_str();
class OrreryConnectSettings;
struct DataBuilderOptions;

void ApplyConnectFixture(OrreryConnectSettings& settings, const DataBuilderOptions& options);
