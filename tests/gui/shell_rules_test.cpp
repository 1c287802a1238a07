// The shell's plain rules: menu states, the pop-up's layout, command routing, the language
// choice and window placement.
#include "app/command_ids.h"
#include "app/language.h"
#include "app/menu_rules.h"
#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace {

// Keeps only the ids, in order, with separators as 0, so a test can compare a layout without its
// texts.
std::vector<int> idsOf(const std::vector<PopupEntry>& entries)
{
    std::vector<int> ids;
    for (const PopupEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

// Separators (id 0) are skipped even though they are built with enabled set to true.
std::vector<int> enabledIdsOf(const std::vector<PopupEntry>& entries)
{
    std::vector<int> ids;
    for (const PopupEntry& entry : entries) {
        if (entry.id != 0 && entry.enabled)
            ids.push_back(entry.id);
    }
    return ids;
}

} // namespace

TEST(SessionPopup, DisconnectedOffersConnectSettingsAndClose)
{
    // A default, disconnected view shows no recent-file items even with one path given; the recent
    // list appears only when connected.
    const auto entries = sessionPopupEntries({}, {"/images/a.img"}, false);
    const std::vector<PopupEntry> expected = {
        {603, "Connect                    Home", true},
        {602, "Settings...", true},
        {0, "", true},
        {601, "Close                        Alt+F4", true},
        {0, "", true},
        {643, "Log to File...", true, true, false},
    };
    EXPECT_EQ(entries, expected);

    // The log's item is checked while a log runs.
    SessionMenuView logging;
    // Only logging is set; every other flag stays default.
    logging.logging = true;
    EXPECT_TRUE(sessionPopupEntries(logging, {}, false).back().checked);
}

TEST(SessionPopup, ConnectedLayoutWithRecentFilesInOrder)
{
    // The three flags are, going by the tests below, connected, armed and busy.
    SessionMenuView connected{true, false, false};
    const auto entries = sessionPopupEntries(connected, {"/a.img", "/b.img"}, false);
    EXPECT_EQ(idsOf(entries), (std::vector<int>{603, 0, 604, 605, 0, 606, 1101, 1102, 0, 1100, 0,
                                                607, 0, 621, 622, 0, 608, 0, 601, 0, 643}));
    // Entry 6 is the first recent file: a space, the accelerator &1, then the path.
    EXPECT_EQ(entries[6].text, " &1 /a.img");
    EXPECT_EQ(entries[0].text, "Disconnect                Home");

    // Without recent files their separators and 1100 disappear too, so 606 follows 605 directly.
    const auto withoutRecent = sessionPopupEntries(connected, {}, false);
    EXPECT_EQ(idsOf(withoutRecent),
              (std::vector<int>{603, 0, 604, 605, 606, 607, 0, 621, 622, 0, 608, 0, 601, 0, 643}));
}

TEST(SessionPopup, KoreanTextsFollowTheLanguage)
{
    // The third argument selects the Korean texts; the close item stays third from the end, before
    // a separator and the log item.
    const auto entries = sessionPopupEntries({true, false, false}, {}, true);
    EXPECT_EQ(entries[0].text, "연결 해제               Home");
    EXPECT_EQ(entries[entries.size() - 3].text, "닫기                  Alt+F4");
    EXPECT_EQ(entries.back().text, "파일에 기록...");
    EXPECT_EQ(sessionPopupEntries({}, {}, true)[1].text, "포트 설정...");
}

TEST(SessionPopup, ArmedOrBusyLeavesOnlyWhatCannotDisturbTheTransfer)
{
    // Three paths give recent items 1101 to 1103, and only the idle list below has all three
    // enabled.
    const std::vector<std::string> three = {"/a.img", "/b.img", "/c.img"};
    // Armed: the box waits for the image; only Upload... (and the non-transfer items) remain.
    EXPECT_EQ(enabledIdsOf(sessionPopupEntries({true, true, false}, three, false)),
              (std::vector<int>{603, 1100, 608, 601, 643}));
    // A stream or block conversation running: nothing may inject mode bytes into it.
    EXPECT_EQ(enabledIdsOf(sessionPopupEntries({true, false, true}, three, false)),
              (std::vector<int>{603, 1100, 601, 643}));
    // Idle and connected, every recent item is enabled while 608 is not; 608 is enabled only in
    // the armed list above.
    EXPECT_EQ(enabledIdsOf(sessionPopupEntries({true, false, false}, three, false)),
              (std::vector<int>{603, 604, 605, 606, 1101, 1102, 1103, 1100, 607, 621, 622, 601, 643}));
}

TEST(SessionPopup, RecentPathsShowTheirAmpersands)
{
    // Every ampersand of the path is doubled so it shows literally; only the accelerator before
    // the number stays single, so "&&" becomes four.
    EXPECT_EQ(recentItemText(1, "/img/a&b.img"), " &1 /img/a&&b.img");
    EXPECT_EQ(recentItemText(9, "&&"), " &9 &&&&");
    EXPECT_EQ(recentItemText(2, "plain.bin"), " &2 plain.bin");
}

TEST(SessionCommands, TransferStartersAreRefusedWhileBusy)
{
    struct Case {
        int id;
        intptr_t param;
        bool refused;
    };
    // updateChannelData is refused with parameter 0 but allowed with 4096, so refusedWhileBusy
    // looks at the parameter as well as the id.
    const Case cases[] = {
        {cmd::updateSoftware, 0, true},   {cmd::updateFirmware, 0, true},
        {cmd::updateBootLoader, 0, true}, {cmd::updateCas, 0, true},
        {cmd::recentFile1, 0, true},      {cmd::recentFile9, 0, true},
        {cmd::updateChannelData, 0, true},
        // The box asking for the offered data is the running conversation itself.
        {cmd::updateChannelData, 4096, false},
        {cmd::connect, 0, false},         {cmd::close, 0, false},
        {cmd::upload, 0, false},          {cmd::cleanRecentFiles, 0, false},
        {cmd::portLost, 0, false},        {cmd::portReturned, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusedWhileBusy(c.id, c.param), c.refused) << c.id << " " << c.param;
}

TEST(FrameMenu, WithoutActiveWindowTheWindowAndSessionItemsAreGray)
{
    // With no active window the view argument is left default and every item listed here is gray.
    for (const int id : {601, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612})
        EXPECT_FALSE(frameItemEnabled(id, false, {})) << id;
    // The port items 501 and 504 and items 614 to 617 stay enabled with no active window.
    for (const int id : {501, 504, 614, 615, 616, 617})
        EXPECT_TRUE(frameItemEnabled(id, false, {})) << id;
    const SessionMenuView connected{true, false, false};
    for (const int id : {601, 603, 604, 605, 606, 607, 609, 610, 611, 612})
        EXPECT_TRUE(frameItemEnabled(id, true, connected)) << id;
    // 608 is gray for an idle connected session and turns enabled once the session is armed.
    EXPECT_FALSE(frameItemEnabled(608, true, connected));
    EXPECT_TRUE(frameItemEnabled(608, true, {true, true, false}));
}

TEST(FrameMenu, CommandsRouteToTheirActions)
{
    struct Case {
        int id;
        FrameRoute route;
    };
    // Ids such as 505, 602, 608 and 1101 route to none, and both 619 and 620 share
    // dataBlockNotice.
    const Case cases[] = {
        {501, FrameRoute::openOrClosePort}, {504, FrameRoute::openOrClosePort},
        {505, FrameRoute::none},            {601, FrameRoute::closeActive},
        {602, FrameRoute::none},            {603, FrameRoute::forwardToActive},
        {607, FrameRoute::forwardToActive}, {621, FrameRoute::forwardToActive},
        {622, FrameRoute::forwardToActive}, {608, FrameRoute::none},
        {609, FrameRoute::arrangeIcons},    {610, FrameRoute::cascade},
        {611, FrameRoute::tileHorizontal},  {612, FrameRoute::tileVertical},
        {614, FrameRoute::releaseNotes},    {615, FrameRoute::about},
        {616, FrameRoute::toggleAlwaysOnTop}, {617, FrameRoute::exit},
        {619, FrameRoute::dataBlockNotice}, {620, FrameRoute::dataBlockNotice},
        {1101, FrameRoute::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeFrameCommand(c.id), c.route) << c.id;
}

TEST(Language, CountryOfTheLocaleName)
{
    struct Case {
        const char* locale;
        int32_t country;
    };
    // Among these cases only ko_KR gives 82; other full names, ko_KP included, give 1, while names
    // with no country part (C, POSIX, empty, null, "en", "en_", C.UTF-8) give 82.
    const Case cases[] = {
        {"ko_KR.UTF-8", 82}, {"ko_KR", 82},       {"en_US.UTF-8", 1}, {"de_DE@euro", 1},
        {"ko_KP.UTF-8", 1},  {"C", 82},           {"POSIX", 82},      {"", 82},
        {nullptr, 82},       {"en", 82},          {"C.UTF-8", 82},    {"en_", 82},
    };
    // A null locale is printed as "(null)", since streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(countryOfLocale(c.locale), c.country) << (c.locale ? c.locale : "(null)");
}

TEST(Language, SettingDecidesUnlessItIsZero)
{
    // A nonzero setting decides alone: 82 means Korean whatever the locale, 1 or 44 means not; 0
    // defers to the locale's country, Korean only for 82.
    EXPECT_TRUE(chooseKoreanUi(82, 1));
    EXPECT_FALSE(chooseKoreanUi(1, 82));
    EXPECT_FALSE(chooseKoreanUi(44, 82));
    EXPECT_TRUE(chooseKoreanUi(0, 82));
    EXPECT_FALSE(chooseKoreanUi(0, 1));
}

TEST(WindowPlacement, AbsurdRectanglesBecomeWindowSized)
{
    // The fallback is 654 wide and 370 tall.
    const Rect fallback{4, 6, 658, 376};
    EXPECT_EQ(saneRect({10, 20, 410, 320}, fallback), (Rect{10, 20, 410, 320}));
    // Right and bottom lie before left and top, so the origin is kept and the fallback size added:
    // 500 + 654 = 1154 and 500 + 370 = 870.
    EXPECT_EQ(saneRect({500, 500, 100, 100}, fallback), (Rect{500, 500, 1154, 870}));
    // The left edge is clamped to -32768 and the rectangle takes the fallback size from there:
    // -32768 + 654 = -32114 and 0 + 370 = 370.
    EXPECT_EQ(saneRect({INT32_MIN, 0, INT32_MAX, 10}, fallback), (Rect{-32768, 0, -32114, 370}));
    // A rectangle of sane size far off keeps its 100 x 100 size while its origin is clamped to
    // 32768.
    EXPECT_EQ(saneRect({2000000000, 2000000000, 2000000100, 2000000100}, fallback),
              (Rect{32768, 32768, 32868, 32868}));
}

TEST(WindowPlacement, AFrameNoScreenShowsFallsBackToTheDefault)
{
    const std::vector<Rect> screens = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    const Rect fallback{100, 100, 820, 590};
    // A frame lying wholly on the second screen is kept as saved.
    EXPECT_EQ(visibleFrameRect({1500, 50, 2200, 500}, screens, fallback), (Rect{1500, 50, 2200, 500}));
    // A minimised frame of the old days, saved at -32000.
    EXPECT_EQ(visibleFrameRect({-32000, -32000, -31840, -31969}, screens, fallback), fallback);
    // Frames that run past the right of the screens, or below them, take the fallback even though
    // part of each lies on a screen.
    EXPECT_EQ(visibleFrameRect({2550, 100, 3200, 600}, screens, fallback), fallback);
    EXPECT_EQ(visibleFrameRect({100, 1020, 800, 1500}, screens, fallback), fallback);
    // A session rectangle outside the 700 x 400 client area is replaced by the session fallback.
    EXPECT_EQ(visibleSessionRect({900, 900, 1554, 1270}, {0, 0, 700, 400}, {4, 6, 658, 376}),
              (Rect{4, 6, 658, 376}));
}
