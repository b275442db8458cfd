#pragma once
// Grouping of layer changes: nothing is drawn here, so a transaction only
// counts its nesting, which tells whether a change happened inside one.
//
//   CATransaction::begin(); ... CATransaction::commit();
//   if (CATransaction::depth() > 0) ...
//
// Main thread only.
class CATransaction
{
public:
    static void begin();
    // A commit without a begin is ignored.
    static void commit();
    static int depth();
    // Transactions committed since the process started.
    static int commitCount();
};
