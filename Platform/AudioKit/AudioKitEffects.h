#pragma once
// The kit's built-in effects, made by System::createDSPByType: low-pass and
// high-pass (resonant two-pole filters), echo, distortion, chorus and a small
// room reverb. Each is an ordinary unit description whose state lives in the
// unit's plugin data; parameters are listed in AudioKit.h beside the types.
//
//   FMOD_DSP_DESCRIPTION description;
//   if (audiokit_detail::DescribeBuiltinEffect(FMOD_DSP_TYPE_LOWPASS, &description))
//       system->createDSP(&description, &dsp);
//
// The read callbacks run on the mixer thread under the kit's lock, the
// parameter callbacks on the caller's thread under the same lock.
#include "Platform/AudioKit/AudioKit.h"

namespace audiokit_detail
{
// False for a type that is not a built-in effect.
bool DescribeBuiltinEffect(int type, FMOD_DSP_DESCRIPTION* description);
} // namespace audiokit_detail
