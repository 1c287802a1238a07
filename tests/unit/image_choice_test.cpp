#include "link/file_selection.h"
#include "download/recent_files.h"
#include "session_fixture.h"
#include "platform/files.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// A file of `size` bytes in a temporary folder, removed afterwards.
class ScratchFile {
public:
    ScratchFile(size_t size, const std::string& name = "image.img")
    {
        char pattern[] = "/tmp/kestrel-choice-XXXXXX";
        folder_ = mkdtemp(pattern);
        path_ = folder_ + "/" + name;
        std::ofstream(path_, std::ios::binary) << std::string(size, '\x5a');
    }
    ~ScratchFile()
    {
        std::remove(path_.c_str());
        rmdir(folder_.c_str());
    }
    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string path_;
};

class ImageChoiceTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        recentFiles.clear();
        lastImageFolder.clear();
        arm(session());
    }

    // As the box's start line leaves a session.
    static void arm(Session& s)
    {
        s.downloadArmed = 1;
        s.announcedSectors = 4;
        s.downloadNumber.fetch_add(1);
        s.sectorSemaphore.reset(false);
        s.transfer.mode = TransferMode::download;
    }

    void pend(Session& s, const std::string& path)
    {
        s.pendingImageFile = path;
        s.hasPendingImage = true;
    }
};

} // namespace

