// The receive path's dispatch against any bytes, cut into blocks of at most 128 the way the
// receive threads of two ports hand them over: the escape detector, the data-block
// conversation of both roles and the download recogniser behind them, each port with its own.
// The box's half of a real conversation can be played first, so that the fuzz bytes also land
// in the middle of one (offered, receiving data, waiting for the sum, streaming to the box,
// downloading). A scripted device takes the PC's replies, and a stand-in GUI answers the
// notices.
#include "fake_serial_device.h"
#include "fuzz_input.h"
#include "fuzz_session.h"
#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/completion_notices.h"
#include "link/receive_loop.h"
#include "platform/tick.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const std::string kOffer = "\x1b\xda\xaah:down_data";
const std::string kRequest = "\x1b\xda\xdds:send id";
const Window kFrame = reinterpret_cast<Window>(uintptr_t(0x4000));

uint32_t fakeNow = 0;
uint32_t fakeClock() { return fakeNow; }

// The GUI as far as the conversations see it: it keeps the posted notices for the fuzz loop
// to handle between blocks, and declines every question.
struct Notice {
    Window window;
    int command;
    intptr_t param;
};
class FrameStandIn final : public SilentWindowBackend {
public:
    std::vector<Notice> posted;

    void postCommand(Window window, int command, intptr_t param) override
    {
        posted.push_back({window, command, param});
    }
};

struct Harness {
    FrameStandIn frame;
    FakeSerialDevice device;

    Harness()
    {
        installWindowBackend(&frame);
        setFrameWindow(kFrame);
        setTickSource(fakeClock);
        for (int slot = 1; slot <= 2; ++slot)
            connectToFake(fuzzSession(slot));
    }
};

Harness& harness()
{
    static Harness h;
    return h;
}

// The notices as the GUI handles them. The one that starts the stream to the box is played by
// hand: the stream sender would send the file and hand the conversation over to the sum line.
void handleNotices()
{
    std::vector<Notice> posted;
    posted.swap(harness().frame.posted);
    for (const Notice& n : posted) {
        Session* s = sessionOf(n.window);
        FUZZ_REQUIRE(s != nullptr);
        if (n.command == command::dataBlockTransmitted && n.param != 0) {
            s->transfer.checksum = uint32_t(n.param) * 0x5Au;
            s->transfer.streamHandedOver = true;
        } else if (n.command == command::dataBlockReceived
                   || n.command == command::dataBlockTransmitted) {
            handleDataBlockNotice(kFrame, n.window, n.command, n.param);
        }
    }
}

// Everything the PC says in a conversation is one of its lines or a "%8u\r" number.
bool onlyReplies(std::string_view text)
{
    static const std::string_view replies[] = {
        "\x1b\xda\xdd", "s:send id", "h:plq7w\r", "s:send size\r", "s:send data\r",
        "s:send sum\r", "s:done!\r",
    };
    while (!text.empty()) {
        bool known = false;
        for (const std::string_view reply : replies) {
            if (text.substr(0, reply.size()) == reply) {
                text.remove_prefix(reply.size());
                known = true;
                break;
            }
        }
        if (known)
            continue;
        size_t at = 0;
        while (at < text.size() && text[at] == ' ')
            ++at;
        const size_t digitsFrom = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == digitsFrom || at < 8 || at >= text.size() || text[at] != '\r')
            return false;
        text.remove_prefix(at + 1);
    }
    return true;
}

