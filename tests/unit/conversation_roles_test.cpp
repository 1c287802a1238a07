// The data-block machines alone: the escape detector and both roles, built with no session,
// no port and no window, fed blocks and judged by what they return.
#include "transfer/escape_detector.h"
#include "transfer/receive_role.h"
#include "transfer/transmit_role.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The third byte tells an offer from a request, as the "wrong kind byte" cases show. kRequest is
// also the first reply the receive role sends.
const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";

const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The helpers pass size(), so embedded zero bytes are fed too.
EscapeFound detect(EscapeDetector& d, const std::string& block, uint32_t now)
{
    return d.feed(bytesOf(block), block.size(), now);
}

ConversationOutput feed(ReceiveRole& r, const std::string& block)
{
    return r.feed(bytesOf(block), block.size());
}

ConversationOutput feed(TransmitRole& t, const std::string& block, uint32_t fileSize)
{
    return t.feed(bytesOf(block), block.size(), fileSize);
}

} // namespace

TEST(EscapeDetector, FindsTheTwoSequencesAndNothingElse)
{
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::vector<uint32_t> times;
        EscapeFound found;
    } cases[] = {
        {"offer", {kOffer}, {0}, EscapeFound::offer},
        {"request", {kRequest}, {0}, EscapeFound::request},
        {"offer after text", {"boot\r\n" + kOffer}, {0}, EscapeFound::offer},
        {"split over blocks", {"\x1b\xda", "\xaah:down", "_data"}, {0, 10, 20}, EscapeFound::offer},
        {"keyword in capitals", {"\x1b\xda\xaaH:DOWN_DATA"}, {0}, EscapeFound::none},
        {"second byte not 0xDA", {"\x1b\x41h:down_data"}, {0}, EscapeFound::none},
        {"wrong kind byte", {"\x1b\xda\xddh:down_data"}, {0}, EscapeFound::none},
        {"rest exactly 2 s after the ESC", {"\x1b", "\xda\xaah:down_data"}, {100, 2100},
         EscapeFound::offer},
        {"rest more than 2 s after the ESC", {"\x1b", "\xda\xaah:down_data"}, {100, 2101},
         EscapeFound::none},
        {"across the tick counter's wrap", {"\x1b", "\xda\xaah:down_data"}, {0xFFFFFF00u, 0x100},
         EscapeFound::offer},
        {"a new ESC starts over", {"\x1b\xda\x41\x1b\xda\xdds:send id"}, {0}, EscapeFound::request},
    };
    // Each case gets a fresh detector. Block i is fed at time i, and only the result of the last
    // block is judged. Traced: an ESC at 100 with the rest at 2100 is exactly 2000 ticks apart and
    // still an offer, while 2101 is not. From 0xFFFFFF00 to 0x100 is 0x200 ticks by unsigned
    // subtraction, so it is inside the limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EscapeDetector d;
        EscapeFound found = EscapeFound::none;
        for (size_t i = 0; i < c.blocks.size(); ++i)
            found = detect(d, c.blocks[i], c.times[i]);
        EXPECT_EQ(found, c.found);
    }
}

// A lead byte followed by bytes that never match is given up, however long the run: the
// detector never keeps more than the longest sequence.
TEST(EscapeDetector, ALongRunAfterTheLeadIsGivenUp)
{
    EscapeDetector d;
    // The 1000 bytes run far past the longest sequence. active() being false shows the run was
    // dropped, and the offer found next shows nothing stale was left.
    EXPECT_EQ(detect(d, "\x1b\xda\x41" + std::string(1000, 'h'), 0), EscapeFound::none);
    EXPECT_FALSE(d.active());
    EXPECT_EQ(detect(d, kOffer, 0), EscapeFound::offer);
}

TEST(ReceiveRole, TakesABlockLineByLine)
{
    ReceiveRole r;
    // begin() already yields the request before any block arrives, and the role then waits for the
    // identity line.
    ConversationOutput out = r.begin();
    EXPECT_EQ(out.replyText(), kRequest);
    EXPECT_EQ(r.step(), ReceiveStep::identity);
    EXPECT_EQ(feed(r, "h:plq7w\r").replyText(), "s:send size\r");
    // The size line is the count right-aligned in eight columns, followed by CR.
    out = feed(r, "       5\r");
    EXPECT_EQ(out.replyText(), "s:send data\r");
    EXPECT_EQ(r.step(), ReceiveStep::sizeEnd);   // the CR went with the size line's block
    // The lone line feed only opens the data phase and adds no bytes.
    out = feed(r, "\n");
    EXPECT_TRUE(out.receivingStarted);
    EXPECT_EQ(r.step(), ReceiveStep::data);
    // Percent is counted before this block, so 0 of 5. Nothing is replied until the declared 5
    // bytes are in.
    out = feed(r, "\xff\xff");
    EXPECT_EQ(out.percent, 0);
    EXPECT_EQ(out.replyLength, 0);
    // Only 3 of these 24 bytes are taken, reaching 5. The rest is dropped, and block() holds
    // exactly the declared count.
    out = feed(r, "\xff\xffXtail beyond the block");
    EXPECT_EQ(out.percent, 40);                  // counted before this block
    EXPECT_EQ(out.replyText(), "s:send sum\r");
    EXPECT_TRUE(out.receivingEnded);
    EXPECT_EQ(r.receivedCount(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.block()), 5), "\xff\xff\xff\xffX");
    // The sum is 4 × 255 + 'X' (88) = 1108, which is the sum line fed next.
    EXPECT_EQ(r.sum(), 4u * 255 + 'X');
    out = feed(r, "    1108\r");
    EXPECT_EQ(out.replyText(), "s:done!\r");
    EXPECT_EQ(out.notice, ConversationNotice::blockReceived);
    EXPECT_EQ(out.noticeParam, 5u);
    EXPECT_TRUE(out.finalNotice());
    EXPECT_EQ(r.step(), ReceiveStep::none);
}

