// What a technician can do when a port's device does not open: the lines shown under
// "<device>: <reason>" in the "Connection failed." box. The facts are gathered by the caller.
#pragma once

#include "platform/port_holders.h"

#include <string>
#include <vector>

struct OpenFailureFacts {
    std::string path;                         // the device that failed to open
    int error = 0;                            // errno of the open
    std::string group;                        // the device's group; empty when unknown
    std::vector<std::string> devicesPresent;  // labels of the serial devices there are
    std::vector<PortHolder> holders;          // programs holding the device
    std::string user;                         // the login name; empty when unknown
};

// Lines separated by '\n', without a final one; empty when there is nothing to advise.
//  - no permission (EACCES, EPERM): the group to join (dialout when unknown), the usermod
//    command for the user ($USER when unknown) and that it counts from the next login;
//    a device of group root gets no command, since joining root would open the whole system.
//  - no device (ENOENT, ENODEV, ENXIO): the serial devices present, indented, or that there
//    are none; and where the port's device is chosen.
//  - busy (EBUSY): each holding program with its PID, or that another program holds it.
std::string openFailureAdvice(const OpenFailureFacts& facts, bool korean);

// The facts the advice for `error` needs, looked up now: the device's group and the login
// name for a refusal, the devices present for a missing one, the holders for a busy one.
OpenFailureFacts gatherOpenFailureFacts(const std::string& path, int error);
