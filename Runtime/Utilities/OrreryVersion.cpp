#include "Runtime/Utilities/OrreryVersion.h"

#include "Runtime/Logging/LogAssert.h"

#include <climits>

namespace orreryversion_detail
{
const char kEngineVersion[] = "8.1.0f1";

void ReportInvalid(const char* expected, char got)
{
    ErrorStringMsg("Invalid version provided - %s or end of string expected, got %c", expected, got);
}

// A run of decimal digits; an empty run only at the end of the text (giving 0).
// Large numbers saturate rather than overflow.
bool ParseNumber(const char*& p, int32_t& out)
{
    if (*p == 0)
        return true;
    if (*p < '0' || *p > '9')
    {
        ReportInvalid("number digit(0 - 9)", *p);
        return false;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < INT_MAX)
            value = value * 10 + (*p - '0');
    out = value > INT_MAX ? INT_MAX : static_cast<int32_t>(value);
    return true;
}

bool ParseSeparatedNumber(const char*& p, int32_t& out)
{
    if (*p == 0)
        return true;
    if (*p != '.')
    {
        ReportInvalid("separator (.)", *p);
        return false;
    }
    ++p;
    return ParseNumber(p, out);
}
} // namespace orreryversion_detail

OrreryVersion::OrreryVersion(const char* text)
{
    using namespace orreryversion_detail;
    const char* p = text != nullptr ? text : "";
    if (!ParseNumber(p, m_Major) || !ParseSeparatedNumber(p, m_Minor) || !ParseSeparatedNumber(p, m_Revision))
        return;

    switch (*p)
    {
    case 0:
        m_ReleaseType = kFinal;
        return;
    case 'a':
    case 'A':
        m_ReleaseType = kAlpha;
        break;
    case 'b':
    case 'B':
        m_ReleaseType = kBeta;
        break;
    case 'f':
    case 'F':
        m_ReleaseType = kFinal;
        break;
    case 'p':
    case 'P':
        m_ReleaseType = kPatch;
        break;
    case 'x':
    case 'X':
        m_ReleaseType = kExperimental;
        return;
    default:
        ReportInvalid("release type(a|b|f|p|x)", *p);
        return;
    }
    ++p;
    ParseNumber(p, m_Build);
}

bool OrreryVersion::operator<(const OrreryVersion& other) const
{
    if (m_Major != other.m_Major)
        return m_Major < other.m_Major;
    if (m_Minor != other.m_Minor)
        return m_Minor < other.m_Minor;
    if (m_Revision != other.m_Revision)
        return m_Revision < other.m_Revision;
    if (m_ReleaseType != other.m_ReleaseType)
        return m_ReleaseType < other.m_ReleaseType;
    return m_Build < other.m_Build;
}

bool OrreryVersion::operator==(const OrreryVersion& other) const
{
    return m_Major == other.m_Major && m_Minor == other.m_Minor && m_Revision == other.m_Revision &&
           m_ReleaseType == other.m_ReleaseType && m_Build == other.m_Build;
}

const char* GetOrreryBuildFullVersion()
{
    return orreryversion_detail::kEngineVersion;
}

const OrreryVersion& GetOrreryVersion()
{
    static const OrreryVersion s_Version(orreryversion_detail::kEngineVersion);
    return s_Version;
}
