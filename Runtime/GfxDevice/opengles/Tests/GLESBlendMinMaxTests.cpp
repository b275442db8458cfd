// Blend equations on Mesa at OpenGL ES 2.0, with and without GL_EXT_blend_minmax:
// min and max are sent only where the driver has them (they add elsewhere, so an
// earlier state's equation does not stay in force), every other equation always.
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverOverrideFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace gles_blend_min_max_tests
{
// Runs four blend states through a live device and checks both what is sent to GL and what GL then
// reports. The device is started and stopped once per case, with the extension hidden or left
// visible. A reverse-subtract state is set first, then the state under test is set while a
// recorder sits in the API table in place of the real entry point. The recorder keeps its call
// list and the real pointer in statics, so two recorders must not overlap.
constexpr uint8_t kOpAdd = 0, kOpSubtract = 1, kOpReverseSubtract = 2, kOpMin = 3, kOpMax = 4;

// Every glBlendEquationSeparate the device sends while it lives (still sent to GL).
class EquationRecorder
{
public:
    explicit EquationRecorder(ApiGLES& api) : m_Api(api), m_Saved(api.glBlendEquationSeparate)
    {
        // GL entry points are plain functions with no object to reach, so the real pointer has to
        // be static for Record to forward to it.
        s_Real = api.glBlendEquationSeparate;
        // The list outlives each recorder, so calls left from the previous case are dropped here.
        Calls().clear();
        api.glBlendEquationSeparate = &Record;
    }
    ~EquationRecorder() { m_Api.glBlendEquationSeparate = m_Saved; }
    EquationRecorder(const EquationRecorder&) = delete;
    EquationRecorder& operator=(const EquationRecorder&) = delete;

    static std::vector<std::pair<GLenum, GLenum>>& Calls()
    {
        static std::vector<std::pair<GLenum, GLenum>> s_Calls;
        return s_Calls;
    }

private:
    static void GL_APIENTRY Record(GLenum rgb, GLenum alpha)
    {
        Calls().emplace_back(rgb, alpha);
        s_Real(rgb, alpha);
    }

    ApiGLES& m_Api;
    decltype(ApiGLES::glBlendEquationSeparate) m_Saved;
    static inline decltype(ApiGLES::glBlendEquationSeparate) s_Real = nullptr;
};

class GLESBlendMinMaxTest : public GLESDriverOverrideFixture
{
};

TEST_F(GLESBlendMinMaxTest, MinAndMaxAreSentOnlyWhereTheDriverHasThem)
{
    struct Case
    {
        const char* name;
        bool hideMinMax;
        uint8_t op, opAlpha;
        GLenum rgb, alpha;
    };
    const Case cases[] = {
        {"min without the extension", true, kOpMin, kOpAdd, GL_FUNC_ADD, GL_FUNC_ADD},
        {"max in alpha only, without the extension", true, kOpAdd, kOpMax, GL_FUNC_ADD, GL_FUNC_ADD},
        {"subtract without the extension", true, kOpSubtract, kOpAdd, GL_FUNC_SUBTRACT, GL_FUNC_ADD},
        {"min with the extension", false, kOpMin, kOpMax, GL_MIN, GL_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Naming the extension hides it from the device, and the empty list leaves the driver as
        // it is.
        Start(kGfxLevelES2, c.hideMinMax ? std::vector<std::string>{"GL_EXT_blend_minmax"} : std::vector<std::string>{},
              {});
        ASSERT_EQ(!c.hideMinMax, GetGraphicsCaps().m_HasBlendMinMax);
        GfxBlendState desc;
        desc.renderTarget[0].srcBlend = desc.renderTarget[0].srcBlendAlpha = kBlendOne;
        desc.renderTarget[0].dstBlend = desc.renderTarget[0].dstBlendAlpha = kBlendOne;
        // An earlier state leaves another equation in force.
        desc.renderTarget[0].blendOp = desc.renderTarget[0].blendOpAlpha = kOpReverseSubtract;
        m_Device->SetBlendState(m_Device->CreateBlendState(desc));
        desc.renderTarget[0].blendOp = c.op;
        desc.renderTarget[0].blendOpAlpha = c.opAlpha;
        // Created before the recorder exists, so that only calls made by setting the state are
        // compared.
        const DeviceBlendState* state = m_Device->CreateBlendState(desc);
        {
            EquationRecorder recorder(m_Device->GetApi());
            m_Device->SetBlendState(state);
            // Comparing the whole list demands exactly one call. Max in alpha without the
            // extension must give the single pair add, add; an empty list would mean reverse
            // subtract stayed in force.
            EXPECT_EQ((std::vector<std::pair<GLenum, GLenum>>{{c.rgb, c.alpha}}), EquationRecorder::Calls());
        }
        // GL's own state is asked too, since a recorded call could still have been rejected by the
        // driver.
        GLint enabled = 0, rgb = 0, alpha = 0;
        m_Device->GetApi().glGetIntegerv(GL_BLEND, &enabled);
        m_Device->GetApi().glGetIntegerv(GL_BLEND_EQUATION_RGB, &rgb);
        m_Device->GetApi().glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &alpha);
        EXPECT_EQ(1, enabled) << "the factors still blend";
        EXPECT_EQ(GLint(c.rgb), rgb);
        EXPECT_EQ(GLint(c.alpha), alpha);
        EXPECT_TRUE(CheckErrorGLES(&m_Device->GetApi(), "blend equations", __FILE__, __LINE__));
        Stop();
    }
}
} // namespace gles_blend_min_max_tests
