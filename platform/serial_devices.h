// The serial devices a technician can pick for a port, as the system shows them now.
#pragma once

#include <string>
#include <vector>

struct SerialDeviceEntry {
    std::string path;   // what goes into Com<n>=
    std::string label;  // what the technician sees
};

// In this order, each path once:
//  1. <dev>/serial/by-id/* by name, labelled "<by-id name> (<device it points to>)"; these
//     names stay the same whichever order adapters are plugged in. Dangling links are left out.
//  2. <dev>/ttyUSB<n>, then <dev>/ttyACM<n>, by number (ttyUSB2 before ttyUSB10), labelled
//     with their path; an adapter listed by id is listed here too.
//  3. <dev>/ttyS<n> whose <sys>/class/tty/ttyS<n>/type reads a nonzero number: the 8250 driver
//     creates phantom ports of type 0, which open but never carry a byte.
// A missing or unreadable folder contributes nothing.
std::vector<SerialDeviceEntry> listSerialDevices(const std::string& devFolder = "/dev",
                                                 const std::string& sysFolder = "/sys");

// The group that owns the device node (a link is followed); empty when unknown.
std::string deviceGroupName(const std::string& path);
