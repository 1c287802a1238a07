/*
 * Holds the shell's fixed texts in constant tables and hands them out. frameMenus and
 * offeredSpeeds return spans over whole tables. popupText scans its table by id and picks the
 * language column. connectText builds the Connect/Disconnect item on top of popupText's 603 entry.
 */
#include "resources/menu_texts.h"

namespace {

// The {0, nullptr} entries are the separators, so their text pointer is null.
constexpr FrameMenuItem kFileItems[] = {
    {501, "Open Com&1"},
    {502, "Open Com&2"},
    {503, "Open Com&3"},
    {504, "Open Com&4"},
    {0, nullptr},
    {601, "Close                            Alt F4"},
    {0, nullptr},
    {617, "E&xit"},
};

constexpr FrameMenuItem kBoxItems[] = {
    {603, "Disconnect                    Home"},
    {0, nullptr},
    {604, "Verify System                     F1"},
    {605, "Update Channel Data          F2"},
    {606, "Update Software (Safe)      F3"},
    {607, "Update Software and Data (All)     F4"},
    {0, nullptr},
    {608, "Upload...                       PgUp"},
};

constexpr FrameMenuItem kWindowItems[] = {
    {610, "&Cascade"},
    {611, "Tile &Horizontal"},
    {612, "Tile &Vertical"},
    {609, "Arrange &Icons"},
    {0, nullptr},
    {616, "&Always On Top"},
};

constexpr FrameMenuItem kHelpItems[] = {
    {614, "&Release note..."},
    {0, nullptr},
    {615, "&About..."},
};

// Each FrameMenu takes its item span's size from its array, so adding an item needs no count kept
// by hand.
constexpr FrameMenu kMenus[] = {
    {"&File", kFileItems},
    {"DSTB", kBoxItems},
    {"Window", kWindowItems},
    {"Help", kHelpItems},
};

struct PopupText {
    int id;
    const char* english;
    const char* korean;
};

// The frame's window, help and exit ids (609-617) and the port ids 501-504 are absent here, so
// popupText gives nullptr for them. 602, 621, 622, 643 and 1100 appear only here. Both columns of
// 1100 hold the same English text.
constexpr PopupText kPopupTexts[] = {
    {601, "Close                        Alt+F4", "닫기                  Alt+F4"},
    {602, "Settings...", "포트 설정..."},
    {603, "Disconnect                Home", "연결 해제               Home"},
    {604, "Verify System                 F1", "시스템 점검               F1"},
    {605, "Update Channel Data       F2", "업데이트 채널 리스트      F2"},
    {606, "Update Software (Safe)    F3", "업데이트 소프트웨어       F3"},
    {607, "Update Firmware (All)      F4", "업데이트 펌웨어 전체      F4"},
    {608, "Upload...                    PgUp", "업로드...               PgUp"},
    {621, "Update Boot Loader      F5", "업데이트 부트로더       F5"},
    {622, "Update CAS M5          F6", "업데이트 CAS M5          F6"},
    {643, "Log to File...", "파일에 기록..."},
    {1100, "Clean Recent Files List", "Clean Recent Files List"},
};

constexpr SpeedChoice kSpeeds[] = {
    {38400, "38400"},
    {57600, "57600"},
    {115200, "115200"},
};

} // namespace

std::span<const FrameMenu> frameMenus() { return kMenus; }

const char* popupText(int id, bool korean)
{
    // A linear scan over the twelve entries, whose ids are all distinct.
    for (const PopupText& text : kPopupTexts) {
        if (text.id == id)
            return korean ? text.korean : text.english;
    }
    return nullptr;
}

const char* connectText(bool connected, bool korean)
{
    // While connected it reuses entry 603, so the Disconnect texts live in one place; only the
    // Connect texts are written here.
    if (connected)
        return popupText(603, korean);
    return korean ? "직렬 연결               Home" : "Connect                    Home";
}

// Chooses by the argument, not by koreanUi.
const char* productTitle(bool korean) { return korean ? "케스트럴 시험기" : "Kestrel Tester"; }

std::span<const SpeedChoice> offeredSpeeds() { return kSpeeds; }
