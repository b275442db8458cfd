#pragma once
// A named data asset of the application's asset catalogue. Here the catalogue is
// the folder "Assets" of the main bundle and an asset is one file in it, read
// whole when the asset is made and kept for the asset's life.
//
//   std::shared_ptr<NSDataAsset> asset = NSDataAsset::initWithName("levels/a");
//   if (asset && asset->data())
//       asset->getBytes(buffer, 0, asset->data()->size());
//
//   NSDataAsset::setClassAvailable(false);   // configuration: pose as a system without the class
//
// Names come from outside (engine paths), so a name is never joined to the folder
// unchecked: absolute names, empty names or components, "." and "..", '\' and NUL
// are refused. Files larger than kMaxLength are refused rather than read into
// memory. Any thread; one asset is read by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSDataAsset
{
public:
    // 64 MiB: far above any single catalogue asset, low enough that a stray large
    // file cannot exhaust memory.
    static constexpr uint64_t kMaxLength = 64ull * 1024 * 1024;

    // The asset "<main bundle>/Assets/<name>", or null when the name is refused, the
    // file is missing, not a regular file, too large or unreadable.
    static std::shared_ptr<NSDataAsset> initWithName(const std::string& name);

    // Whether the class exists on the system posed as (true unless configured otherwise).
    static bool classAvailable();
    static void setClassAvailable(bool available);

    const std::string& name() const { return m_Name; }
    // The asset's bytes; never null for an asset that was made.
    const std::vector<uint8_t>* data() const { return &m_Data; }
    // Copies `length` bytes from `location`; false, nothing copied, when the range
    // does not lie inside the data.
    bool getBytes(void* buffer, uint64_t location, uint64_t length) const;

    NSDataAsset(std::string name, std::vector<uint8_t> data) : m_Name(std::move(name)), m_Data(std::move(data)) {}

private:
    std::string m_Name;
    std::vector<uint8_t> m_Data;
};
