/*
 * Holds the connect switches as plain data: a base record with an enabled flag and an owner, one
 * derived record per service, and the manager that embeds them all by value. The manager reaches
 * the records in two ways, through base pointers for set-up, reset and clean-up, and by concrete
 * type for serialization. A new service therefore needs a member, an entry in the manager's list
 * and a line in its Transfer.
 */
#pragma once
// The project's switches for the engine's connect services, a global manager
// (slot 21): core statistics, the analytics client's test mode and endpoints,
// and one record per service (crash reporting, purchasing, analytics,
// advertising, performance reporting), carried and serialized as stored.
//
//   if (OrreryConnectSettings* settings = GetOrreryConnectSettingsPtr())
//       if (settings->AnyServiceRequestingCoreStats()) ...
//
// Loaded with the global managers; main thread.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// Declared ahead because the base record points to the manager, while the manager's definition
// needs the complete record types.
class OrreryConnectSettings;

// Common part of the service records. The base Reset does nothing, not even to m_Enabled, so each
// derived record clears its own flags, and each serializes m_Enabled at its own place in the field
// order.
class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    virtual void Initialize(OrreryConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void ThreadedCleanup() {}

    bool m_Enabled = false;

protected:
    // Back pointer, not owned; null until Initialize sets it.
    OrreryConnectSettings* m_Owner = nullptr;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    void Reset() override { m_Enabled = false; }
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    // Unlike in the other records, the enabled flag comes after the strings here, so the order
    // cannot be unified without changing the stored layout.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_NativeEventUrl, "m_NativeEventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
    core::string m_EventUrl;
    core::string m_NativeEventUrl;
};

class OrreryPurchasingSettings : public BaseConnectSettings
{
public:
    void Reset() override { m_Enabled = m_TestMode = false; }
    static const char* GetTypeString() { return "OrreryPurchasingSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }
    bool m_TestMode = false;
};

class OrreryAnalyticsSettings : public BaseConnectSettings
{
public:
    // Startup initialisation goes back to true, matching the member's default, while the other
    // flags go to false.
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_InitializeOnStartup = true;
    }
    static const char* GetTypeString() { return "OrreryAnalyticsSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
        transfer.Align();
    }
    // The user id an older installation kept under the persistent data path
    // (folder "Orrery/<project>/Analytics", else "Orrery/<project>/Cloud/Analytics").
    static core::string GetOldUserId();
    // Does the search for a given path and project; the overload without arguments supplies the
    // running application's own values.
    static core::string GetOldUserId(const core::string& persistentDataPath, const core::string& cloudProjectId);

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

class OrreryAdsSettings : public BaseConnectSettings
{
public:
    void Reset() override
    {
        m_Enabled = m_TestMode = false;
        m_InitializeOnStartup = true;
        m_GameId.clear();
    }
    static const char* GetTypeString() { return "OrreryAdsSettings"; }
    // Empty hooks that bracket the transfer; the argument tells whether the data is being written.
    void PreTransfer(bool) {}
    void PostTransfer(bool) {}
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        PreTransfer(transfer.IsWriting());
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_GameId, "m_GameId");
        PostTransfer(transfer.IsWriting());
    }
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;
};

class PerformanceReportingSettings : public BaseConnectSettings
{
public:
    void Reset() override { m_Enabled = false; }
    static const char* GetTypeString() { return "PerformanceReportingSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

class OrreryConnectSettings : public GlobalGameManager
{
    DECLARE_RUNTIME_CLASS(OrreryConnectSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    OrreryConnectSettings(MemLabelId label, ObjectCreationMode mode);
    ~OrreryConnectSettings() override;

    void Reset() override;
    // Nothing is derived from the loaded fields, so there is nothing to rebuild after a load.
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    // Answers from the manager's own switch; the enabled flags of the single records are not
    // consulted.
    bool AnyServiceRequestingCoreStats() const { return m_Enabled; }
    core::string GetCloudUserId() const;

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;
    CrashReportingSettings m_CrashReportingSettings;
    OrreryPurchasingSettings m_OrreryPurchasingSettings;
    OrreryAnalyticsSettings m_OrreryAnalyticsSettings;
    OrreryAdsSettings m_OrreryAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;

private:
    void Initialize();
    // Points at the record members of this same object, so a memberwise copy would still refer to
    // the records of the original. Being declared after the records, the list is destroyed before
    // them.
    dynamic_array<BaseConnectSettings*> m_Records{kMemCloudService};
};

// Dereferences the result of the pointer form, so it needs the manager to be loaded; code that may
// run earlier should test the pointer.
OrreryConnectSettings& GetOrreryConnectSettings();
OrreryConnectSettings* GetOrreryConnectSettingsPtr();
OrreryAdsSettings& GetOrreryAdsSettings();
