// The senders write a chunk only after a look at the output queue that found fewer than 128
// bytes waiting: the line never holds much more than two chunks, so a stop takes effect soon.
#include "download/image_file.h"
#include "link/senders.h"
#include "fake_serial_device.h"
#include "session_fixture.h"
#include "platform/files.h"

#include <string>
#include <unistd.h>

namespace {

class SenderPacingTest : public SessionTest {
protected:
    FakeSerialDevice device;
    std::string imagePath;

    void SetUp() override
    {
        SessionTest::SetUp();
        connectToFake(session());
        session().transferActive = 1;
        session().senderRun = 1;
        session().baudRate = 921600;  // short sleeps between looks
        device.recordEvents = true;
    }
    void TearDown() override
    {
        disconnectFromFake(session());
        closeFile(session().fileHandle.exchange(-1));
        if (!imagePath.empty())
            unlink(imagePath.c_str());
        SessionTest::TearDown();
    }

    // A file of `size` bytes counting up, open as the session's transfer file.
    void openImage(size_t size)
    {
        char path[] = "/tmp/kestrel-pacing-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        imagePath = path;
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(i * 7);
        ASSERT_EQ(write(fd, bytes.data(), size), ssize_t(size));
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        session().fileHandle = fd;
        session().transfer.streamTotalSize = uint32_t(size);
    }
};

TEST_F(SenderPacingTest, StreamChunksGoOutOnlyAfterALookBelowTheMark)
{
    openImage(4 * 128 + 10);
    device.outputQueueScript = {0, 200, 127, 128, 255, 5, 90, 400, 300, 0};
    streamSender(session());
    EXPECT_EQ(device.events,
              "Q0 W128 Q200 Q127 W128 Q128 Q255 Q5 W128 Q90 W128 Q400 Q300 Q0 W10 ");
    EXPECT_EQ(device.written.size(), 4u * 128 + 10);
    EXPECT_EQ(session().transferActive.load(), 0);
}

TEST_F(SenderPacingTest, EverySectorChunkFollowsItsOwnLookAndTheSumFollowsTheLastChunk)
{
    openImage(2 * kSectorSize);
    session().requestedSector = 1;
    session().downloadNumber.fetch_add(1);      // as the box's start line leaves it
    session().sectorSemaphore.reset(true);
    // When the sum goes out, the download is stopped: the sender ends at its next wait.
    device.onWrite = [&] {
        if (device.written.size() == kSectorSize) {
            session().senderRun = 0;
            session().sectorSemaphore.release();
        }
    };
    sectorSender(session(), session().downloadNumber);
    std::string expected;
    for (int chunk = 0; chunk < 32; ++chunk)
        expected += "Q0 W128 ";
    expected += "W4 ";
    EXPECT_EQ(device.events, expected);
    ASSERT_EQ(device.written.size(), kSectorSize + 4);
    uint32_t sum = 0;
    for (size_t i = 0; i < kSectorSize; ++i) {
        ASSERT_EQ(uint8_t(device.written[i]), uint8_t((kSectorSize + i) * 7)) << i;
        sum += uint8_t(device.written[i]);
    }
    EXPECT_EQ(device.written.substr(kSectorSize),
              std::string({char(sum), char(sum >> 8), char(sum >> 16), char(sum >> 24)}));
}

} // namespace
