#pragma once
// The shell's answers about the device and the installed application, computed
// once and cached for the process (an unknown generation is asked again).
//
//   int workers = OrreryDeviceCPUCount() - 1;
//   if (const char* model = OrreryDeviceModel()) ...     // "iPhone10,3"
//
//   OrreryShellCallbacks shell = {};
//   OrreryFillDeviceCallbacks(&shell);                   // the engine asks these
//   OrreryInstallShellCallbacks(&shell);
//
// Main thread only.
struct OrreryShellCallbacks;

// Cached texts, null when unknown.
const char* OrreryDeviceName();
const char* OrrerySystemName();
const char* OrrerySystemVersion();
const char* OrreryDeviceModel();
const char* OrrerySystemLanguage();
const char* OrreryVendorIdentifier();
const char* OrreryDeviceUniqueIdentifier();
const char* OrreryAdvertisingIdentifier();
bool OrreryAdvertisingTrackingEnabled();
int OrreryDeviceCPUCount();
int OrreryDeviceGeneration();
float OrreryDeviceDPI();
bool OrreryDeviceIsStylusTouchSupported();
bool OrreryDeviceIsWideColorSupported();

// Fills the device and idle-timer entries of the engine's callback table;
// the other entries are left as they are.
void OrreryFillDeviceCallbacks(OrreryShellCallbacks* callbacks);

namespace device_settings
{
// The generation of a hardware model ("iPhone10,3" is 39); 0 when unknown.
int GenerationOfModel(const char* model);
// The screen density of a generation; 0 for one that is not known.
float DPIOfGeneration(int generation);
// Forgets every cached answer, so the next queries ask the sources again.
// Tests only.
void ResetForTesting();
} // namespace device_settings
