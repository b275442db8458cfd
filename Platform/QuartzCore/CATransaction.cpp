/*
 * Keeps one process-wide nesting depth and commit total; each commit that matches a begin lowers
 * the depth and raises the total, inner ones included.
 */
#include "Platform/QuartzCore/CATransaction.h"

namespace catransaction_detail
{
int s_Depth = 0;
int s_Commits = 0;
} // namespace catransaction_detail

void CATransaction::begin()
{
    ++catransaction_detail::s_Depth;
}

void CATransaction::commit()
{
    if (catransaction_detail::s_Depth == 0)
        return;
    --catransaction_detail::s_Depth;
    ++catransaction_detail::s_Commits;
}

int CATransaction::depth()
{
    return catransaction_detail::s_Depth;
}

int CATransaction::commitCount()
{
    return catransaction_detail::s_Commits;
}
