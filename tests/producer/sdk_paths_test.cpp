/* SPDX-License-Identifier: LGPL-2.1-or-later */
/*
 * Where the SDK finds its files: the search paths of SetDLLAccessPath,
 * relative to the host executable's folder, and the log in its log folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sdk_driver.h"

namespace {

using sdk_driver::SdkLibrary;

// A block of zero-terminated entries ended by an empty one.
std::string Block(std::initializer_list<std::string> entries) {
    std::string block;
    for (const std::string& entry : entries) {
        block += entry;
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

// The block a host installation hands over, with Windows separators.
const std::string kInstalledBlock = Block({"DT_Plugins=.\\.\\real\\plugins", "DT_Codecs=.\\.\\real\\codecs",
                                           "DT_EncSDK=.\\.\\real\\tools", "DT_Common=.\\.\\real\\common"});

class SdkPaths : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sdk_.loaded()) << sdk_.error(); }
    void TearDown() override { sdk_.set_paths()(kInstalledBlock.c_str()); }
    producer::Count AudienceCount() {
        producer::IAudienceEnumerator* audiences = nullptr;
        sdk_.factory()->Create(&producer::IAudienceEnumerator::kIid, reinterpret_cast<void**>(&audiences));
        const producer::Count count = audiences->Load("audiences") >= 0 ? audiences->GetCount() : 0;
        audiences->Release();
        return count;
    }
    SdkLibrary sdk_;
};

TEST_F(SdkPaths, RelativeFoldersAreTakenFromTheExecutablesFolder) {
    const std::string folder_name = "paths_test_" + std::to_string(getpid());
    const std::string folder = SdkLibrary::RealFolder() + "/../" + folder_name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::ofstream out(folder + "/audiences.txt");
        out << "only-one 64000 32000 32000 10\n";
    }
    ASSERT_GE(sdk_.set_paths()(Block({"DT_Common=.\\" + folder_name}).c_str()), 0);
    EXPECT_EQ(AudienceCount(), 1u);
    ASSERT_GE(sdk_.set_paths()(kInstalledBlock.c_str()), 0);
    EXPECT_GE(AudienceCount(), 16u);
    std::remove((folder + "/audiences.txt").c_str());
    rmdir(folder.c_str());
}

TEST_F(SdkPaths, AMalformedBlockIsRefused) {
    EXPECT_LT(sdk_.set_paths()(Block({"DT_Common"}).c_str()), 0);
    EXPECT_LT(sdk_.set_paths()(nullptr), 0);
}

// The log goes to encsession.log in the folder named relative to the real
// folder; a folder that cannot be written only means no log.
TEST_F(SdkPaths, TheLogIsWrittenInItsFolderAndAMissingFolderFailsNothing) {
    struct LogCase {
        const char* folder;
        bool written;
    };
    for (const LogCase& c : {LogCase{".\\tools", true}, LogCase{".\\no_such_folder", false}}) {
        const std::string log = SdkLibrary::RealFolder() + "/tools/encsession.log";
        std::remove(log.c_str());
        producer::ILogSystem* system = nullptr;
        producer::ILogWriter* writer = nullptr;
        ASSERT_GE(sdk_.factory()->Create(&producer::ILogSystem::kIid, reinterpret_cast<void**>(&system)), 0);
        ASSERT_GE(sdk_.factory()->Create(&producer::ILogWriter::kIid, reinterpret_cast<void**>(&writer)), 0);
        EXPECT_GE(system->SetPath(c.folder), 0);
        EXPECT_GE(writer->Init(0), 0);
        // Something worth logging: audiences that do not exist.
        producer::IAudienceEnumerator* audiences = nullptr;
        sdk_.factory()->Create(&producer::IAudienceEnumerator::kIid, reinterpret_cast<void**>(&audiences));
        EXPECT_LT(audiences->Load("no_such_audiences"), 0);
        audiences->Release();
        EXPECT_GE(writer->Stop(), 0);
        EXPECT_GE(system->Shutdown(), 0);
        writer->Release();
        system->Release();
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str().find("no_such_audiences") != std::string::npos, c.written) << c.folder;
        std::remove(log.c_str());
    }
}

}  // namespace
