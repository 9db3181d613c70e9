#pragma once

#include "device/qad/serial_io.h"

#include <chrono>
#include <cstdint>

// The one live serial link behind the exported functions, and how they make new ones.
namespace qad {

struct LinkOptions {
    CSerialIO::Options serial;
    // How long _Identify waits for the frames, and _QueryQadDevice.
    std::chrono::milliseconds identifyWait{1000};
    std::chrono::milliseconds queryWait{2000};
    // A query that hears no byte at all for this long ends: a Qad unit streams without a
    // pause (a byte every 1.15 ms at 9600 baud), the adapter's port of a bus unit stays silent.
    std::chrono::milliseconds querySilence{200};
};

// Null while there is none.
CSerialIO *LiveLink();
// A number of its own for every link made, so that its maker knows it again; 0 while there
// is none.
std::uint64_t LiveLinkNumber();
// For the links made from now on; tests put a fake port and short waits here.
void SetLinkOptions(LinkOptions options);
LinkOptions DefaultLinkOptions();

} // namespace qad
