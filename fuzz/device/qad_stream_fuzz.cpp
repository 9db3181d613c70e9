// Feeds arbitrary bytes to the assembly of a Qad unit's image stream, two bytes a frame, and
// checks what must hold whatever the line carries: the text and the start candidates stay
// bounded, and every data set is an image that ends where its length word says.
//
// Input: the stream's payload bytes; pairs of them go in as the frames would bring them.
#include "device/block_data.h"
#include "fuzz/device/require.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CBlockData model;
    model.SetDeviceType(block_family::Qad);
    const CStringB frame("\xCD\xF3\x00\x00\x00\x00", 6);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        model.SetCurrentFrame(frame);
        if (model.AddStreamBytes(data[i], data[i + 1])) {
            const CStringB &image = model.SlowData();
            require(image.size() >= 6);
            require((static_cast<std::uint8_t>(image[2]) | static_cast<std::uint8_t>(image[3]) << 8) == image.size());
            require(image[0] == 13 && image[1] == 10 && image[4] == 1);
            require(model.FastDataPacket() == frame);
        }
        require(model.StartCandidates() <= CBlockData::MaxStartCandidates);
        require(model.RawData().size() <= 0x10000 + 4096 + 8);
    }
    return 0;
}
