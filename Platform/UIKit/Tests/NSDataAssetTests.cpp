/*
 * Checks asset loading against a real temporary folder that stands in for the application's
 * bundle. The fixture builds the folder, points the process at it with OrreryInitApplicationDir,
 * and removes it after each test. The tests then ask for assets by name and compare the bytes, or
 * expect null for names, file kinds and sizes that must be refused.
 */
#include "Platform/UIKit/NSDataAsset.h"

#include "PlatformDependent/iPhonePlayer/System/ApplicationPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace NSDataAssetTestSupport
{
// Returns void because the ASSERT macros leave a function without a value. A failed one ends only
// this helper, with the failure recorded for the running test.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file) << path;
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    fclose(file);
}

// A bundle with Assets/icon, Assets/levels/a and, outside the catalogue, a file
// that hostile names aim at.
class NSDataAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orrery-dataasset-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Bundle = pattern;
        ASSERT_EQ(0, mkdir((m_Bundle + "/Assets").c_str(), 0755));
        ASSERT_EQ(0, mkdir((m_Bundle + "/Assets/levels").c_str(), 0755));
        WriteFile(m_Bundle + "/Assets/icon", "icon-bytes");
        WriteFile(m_Bundle + "/Assets/levels/a", "level-a");
        WriteFile(m_Bundle + "/Assets/empty", "");
        WriteFile(m_Bundle + "/secret", "outside the catalogue");
        const char* argv[] = {"player", "-applicationDir", m_Bundle.c_str()};
        OrreryInitApplicationDir(3, argv);
    }
    void TearDown() override
    {
        OrreryInitApplicationDir(0, nullptr);
        const std::string command = "rm -rf '" + m_Bundle + "'";
        EXPECT_EQ(0, system(command.c_str()));
    }

    std::string m_Bundle;
};
} // namespace NSDataAssetTestSupport

using NSDataAssetTestSupport::NSDataAssetTest;

TEST_F(NSDataAssetTest, AssetsAreReadWholeFromTheCatalogueFolder)
{
    std::shared_ptr<NSDataAsset> asset = NSDataAsset::initWithName("levels/a");
    ASSERT_NE(nullptr, asset);
    EXPECT_EQ("levels/a", asset->name());
    ASSERT_NE(nullptr, asset->data());
    EXPECT_EQ(std::string("level-a"), std::string(asset->data()->begin(), asset->data()->end()));

    // The bytes belong to the asset: they outlive the file.
    ASSERT_EQ(0, unlink((m_Bundle + "/Assets/levels/a").c_str()));
    char bytes[3] = {};
    // Offsets 2 to 4 of "level-a" are 'v', 'e' and 'l'. The buffer has no terminator, so the
    // string below is built with an explicit length.
    ASSERT_TRUE(asset->getBytes(bytes, 2, 3));
    EXPECT_EQ(std::string("vel"), std::string(bytes, 3));
    // A new request goes back to the disk, so the asset still held above does not answer for the
    // deleted file.
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("levels/a"));

    // An empty file is a valid asset with no bytes, which callers can tell from null.
    std::shared_ptr<NSDataAsset> empty = NSDataAsset::initWithName("empty");
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->data()->empty());
}

TEST_F(NSDataAssetTest, GetBytesRefusesRangesOutsideTheData)
{
    std::shared_ptr<NSDataAsset> asset = NSDataAsset::initWithName("icon"); // 10 bytes
    ASSERT_NE(nullptr, asset);
    char bytes[16] = {};
    // The edge cases for size 10: an empty range may start at 10 but not at 11, and 5 + 6 runs one
    // byte over. With UINT64_MAX a plain sum would wrap to 0 and look valid.
    EXPECT_TRUE(asset->getBytes(bytes, 10, 0));
    EXPECT_TRUE(asset->getBytes(bytes, 0, 10));
    EXPECT_FALSE(asset->getBytes(bytes, 5, 6));
    EXPECT_FALSE(asset->getBytes(bytes, 11, 0));
    EXPECT_FALSE(asset->getBytes(bytes, 1, UINT64_MAX));
}

TEST_F(NSDataAssetTest, HostileNamesAreRefused)
{
    // Names are judged by form alone, so "levels/../icon" is refused although it leads to a real
    // asset. The last two are built with a length because a plain literal would end at its NUL.
    // Without the NUL check, c_str() would cut them to "icon" and open that file.
    const std::string hostile[] = {
        "",
        "/etc/passwd",
        m_Bundle + "/secret",
        "../secret",
        "levels/../../secret",
        "levels/../icon",
        "./icon",
        "levels/./a",
        ".",
        "..",
        "levels//a",
        "levels/",
        "levels\\a",
        "..\\secret",
        std::string("icon\0../secret", 14),
        std::string("icon\0", 5),
    };
    for (const std::string& name : hostile)
    {
        SCOPED_TRACE(testing::Message() << "name \"" << name << "\" (" << name.size() << " bytes)");
        EXPECT_EQ(nullptr, NSDataAsset::initWithName(name));
    }
}

TEST_F(NSDataAssetTest, WhatIsNotAReadableFileIsAMissingAsset)
{
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("missing"));
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("levels")) << "a folder is no asset";
    // Opening a pipe for reading normally waits for a writer, and this one has none.
    ASSERT_EQ(0, mkfifo((m_Bundle + "/Assets/pipe").c_str(), 0644));
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("pipe")) << "a pipe neither blocks nor counts";

    // Larger than the limit: refused before anything is read.
    const std::string big = m_Bundle + "/Assets/big";
    FILE* file = fopen(big.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fclose(file);
    // Extends the empty file to 67108865 bytes, one over the limit, without writing its contents.
    ASSERT_EQ(0, truncate(big.c_str(), static_cast<off_t>(NSDataAsset::kMaxLength + 1)));
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("big"));
}

TEST_F(NSDataAssetTest, WithoutAnApplicationFolderThereAreNoAssets)
{
    // Replaces the folder set in SetUp while Assets/icon still exists. Without the check for an
    // empty bundle path, the name would be looked up as "/Assets/icon", from the root of the disk.
    const char* argv[] = {"player", "-applicationDir", ""};
    OrreryInitApplicationDir(3, argv);
    EXPECT_EQ(nullptr, NSDataAsset::initWithName("icon"));
}
