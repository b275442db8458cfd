/*
 * Builds, resets and serializes the connect settings manager, and recovers a user id from an older
 * installation's file. The constructor gathers pointers to the embedded service records in
 * m_Records, and Reset and the destructor walk that list. Transfer names each record instead,
 * because a template method cannot be virtual and so cannot be reached through the base pointer.
 */
#include "Runtime/OrreryConnect/OrreryConnectSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/ApplicationSpecificPaths.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/OrreryConnect/OrreryConnectService.h"
#include "Runtime/Serialize/TransferKinds.h"
#include "Runtime/Utilities/Format.h"

#include <fstream>
#include <sstream>
#include <string>

OrreryConnectSettings::OrreryConnectSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Initialize();
}

OrreryConnectSettings::~OrreryConnectSettings()
{
    // The records are members and are destroyed after this body, so the pointers in the list are
    // still valid here.
    for (BaseConnectSettings* record : m_Records)
        record->ThreadedCleanup();
}

void OrreryConnectSettings::Initialize()
{
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    BaseConnectSettings* records[] = {&m_CrashReportingSettings, &m_OrreryPurchasingSettings,
                                      &m_OrreryAnalyticsSettings, &m_OrreryAdsSettings,
                                      &m_PerformanceReportingSettings};
    for (BaseConnectSettings* record : records)
    {
        // Appends without checking for duplicates, so this belongs in the constructor; a second
        // run would list each record twice.
        m_Records.push_back(record);
        record->Initialize(this);
    }
}

void OrreryConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* record : m_Records)
        record->Reset();
}

// Reading and writing share this one function, so the order of the calls sets the field order for
// both. Align closes a run of bools before the next field.
template <class TransferFunction> void OrreryConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Transfer(m_TestInitMode, "m_TestInitMode");
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_OrreryPurchasingSettings, "OrreryPurchasingSettings");
    transfer.Transfer(m_OrreryAnalyticsSettings, "OrreryAnalyticsSettings");
    transfer.Transfer(m_OrreryAdsSettings, "OrreryAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

core::string OrreryConnectSettings::GetCloudUserId() const
{
    OrreryConnectService* service = GetOrreryConnectServicePtr();
    // Asking for the id can create and store one on first use, even though this method is const.
    // Without the service the result is empty.
    return service ? service->GetPlayerUserId() : core::string();
}

OrreryConnectSettings* GetOrreryConnectSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(ManagerContext::kOrreryConnectSettings);
    // The type test is what makes the static_cast below valid; an empty slot and an object of
    // another class both give null.
    if (manager == nullptr || !manager->Is<OrreryConnectSettings>())
        return nullptr;
    return static_cast<OrreryConnectSettings*>(manager);
}

OrreryConnectSettings& GetOrreryConnectSettings()
{
    return *GetOrreryConnectSettingsPtr();
}

OrreryAdsSettings& GetOrreryAdsSettings()
{
    return GetOrreryConnectSettings().m_OrreryAdsSettings;
}

namespace
{
bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream read;
    // An empty file still counts as read and gives empty text; only a file that cannot be opened
    // returns false.
    read << in.rdbuf();
    text = read.str();
    return true;
}
} // namespace

core::string OrreryAnalyticsSettings::GetOldUserId(const core::string& persistentDataPath,
                                                   const core::string& cloudProjectId)
{
    std::string text;
    const char* const kFolders[] = {"%s/Orrery/%s/Analytics", "%s/Orrery/%s/Cloud/Analytics"};
    bool opened = false;
    for (const char* folder : kFolders)
        if (!opened)
        {
            const core::string path = Format(folder, persistentDataPath.c_str(), cloudProjectId.c_str()) + "/values";
            // The first file that opens ends the search, even if it holds no id.
            opened = ReadWhole(path.c_str(), text);
        }
    // Not parsed: the identifier is the text between "userid":" and the next quote.
    static const char kPattern[] = "\"userid\":\"";
    const size_t start = text.find(kPattern);
    if (start == std::string::npos)
        return core::string();
    // sizeof counts the terminating zero, hence the minus one. In {"userid":"ab12"} the pattern
    // starts at 1 and has 10 characters, so the id runs from 11 up to the quote at 15. A missing
    // closing quote gives an empty result.
    const size_t from = start + sizeof(kPattern) - 1;
    const size_t end = text.find('"', from);
    if (end == std::string::npos)
        return core::string();
    return core::string(text.c_str() + from, end - from);
}

core::string OrreryAnalyticsSettings::GetOldUserId()
{
    PlayerSettings* player = GetPlayerSettingsPtr();
    // Without player settings the project part of the path is empty.
    return GetOldUserId(GetPersistentDataPathApplicationSpecific(),
                        player ? player->GetCloudProjectId() : core::string());
}

IMPLEMENT_REGISTER_CLASS(OrreryConnectSettings)
IMPLEMENT_OBJECT_SERIALIZE(OrreryConnectSettings)
