// The save-section tests' golden files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FileIO.h"

// A save section against its golden file beside the test. After a deliberate change of the
// layout, run the test once with VELMORA_WRITE_GOLDEN=1 set to rewrite the file, check the new
// bytes against the layout by hand, and commit them.
inline void ExpectGoldenFile(const std::vector<uint8_t>& bytes, const std::string& name)
{
    std::string path = VELMORA_TEST_DIR;
    path += '/';
    path += name;
    if (std::getenv("VELMORA_WRITE_GOLDEN")) {
        ASSERT_TRUE(platform::WriteWholeFileAtomic(path, bytes.data(), bytes.size()));
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, golden) << name;
}
