#pragma once
// Binds the receiver script's plug-in entry points ("BleShootingPlugin::
// _InitGSensor" ...) to the plug-in's C functions of libOrreryGSensor.h:
//
//   RegisterGSensorPluginCalls();   // at start-up, before scripts run
//
// Main thread; a later registration of the same names replaces these.
void RegisterGSensorPluginCalls();
