// A pseudo-terminal standing in for a serial device, and a private folder for its UUCP lock
// files: the ground of every test of locks and holders.
#pragma once

#include "platform/uucp_lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

class LockFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kestrel-locks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        setUucpLockFolders({folder.string()});
        ASSERT_EQ(openpty(&master, &peerSlave, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
        char name[128] = {};
        ASSERT_EQ(ttyname_r(peerSlave, name, sizeof name), 0);
        path = name;
    }

    void TearDown() override
    {
        setUucpLockFolders({});
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(folder, ignored);
        if (master >= 0)
            close(master);
        if (peerSlave >= 0)
            close(peerSlave);
    }

    std::filesystem::path folder;   // the only lock folder while the test runs
    std::string path;               // the device
    int master = -1;
    int peerSlave = -1;             // this process holds the device as well
};
