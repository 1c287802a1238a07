/*
 * Checks the download helpers: which sizes pass as image or data sizes, digit grouping and the
 * one-line status text, splitting off a folder, which paths may be opened for a transfer, the
 * progress percentage, and the recent-files list. The RecentFiles fixture empties the shared
 * recentFiles vector before each test, so every list test starts from nothing.
 */
#include "download/image_file.h"
#include "download/recent_files.h"
#include "link/senders.h"
#include "platform/files.h"
#include "transfer/transfer_mode.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(ImageFile, SizeRules)
{
    // Each row pairs a size with the expected answer, so neighbours such as 16383 and 16384 pin
    // the exact edges; 0 is rejected.
    struct {
        uint64_t size;
        bool image;
    } cases[] = {{16383, false},  {16384, true},   {65536, false},   {262144, true},
                 {1048576, true}, {1052672, false}, {1114112, true}, {8388608, true},
                 {8454144, false}, {0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(isValidImageSize(c.size), c.image) << c.size;
    // Data sizes start at 32768: one byte less is refused.
    EXPECT_FALSE(isValidDataSize(32767));
    EXPECT_TRUE(isValidDataSize(32768));
    EXPECT_FALSE(isValidDataSize(uint64_t(1) << 32));   // the size line cannot carry it
}

TEST(ImageFile, ThousandsAndStatusText)
{
    EXPECT_EQ(formatThousands(0), "0");
    EXPECT_EQ(formatThousands(999), "999");
    EXPECT_EQ(formatThousands(16384), "16,384");
    EXPECT_EQ(formatThousands(262144), "262,144");
    EXPECT_EQ(formatThousands(1048576), "1,048,576");

    // Forcing TZ to UTC and calling tzset makes the local-time text the same on every machine; the
    // expected line shows month, day and hour without leading zeros, but minutes and seconds with
    // two digits.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::time_t written = 1057568703;   // 2003-07-07 09:05:03 UTC
    EXPECT_EQ(transferStatusText("/images/main.img", written, 1048576),
              "main.img  2003-7-7  9:05:03  1,048,576");
    EXPECT_EQ(folderOf("/images/main.img"), "/images");
    // A name with no slash has an empty folder, not ".".
    EXPECT_EQ(folderOf("main.img"), "");
}

TEST(ImageFile, OnlyRegularFilesOpen)
{
    EXPECT_LT(openTransferFile("/dev/zero").fd, 0);     // would be read for ever
    // A directory and a missing path fail the same way, with a negative descriptor.
    EXPECT_LT(openTransferFile("/tmp").fd, 0);
    EXPECT_LT(openTransferFile("/no/such/file").fd, 0);
}

TEST(Progress, PercentOfSectorsAndStreams)
{
    // The result is rounded, not cut: 1 of 256 is 0.39 and gives 0, while 2 of 256 is 0.78 and
    // gives 1. It is not capped at 100, and a zero total gives 100 instead of dividing by zero.
    EXPECT_EQ(progressPercentOf(1, 4), 25);
    EXPECT_EQ(progressPercentOf(3, 4), 75);
    EXPECT_EQ(progressPercentOf(4, 4), 100);
    EXPECT_EQ(progressPercentOf(5, 4), 125);          // a repeated sector counts again
    EXPECT_EQ(progressPercentOf(1, 256), 0);
    EXPECT_EQ(progressPercentOf(2, 256), 1);
    EXPECT_EQ(progressPercentOf(256, 256), 100);
    EXPECT_EQ(progressPercentOf(40000, 0), 100);      // nothing was announced
    // Counts past 32 bits still work: 2^32 of 2^33 gives 50.
    EXPECT_EQ(progressPercentOf(uint64_t(1) << 32, uint64_t(1) << 33), 50);
}

class RecentFiles : public ::testing::Test {
protected:
    void SetUp() override { recentFiles.clear(); }
    void fill(int n)
    {
        // Adds from n down to 1, so 1.img goes in last and sits at index 0, and the list reads
        // 1..n from the top.
        for (int i = n; i >= 1; --i)
            addRecentFile("/img/" + std::to_string(i) + ".img");
    }
    // Uses at() so that a bad index throws and fails the test.
    std::string at(int i) { return recentFiles.at(size_t(i)); }
};

TEST_F(RecentFiles, ChoosingMovesToTheTop)
{
    fill(9);
    ASSERT_EQ(at(0), "/img/1.img");
    addRecentFile("/img/1.img");
    EXPECT_EQ(at(0), "/img/1.img");
    EXPECT_EQ(at(1), "/img/2.img");

    // Choosing 5.img lifts it to the top and closes its gap; the others keep their order.
    addRecentFile("/img/5.img");
    const std::vector<std::string> expected = {"/img/5.img", "/img/1.img", "/img/2.img",
                                               "/img/3.img", "/img/4.img", "/img/6.img",
                                               "/img/7.img", "/img/8.img", "/img/9.img"};
    EXPECT_EQ(recentFiles, expected);
}

TEST_F(RecentFiles, TenthPushesTheOldestOut)
{
    fill(9);
    // The list holds at most nine: the new path goes to the top and 9.img falls off the bottom,
    // leaving 8.img last.
    addRecentFile("/img/new.img");
    ASSERT_EQ(recentFiles.size(), 9u);
    EXPECT_EQ(at(0), "/img/new.img");
    EXPECT_EQ(at(8), "/img/8.img");
}

// Linux file names are case-sensitive: another case is another file.
TEST_F(RecentFiles, ComparedByteForByte)
{
    addRecentFile("/img/A.img");
    addRecentFile("/img/a.img");
    EXPECT_EQ(recentFiles.size(), 2u);
    // The result is the index removed, or -1: A.img was pushed down by a.img, so it is found at 1.
    EXPECT_EQ(removeRecentFile("/img/A.IMG"), -1);
    EXPECT_EQ(removeRecentFile("/img/A.img"), 1);
    EXPECT_EQ(recentFiles, std::vector<std::string>{"/img/a.img"});
}

TEST_F(RecentFiles, LongPathsAreKeptWhole)
{
    // The path is 305 characters long and must come back unshortened.
    const std::string path = "/" + std::string(300, 'p') + ".img";
    addRecentFile(path);
    EXPECT_EQ(at(0), path);
}
