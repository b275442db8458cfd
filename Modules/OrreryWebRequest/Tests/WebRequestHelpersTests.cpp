#include "Modules/OrreryWebRequest/Public/WebRequestHelpers.h"

#include <gtest/gtest.h>

TEST(WebRequestHelpers, Placeholder)
{
    EXPECT_STREQ("No Internet Connection", GetWebErrorString(38));
}
