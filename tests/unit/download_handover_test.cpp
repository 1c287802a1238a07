// The box ends a download and announces the next while the old sector sender is still busy
// with a sector: the answer to the announcement waits for the old sender, and the next image
// serves every sector after it.
#include "fake_serial_device.h"
#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/file_selection.h"
#include "link/port_control.h"
#include "platform/files.h"
#include "session_fixture.h"

#include <condition_variable>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// An image file whose every byte is `value` plus its offset's low byte.
class ImageFile {
public:
    explicit ImageFile(uint8_t value)
    {
        char pattern[] = "/tmp/kestrel-handover-XXXXXX";
        const int fd = mkstemp(pattern);
        path_ = pattern;
        std::string bytes(16384, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(uint8_t(value + i));
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        bytes_ = bytes;
    }
    ~ImageFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }
    std::string sector(int n) const { return bytes_.substr(size_t(n) * 4096, 4096); }

private:
    std::string path_;
    std::string bytes_;
};

class DownloadHandoverTest : public SessionTest {
protected:
    FakeSerialDevice device;
    ImageFile oldImage{0x10};
    ImageFile newImage{0x80};
    // The sender's writes wait here while the test holds the line.
    std::mutex lineMutex;
    std::condition_variable lineChanged;
    bool holding = false;
    bool writerWaiting = false;
    std::atomic<int> writes{0};

    void SetUp() override
    {
        SessionTest::SetUp();
        connectToFake(session());
        session().baudRate = 921600;
        device.onWrite = [this] {
            std::unique_lock lock(lineMutex);
            writerWaiting = holding;
            lineChanged.notify_all();
            lineChanged.wait(lock, [this] { return !holding; });
            writerWaiting = false;
            ++writes;
        };
    }
    void TearDown() override
    {
        letGo();
        stopSenders(session());
        closeFile(session().fileHandle.exchange(-1));
        disconnectFromFake(session());
        SessionTest::TearDown();
    }

    void feed(const std::string& bytes)
    {
        dispatchBlock(session(), reinterpret_cast<const uint8_t*>(bytes.data()),
                      int32_t(bytes.size()), 0);
    }
    void hold()
    {
        std::lock_guard lock(lineMutex);
        holding = true;
    }
    bool writerHeld()
    {
        std::unique_lock lock(lineMutex);
        return lineChanged.wait_for(lock, 10s, [this] { return writerWaiting; });
    }
    void letGo()
    {
        std::lock_guard lock(lineMutex);
        holding = false;
        lineChanged.notify_all();
    }
    template <class Condition>
    static bool waitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool waitUntilSenderEnds()
    {
        return waitUntil([this] {
            return session().senderThreadIdA.load() == 0 && session().transferActive.load() == 0;
        });
    }
    // The session window's answer to an announcement, with `image` in the dialog if it asks.
    void answer(const std::string& image)
    {
        ASSERT_TRUE(view.takePosted(command::uploadImage));
        view.queueFileName(image);
        handleUploadCommand(window);
        view.clearQueued();
    }
};

} // namespace

TEST_F(DownloadHandoverTest, TheNextDownloadWaitsForTheOldSenderAndServesTheNextImage)
{
    feed("s:down_start 0004\r");
    answer(oldImage.path());
    ASSERT_EQ(session().transferActive.load(), 1);

    hold();
    feed("s:down_sector 0001\r");
    ASSERT_TRUE(writerHeld());                    // sector 1 of the old image is on its way
    feed("s:down_stop 0000\rs:down_start 0004\r");
    answer(newImage.path());
    EXPECT_EQ(view.fileRequestCount(), 1u);       // not yet: the old sender still sends
    EXPECT_TRUE(session().uploadWaiting.load());

    letGo();
    answer(newImage.path());                      // the old sender, gone, asks again
    EXPECT_EQ(view.fileRequestCount(), 2u);
    ASSERT_EQ(session().transferActive.load(), 1);
    EXPECT_EQ(session().senderDownload.load(), session().downloadNumber.load());

    feed("s:down_sector 0002\r");
    ASSERT_TRUE(waitUntil([this] { return writes.load() == 2 * 33; }));   // 32 chunks and a sum each
    feed("s:down_stop 0000\r");
    ASSERT_TRUE(waitUntilSenderEnds());
    ASSERT_EQ(device.written.size(), 2u * 4100);
    EXPECT_TRUE(device.written.substr(0, 4096) == oldImage.sector(1));
    EXPECT_TRUE(device.written.substr(4100, 4096) == newImage.sector(2));
}