// A recent image of a wrong size must not be taken again and again without end.
TEST_F(ImageChoiceTest, InvalidPendingImageIsReportedOnceThenTheDialogAsks)
{
    ScratchFile wrong(65536);
    addRecentFile(wrong.path());
    pend(session(), wrong.path());
    handleUploadCommand(window);
    const auto boxes = view.callsOf(WindowCall::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Size of the file is invalid !");
    EXPECT_EQ(boxes[0].caption, "Please AC PLUG OFF and ON to continue");
    EXPECT_EQ(view.count(WindowCall::AskFileName), 1u);
    EXPECT_EQ(session().downloadArmed.load(), 0);       // the dialog was cancelled
    EXPECT_EQ(recentFiles, std::vector<std::string>{wrong.path()});   // it stays listed
    EXPECT_EQ(session().fileHandle.load(), -1);
}

TEST_F(ImageChoiceTest, VanishedRecentImageLeavesTheListAndTheDialogAsks)
{
    const std::string gone = "/tmp/kestrel-no-such-image.img";
    addRecentFile("/tmp/kept.img");
    addRecentFile(gone);
    pend(session(), gone);
    view.fileNames.push_back("");                 // cancelled
    EXPECT_EQ(prepareSectorDownload(window), 0);
    EXPECT_EQ(recentFiles, std::vector<std::string>{"/tmp/kept.img"});
    EXPECT_EQ(view.count(WindowCall::AskFileName), 1u);
    EXPECT_EQ(session().transfer.mode.load(), TransferMode::idle);
}

TEST_F(ImageChoiceTest, DialogOffersTheLastPathInTheLastFolder)
{
    ScratchFile image(16384);
    lastImageFolder = image.folder();
    session().filePath = image.path();
    view.fileNames.push_back("");
    prepareSectorDownload(window);
    ASSERT_EQ(view.fileRequests.size(), 1u);
    const FileRequest& r = view.fileRequests[0];
    EXPECT_EQ(r.title, "File to upload");
    EXPECT_EQ(r.initialFolder, image.folder());
    EXPECT_EQ(r.proposedPath, image.path());
    EXPECT_TRUE(r.mustExist);
    ASSERT_EQ(r.filters.size(), 3u);
    EXPECT_EQ(r.filters[0].shown, "Software(*.img)");
    EXPECT_EQ(r.filters[0].patterns, "*.img;*.bin");
    EXPECT_EQ(r.filters[1].shown, "Data(*.dat)");
    EXPECT_EQ(r.filters[1].patterns, "*.ird;*.tp;*.dat");
    EXPECT_EQ(r.filters[2].shown, "All Files(*.*)");
}

// "Update Channel Data" proposes the session's last data file, never its image: Enter on a
// proposed firmware image would stream it to the box as channel data.
TEST_F(ImageChoiceTest, TheDataFileDialogProposesTheLastDataFileNeverTheImage)
{
    ScratchFile image(16384);
    ScratchFile data(40000, "channels.dat");
    session().filePath = image.path();
    session().dataFilePath.clear();
    lastImageFolder = image.folder();
    lastDataFolder.clear();

    view.fileNames.push_back("");
    chooseDataFile(window);
    view.fileNames.push_back(data.path());
    chooseDataFile(window);
    view.fileNames.push_back("");
    chooseDataFile(window);
    ASSERT_EQ(view.fileRequests.size(), 3u);
    const FileRequest& first = view.fileRequests[0];
    EXPECT_EQ(first.title, "Select data file to send");
    EXPECT_EQ(first.proposedPath, "");             // no data file yet: nothing proposed
    EXPECT_EQ(first.initialFolder, "");
    EXPECT_EQ(first.filters.at(first.selectedFilter).shown, "Data(*.dat)");
    EXPECT_TRUE(first.mustExist);
    EXPECT_EQ(view.fileRequests[2].proposedPath, data.path());
    EXPECT_EQ(view.fileRequests[2].initialFolder, data.folder());
    EXPECT_EQ(session().dataFilePath, data.path());
    EXPECT_EQ(session().filePath, image.path());   // the image stays the download's
    closeFile(session().fileHandle.exchange(-1));

    // And the image dialog still proposes the image.
    view.fileNames.push_back("");
    prepareSectorDownload(window);
    EXPECT_EQ(view.fileRequests.back().proposedPath, image.path());
    EXPECT_EQ(view.fileRequests.back().selectedFilter, 0u);
}

// An image that cannot be opened leaves the session armed, so Upload... can be tried again.
TEST_F(ImageChoiceTest, UnopenableImageKeepsTheSessionArmed)
{
    view.fileNames.push_back("/tmp/kestrel-missing-image.img");
    EXPECT_EQ(prepareSectorDownload(window), 0);
    EXPECT_EQ(view.count(WindowCall::MessageBox), 0u);
    EXPECT_EQ(session().downloadArmed.load(), 1);
    EXPECT_EQ(session().transferActive.load(), 0);
    EXPECT_EQ(session().sectorCount.load(), 4u);
}

// Each window keeps its own pending recent image and its own armed state.
TEST_F(ImageChoiceTest, PendingImageAndCancelBelongToTheirOwnSession)
{
    ScratchFile image(16384);
    const Window second = fakeWindow(2);
    ASSERT_EQ(initSession(second, 2), 1);
    arm(sessions[2]);
    pend(session(), image.path());

    view.fileNames.push_back("");                 // COM2's dialog is cancelled
    EXPECT_EQ(prepareSectorDownload(second), 0);
    EXPECT_EQ(view.count(WindowCall::AskFileName), 1u);   // COM2 did not take COM1's image
    EXPECT_EQ(sessions[2].downloadArmed.load(), 0);
    EXPECT_EQ(session().downloadArmed.load(), 1);
    EXPECT_TRUE(session().hasPendingImage);

    EXPECT_EQ(prepareSectorDownload(window), 0);
    EXPECT_EQ(view.count(WindowCall::AskFileName), 1u);   // COM1 took it without asking
    EXPECT_EQ(session().transferActive.load(), 1);
    EXPECT_EQ(session().filePath, image.path());
    EXPECT_EQ(session().sectorCount.load(), 4u);
    EXPECT_EQ(session().statusText.substr(0, 11), "image.img  ");
}

TEST_F(ImageChoiceTest, AnnouncedZeroSectorsMeans256)
{
    ScratchFile image(1048576);
    session().announcedSectors = 0;
    view.fileNames.push_back(image.path());
    EXPECT_EQ(prepareSectorDownload(window), 0);
    EXPECT_EQ(session().sectorCount.load(), 256u);
}
