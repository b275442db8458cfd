#pragma once
// The engine side of the shell's render surfaces beside the C entry points of
// OrreryInterface.h (which hold the functions themselves):
//
//   bool ok = PlatformIsColorGamutSupported(kColorGamutDisplayP3);
//   int samples = ClampMSAASampleCount(8);           // 4
//
// On the thread that owns the device.
enum ColorGamut : int
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3
};

// sRGB always; Display P3 only with a wide-colour screen and output.
bool PlatformIsColorGamutSupported(ColorGamut gamut);
// A sample count limited to 0..4.
int ClampMSAASampleCount(int samples);
