#include "platform/fs/file_system.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace moj::test;
namespace fs = moj::fs;

namespace {

TEST(FileSystemTest, PathParts)
{
    EXPECT_EQ(fs::DirectoryOf("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(fs::LastComponent("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(fs::DirectoryOf("c.txt"), "");
    EXPECT_EQ(fs::LastComponent("c.txt"), "c.txt");
}

} // namespace
