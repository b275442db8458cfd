#pragma once
// The extension properties of a source or a listener: (extension name,
// property name, value) records with PropertyName ids, read by the scripts'
// extension manager, which hands them to the matching extension and then
// clears that extension's records. Nothing in the engine adds records; a
// plug-in's own setter would.
//
//   AudioExtensionProperties& table = source->m_ExtensionProperties;
//   for (int i = 0; i < table.GetNumExtensionProperties(); ++i)
//       if (table.ReadExtensionName(i) == name) use(table.ReadExtensionPropertyName(i), ...);
//   table.ClearExtensionProperties(name);
//
// Main thread.
#include <cstdint>
#include <vector>

struct AudioExtensionProperty
{
    int32_t extensionName;
    int32_t propertyName;
    float value;
};

class AudioExtensionProperties
{
public:
    int GetNumExtensionProperties() const { return static_cast<int>(m_Records.size()); }
    // Index outside the table: 0 (0.0 for the value).
    int32_t ReadExtensionName(int index) const { return InRange(index) ? m_Records[index].extensionName : 0; }
    int32_t ReadExtensionPropertyName(int index) const { return InRange(index) ? m_Records[index].propertyName : 0; }
    float ReadExtensionPropertyValue(int index) const { return InRange(index) ? m_Records[index].value : 0.0f; }
    // From the last record to the first, each of that extension is replaced by
    // the last one (the order of the others is not kept).
    void ClearExtensionProperties(int32_t extensionName)
    {
        for (size_t i = m_Records.size(); i-- > 0;)
            if (m_Records[i].extensionName == extensionName)
            {
                m_Records[i] = m_Records.back();
                m_Records.pop_back();
            }
    }

    std::vector<AudioExtensionProperty> m_Records;

private:
    bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < m_Records.size(); }
};
