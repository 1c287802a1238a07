/*
 * Checks the text that openFailureAdvice builds from OpenFailureFacts when a serial port fails to
 * open. For permission, missing-device and busy errors, the advice must name the group and join
 * command, the devices present or the programs holding the port, in English or Korean. When a fact
 * is unknown it must fall back to general advice, and for any other error it must give an empty
 * string. factsFor supplies one full set of facts, and each case changes only what it tests.
 */
#include "link/open_advice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

// Fills every fact, so each case sees the same group, user, two device lines and two holders,
// whatever the error number.
OpenFailureFacts factsFor(int error)
{
    OpenFailureFacts facts;
    facts.path = "/dev/ttyUSB0";
    facts.error = error;
    facts.group = "uucp";
    facts.user = "jmin";
    facts.devicesPresent = {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB1)",
                            "/dev/ttyUSB1"};
    // The second holder has no name, so only its PID may be shown: "PID 77" on its own line.
    facts.holders = {{4242, "minicom"}, {77, ""}};
    return facts;
}

} // namespace

// Each kind of failure, in both languages: the advice holds what the technician must act on.
TEST(OpenFailureAdvice, NamesWhatToDoForEachKindOfFailure)
{
    struct Case {
        int error;
        bool korean;
        std::vector<std::string> contains;
    };
    // EACCES and EPERM both lead to the group-join command; ENOENT, ENODEV and ENXIO list the
    // devices present; EBUSY lists the holders. Every expected part is matched as a substring, so
    // the order of the parts is not checked.
    const Case cases[] = {
        {EACCES, false, {"uucp", "\n    sudo usermod -aG uucp jmin\n", "log out and log in again"}},
        {EPERM, false, {"uucp", "sudo usermod -aG uucp jmin", "new login"}},
        {EACCES, true, {"uucp 그룹", "\n    sudo usermod -aG uucp jmin\n", "다시 로그인"}},
        {ENOENT, false,
         {"Serial devices present:\n    usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB1)\n"
          "    /dev/ttyUSB1\n",
          "\"Settings...\""}},
        {ENODEV, true,
         {"연결된 시리얼 장치:\n    usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 (ttyUSB1)\n"
          "    /dev/ttyUSB1\n",
          "\"포트 설정...\""}},
        {ENXIO, false, {"    /dev/ttyUSB1\n"}},
        {EBUSY, false, {"The port is held by:\n    minicom (PID 4242)\n    PID 77\n", "Close"}},
        {EBUSY, true, {"\n    minicom (PID 4242)\n    PID 77\n", "닫고"}},
    };
    for (const Case& c : cases) {
        // Tags each failure with the error number and language, because every case shares the same
        // EXPECT lines.
        SCOPED_TRACE(std::to_string(c.error) + (c.korean ? " korean" : " english"));
        const std::string advice = openFailureAdvice(factsFor(c.error), c.korean);
        for (const std::string& part : c.contains)
            EXPECT_NE(advice.find(part), std::string::npos) << part << "\n-- in --\n" << advice;
        ASSERT_FALSE(advice.empty());
        // The advice must not end with a line break.
        EXPECT_NE(advice.back(), '\n');
        // Every sentence is in the chosen language; only the indented lines (commands,
        // devices, programs) are the same in both.
        std::size_t start = 0;
        // Walks the advice one line at a time: for the last line find gives npos and the line runs
        // to the end.
        while (start < advice.size()) {
            std::size_t end = advice.find('\n', start);
            end = end == std::string::npos ? advice.size() : end;
            const std::string line = advice.substr(start, end - start);
            // A line counts as Korean when it holds any one of the listed bytes.
            const bool hangul = line.find_first_of("\xEA\xEB\xEC\xED") != std::string::npos;
            // rfind anchored at 0 only tests the prefix: lines starting with four spaces hold
            // commands, devices or programs, and may appear in either language.
            if (line.rfind("    ", 0) != 0) {
                EXPECT_EQ(hangul, c.korean) << line;
            }
            // Steps past the newline; after the last line, end equals size, so the loop stops.
            start = end + 1;
        }
    }
}

// What is not known is replaced by what works for most systems, or said plainly.
TEST(OpenFailureAdvice, UnknownFactsGiveGeneralAdvice)
{
    struct Case {
        int error;
        bool korean;
        std::string group, user;
        bool noDevices, noHolders;
        std::vector<std::string> contains, absent;
    };
    // An empty group or user gives the general command with dialout and $USER. Group root must
    // give no usermod line at all, and an empty device or holder list must drop the list wording
    // ("present", "PID").
    const Case cases[] = {
        {EACCES, false, "", "", false, false, {"sudo usermod -aG dialout $USER"}, {}},
        {EACCES, true, "", "", false, false, {"sudo usermod -aG dialout $USER"}, {}},
        // Names that are not plain words are quoted, so the line pastes safely into a shell.
        {EACCES, false, "dial out", "o'neil;rm", false, false,
         {"sudo usermod -aG 'dial out' 'o'\\''neil;rm'"}, {}},
        // Joining root would hand out the whole system: no command, ask the administrator.
        {EACCES, false, "root", "jmin", false, false, {"administrator", "dialout"}, {"usermod"}},
        {EPERM, true, "root", "jmin", false, false, {"관리자", "dialout"}, {"usermod"}},
        {ENOENT, false, "", "", true, false, {"No serial device", "plug the adapter in", "\"Settings...\""},
         {"present"}},
        {ENOENT, true, "", "", true, false, {"어댑터", "케이블", "\"포트 설정...\""}, {}},
        {EBUSY, false, "", "", false, true, {"Another program holds this port"}, {"PID"}},
        {EBUSY, true, "", "", false, true, {"다른 프로그램"}, {"PID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + (c.korean ? " korean " : " english ") + c.group);
        // Starts from the full facts and blanks only what the case names, so every other fact
        // stays as in the first test.
        OpenFailureFacts facts = factsFor(c.error);
        facts.group = c.group;
        facts.user = c.user;
        if (c.noDevices)
            facts.devicesPresent.clear();
        if (c.noHolders)
            facts.holders.clear();
        const std::string advice = openFailureAdvice(facts, c.korean);
        for (const std::string& part : c.contains)
            EXPECT_NE(advice.find(part), std::string::npos) << part << "\n-- in --\n" << advice;
        // The absent list catches text that must not appear, such as a usermod command for root.
        for (const std::string& part : c.absent)
            EXPECT_EQ(advice.find(part), std::string::npos) << part << "\n-- in --\n" << advice;
    }
}

TEST(OpenFailureAdvice, OtherFailuresHaveNone)
{
    // errno 0 and unrelated errors such as EIO or ENOTTY give no advice in either language.
    for (const int error : {0, EIO, EINVAL, ENOTTY, EAGAIN})
        for (const bool korean : {false, true}) {
            SCOPED_TRACE(std::to_string(error) + (korean ? " korean" : " english"));
            EXPECT_EQ(openFailureAdvice(factsFor(error), korean), "");
        }
}