TEST(ReceiveRole, EndsSilentlyOnAnyMismatch)
{
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
    } cases[] = {
        {"wrong identity", {"h:XXXXX\r"}},
        {"block larger than the PC holds", {"h:plq7w\r", "  300000\r"}},
        {"negative size", {"h:plq7w\r", "      -1\r"}},
        {"wrong sum", {"h:plq7w\r", "       1\r", "\n", "a", "      98\r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReceiveRole r;
        r.begin();
        ConversationOutput last;
        for (const std::string& block : c.blocks)
            last = feed(r, block);
        // Every mismatch leaves the role at none with no notice, and a refused size is never
        // stored above the buffer size.
        EXPECT_EQ(r.step(), ReceiveStep::none);
        EXPECT_EQ(last.notice, ConversationNotice::none);
        EXPECT_LE(r.expectedSize(), kReceiveBufferSize);
    }
}

TEST(TransmitRole, AnswersTheBoxAndWaitsForTheStream)
{
    TransmitRole t;
    t.begin();
    // The role answers the box's request with the identity line, and the size line announces the
    // fileSize passed in, right-aligned.
    EXPECT_EQ(feed(t, kRequest, 300).replyText(), "h:plq7w\r");
    EXPECT_EQ(feed(t, "s:send size\r", 300).replyText(), "     300\r");
    ConversationOutput out = feed(t, "s:send data\r", 999);
    EXPECT_TRUE(out.dataRequested);
    EXPECT_EQ(out.notice, ConversationNotice::dataRequested);
    EXPECT_EQ(out.noticeParam, 300u);            // the size announced, not the file's new one
    EXPECT_EQ(t.step(), TransmitStep::streaming);
    EXPECT_EQ(feed(t, "s:send sum\r", 300).replyLength, 0);   // not listened to while streaming
    // 0x7F3A2 is 521122, which the sum reply prints in decimal across eight columns.
    t.streamSent(0x7F3A2);
    EXPECT_EQ(t.step(), TransmitStep::sumRequest);
    // Both lines in one block are handled: the sum is answered, and "s:done!" confirms the block
    // and ends the role.
    out = feed(t, "s:send sum\rs:done!\r", 300);
    EXPECT_EQ(out.replyText(), "  521122\r");
    EXPECT_EQ(out.notice, ConversationNotice::blockConfirmed);
    EXPECT_EQ(t.step(), TransmitStep::none);
}

TEST(TransmitRole, AnEmptyFileSkipsTheStream)
{
    TransmitRole t;
    t.begin();
    feed(t, kRequest, 0);
    EXPECT_EQ(feed(t, "s:send size\r", 0).replyText(), "       0\r");
    // With size 0, the data request skips the stream and goes straight to waiting for the sum
    // request, posting no dataRequested notice. The sum is then 0.
    const ConversationOutput out = feed(t, "s:send data\r", 0);
    EXPECT_TRUE(out.dataRequested);
    EXPECT_EQ(out.notice, ConversationNotice::none);
    EXPECT_EQ(t.step(), TransmitStep::sumRequest);
    EXPECT_EQ(feed(t, "s:send sum\r", 0).replyText(), "       0\r");
}

TEST(TransmitRole, EndsSilentlyOnAWrongLine)
{
    TransmitRole t;
    t.begin();
    feed(t, kRequest, 300);
    // Lines are matched case-sensitively. The wrong line ends the role silently, and once it has
    // ended even a correct line gets no reply.
    EXPECT_EQ(feed(t, "s:send SIZE\r", 300).replyLength, 0);
    EXPECT_EQ(t.step(), TransmitStep::none);
    EXPECT_EQ(feed(t, "s:send size\r", 300).replyLength, 0);   // ended: nothing more
}