void checkInvariants()
{
    for (int slot = 1; slot <= 2; ++slot) {
        const SessionTransfer& t = sessions[slot].transfer;
        const uint32_t expected = t.receiver.expectedSize();
        FUZZ_REQUIRE(t.receiver.receivedCount() <= expected);
        FUZZ_REQUIRE(expected <= kReceiveBufferSize);
        const TransferMode mode = t.mode.load();
        FUZZ_REQUIRE(mode == TransferMode::idle || mode == TransferMode::transmit
                     || mode == TransferMode::receive || mode == TransferMode::download);
        FUZZ_REQUIRE(t.conversationStep.load() >= 0 && t.conversationStep.load() <= 6);
        // Once the notices are handled, an ended conversation leaves the port free.
        if (t.conversationStep.load() == 0)
            FUZZ_REQUIRE(mode == TransferMode::idle || mode == TransferMode::download);
        FUZZ_REQUIRE(t.downloadLines.lineLength() >= 0
                     && t.downloadLines.lineLength() <= kDownloadLineSize);
    }
    Harness& h = harness();
    if (!onlyReplies(h.device.written)) {
        std::fprintf(stderr, "unexpected reply of %zu bytes\n", h.device.written.size());
        FUZZ_REQUIRE(false);
    }
    h.device.written.clear();
}

// One block from the box of `slot`'s port, handed over as its receive thread does, then the
// frame's turn.
void receive(int slot, const uint8_t* bytes, int32_t count)
{
    dispatchBlock(fuzzSession(slot), bytes, count, fakeNow);
    handleNotices();
    checkInvariants();
}

void receive(std::string_view text)
{
    receive(1, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string sizeLine(uint32_t size)
{
    char line[16];
    std::snprintf(line, sizeof line, "%8u\r", unsigned(size));
    return line;
}

// The box's half of a conversation up to a chosen point, on port 1.
void playScenario(uint8_t scenario, FuzzInput& input)
{
    switch (scenario % 8) {
    case 0:   // nothing under way
        break;
    case 1:   // the box offered a block
        receive(kOffer);
        break;
    case 2:   // receiving a small block
    case 4: { // a small block received, the sum line is next
        // Up to eight full blocks: small enough to replay on every run.
        const uint32_t size = input.word() % 1025;
        receive(kOffer);
        receive("h:plq7w\r");
        receive(sizeLine(size));
        receive("\n");
        if (scenario % 8 == 4)
            for (uint32_t sent = 0; sent < size; sent += 128)
                receive(std::string(std::min<uint32_t>(128, size - sent), '\x5a'));
        break;
    }
    case 3: { // the last bytes of the largest block the PC takes
        receive(kOffer);
        receive("h:plq7w\r");
        receive(sizeLine(kReceiveBufferSize));
        receive("\n");
        // All but a few hundred bytes, in one go (the data step takes blocks of any size).
        receive(std::string(kReceiveBufferSize - input.word() % 512, '\x5a'));
        break;
    }
    case 5:   // the box asked for the PC's data
        fuzzSession(1).fileSize = input.word();
        receive(kRequest);
        break;
    case 6:   // the PC's data was streamed, the box asks for the sum next
        fuzzSession(1).fileSize = 1 + input.word();
        receive(kRequest);
        receive("s:send size\r");
        receive("s:send data\r");
        break;
    case 7:   // a download runs
        receive("s:down_start 0010\r\n");
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Harness& h = harness();
    resetFuzzSession(1);
    resetFuzzSession(2);
    h.frame.posted.clear();
    h.device.written.clear();
    fakeNow = 1000;

    FuzzInput input(data, size);
    playScenario(input.byte(), input);
    const uint32_t msPerBlock = input.byte() * 8u;   // up to past the escape's 2 s window
    input.forEachBlock(input.byte(), kReceiveBlockSize, [&](const uint8_t* bytes, int32_t count,
                                                            bool otherPort) {
        fakeNow += msPerBlock;
        const int slot = otherPort ? 2 : 1;
        const SessionTransfer& other = sessions[3 - slot].transfer;
        const TransferMode modeBefore = other.mode.load();
        const int32_t stepBefore = other.conversationStep.load();
        const uint32_t receivedBefore = other.receiver.receivedCount();
        receive(slot, bytes, count);
        // A port's traffic never moves another port's conversation.
        FUZZ_REQUIRE(other.mode.load() == modeBefore);
        FUZZ_REQUIRE(other.conversationStep.load() == stepBefore);
        FUZZ_REQUIRE(other.receiver.receivedCount() == receivedBefore);
    });
    return 0;
}
