// Compile and link checks of the GL wrapper, with the driver's logs.
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <string>

namespace api_gles_programs
{
// The driver's log of a shader or program; empty when it gives none.
template <typename GetLength, typename GetLog> std::string InfoLog(GLuint name, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(name, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return std::string();
    std::string log(size_t(length), '\0');
    GLsizei written = 0;
    getLog(name, GLsizei(length), &written, &log[0]);
    log.resize(size_t(std::clamp<GLsizei>(written, 0, length)));
    return log;
}
} // namespace api_gles_programs

bool ApiGLES::CheckShader(GLuint& shader, bool, int instanceID) const
{
    if (shader == 0 || shader == kDeletedGLName)
        return false;
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return true;
    const std::string log = api_gles_programs::InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (!log.empty())
        printf_console("%s\n", log.c_str());
    else
        ErrorStringObject("GLSL compilation failed, no infolog provided", instanceID);
    glDeleteShader(shader);
    shader = kDeletedGLName;
    return false;
}

bool ApiGLES::CheckProgram(GLuint& program) const
{
    if (program == 0 || program == kDeletedGLName)
        return false;
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == GL_TRUE)
        return true;
    const std::string log = api_gles_programs::InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
    if (!log.empty())
        ErrorStringMsg("-------- GLSL link error: %s\n\n", log.c_str());
    else
        ErrorString("-------- GLSL link failed, no info log provided.");
    // The program was never made current: linking is the first thing done with it.
    glDeleteProgram(program);
    program = kDeletedGLName;
    return false;
}
