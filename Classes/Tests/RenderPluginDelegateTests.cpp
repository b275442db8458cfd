// Render plug-in delegates: the array delegate sends each member only the
// messages it implements, in array order; the base remembers the surface and
// joins the life-cycle notifications it implements.
#include "Classes/DisplayManager.h"
#include "Classes/RenderPluginDelegate.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Heard;

// Implements only what its flags say; records what reaches it.
class Member : public RenderPluginDelegate
{
public:
    Member(std::string name, bool before, bool resolved, bool active)
        : m_Name(std::move(name)), m_Before(before), m_Resolved(resolved), m_Active(active)
    {
    }
    bool respondsToMainDisplayInited() const override { return false; }
    bool respondsToBeforeMainDisplaySurfaceRecreate() const override { return m_Before; }
    bool respondsToFrameResolved() const override { return m_Resolved; }
    bool respondsToDidBecomeActive() const override { return m_Active; }
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        g_Heard.push_back(m_Name + ".before " + std::to_string(params->msaaSampleCount));
        params->msaaSampleCount *= 2;
    }
    void onFrameResolved() override { g_Heard.push_back(m_Name + ".resolved"); }
    void didBecomeActive(const NSNotification&) override { g_Heard.push_back(m_Name + ".active"); }

private:
    std::string m_Name;
    bool m_Before, m_Resolved, m_Active;
};

TEST(RenderPluginDelegateTests, MembersHearOnlyWhatTheyImplementInArrayOrder)
{
    g_Heard.clear();
    Member a("a", true, false, false), b("b", false, true, false), c("c", true, true, false);
    RenderPluginArrayDelegate array;
    array.setDelegateArray({&a, nullptr, &b, &c});
    RenderingSurfaceParams params;
    params.msaaSampleCount = 1;
    array.onBeforeMainDisplaySurfaceRecreate(&params);
    array.onFrameResolved();
    array.onAfterMainDisplaySurfaceRecreate(); // nobody implements it
    // Each member that changes the parameters changes them for the next and for the rebuild.
    const std::vector<std::string> expected = {"a.before 1", "c.before 2", "b.resolved", "c.resolved"};
    EXPECT_EQ(g_Heard, expected);
    EXPECT_EQ(params.msaaSampleCount, 4);
}

TEST(RenderPluginDelegateTests, MainDisplayInitedRemembersTheSurfaceAndJoinsTheLifeCycle)
{
    g_Heard.clear();
    // Life-cycle listeners live for the process.
    static Member* s_Listening = new Member("m", false, false, true);
    static Member* s_Deaf = new Member("d", false, false, false);
    static RenderPluginArrayDelegate* s_Array = new RenderPluginArrayDelegate();
    s_Array->setDelegateArray({s_Deaf, s_Listening});
    OrreryDisplaySurfaceBase* surface = reinterpret_cast<OrreryDisplaySurfaceBase*>(&g_Heard);
    ASSERT_TRUE(s_Array->respondsToMainDisplayInited());
    s_Array->mainDisplayInited(surface);
    EXPECT_EQ(s_Array->mainDisplaySurface(), surface);
    EXPECT_TRUE(g_Heard.empty()); // the members do not implement the message
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    const std::vector<std::string> expected = {"m.active"};
    EXPECT_EQ(g_Heard, expected);
}

} // namespace
