#pragma once
// Facts about the device.
//
//   int workers = systeminfo::GetProcessorCount() - 1;
//
// Tests make the count deterministic with an override:
//
//   systeminfo::SetProcessorCountOverride(1);   // every later query returns 1
//   systeminfo::SetProcessorCountOverride(0);   // back to the real count

namespace systeminfo
{
// The number of processors online, at least 1.
int GetProcessorCount();
// A count above 0 replaces the real one; 0 or less removes the override.
void SetProcessorCountOverride(int count);
} // namespace systeminfo
