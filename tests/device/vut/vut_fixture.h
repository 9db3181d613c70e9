#pragma once

// A Vut device object without a link, with the windows around it, and pages built from a few
// descriptor records: enough to test what the object computes from pages and status words.

#include "device/app_main_window.h"
#include "device/vut/automat_vut.h"

#include "tests/common/frame_double.h"
#include "tests/device/recorder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace vut_testing {

using device_testing::Recorder;

// One descriptor record of page 5, as the unit writes it.
struct Rec {
    int number = 0;
    std::uint8_t type = 2;
    std::uint8_t resolution = 0;
    std::uint8_t unit = 0;
    std::uint8_t edit = 4;
    std::int32_t min = 0;
    std::int32_t max = 1000;
    std::uint8_t writeLevel = 0;
    std::uint8_t readLevel = 0;
    std::uint8_t filter = 0xF0;
    std::uint8_t count = 1;
    std::uint8_t page = 0;
    std::uint16_t offset = 0;
};

inline void PutWord(CStringB &bytes, int value)
{
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
}

inline void PutLong(CStringB &bytes, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    PutWord(bytes, static_cast<int>(v & 0xFFFF));
    PutWord(bytes, static_cast<int>(v >> 16));
}

inline CStringB Record(const Rec &r)
{
    CStringB bytes;
    bytes.append(static_cast<char>((r.type & 0x1F) | (r.resolution << 5)));
    bytes.append(static_cast<char>((r.unit & 0x1F) | (r.edit << 5)));
    PutWord(bytes, 0);
    PutLong(bytes, r.min);
    PutLong(bytes, r.max);
    bytes.append(static_cast<char>((r.writeLevel & 0x0F) | (r.readLevel << 4)));
    bytes.append(static_cast<char>(r.filter));
    bytes.append(static_cast<char>(r.count));
    bytes.append(static_cast<char>(r.page));
    PutWord(bytes, r.offset);
    PutWord(bytes, 0);
    return bytes;
}

// Pages 5 and 7 of records in number order; the numbers of each group of 20 run from its
// first number on without gaps, as the unit lays them out.
inline void SetDescriptorPages(std::vector<CStringB> &pages, const std::vector<Rec> &records)
{
    if (pages.size() < 9)
        pages.resize(9);
    CStringB descriptors;
    int lastGroup = 0;
    for (const Rec &r : records) {
        descriptors += Record(r);
        lastGroup = std::max(lastGroup, (r.number - 1) / 20);
    }
    CStringB groups;
    for (int k = 0; k <= lastGroup + 1; ++k) {
        int before = 0;
        for (const Rec &r : records)
            before += (r.number - 1) / 20 < k ? 1 : 0;
        PutWord(groups, before);
    }
    pages[CAutomatVut::PageDescriptors] = descriptors;
    pages[CAutomatVut::PageGroups] = groups;
}

inline void SetReferences(std::vector<CStringB> &pages, std::initializer_list<std::pair<int, int>> references)
{
    if (pages.size() < 9)
        pages.resize(9);
    CStringB &page = pages[CAutomatVut::PARANRDEFPAGE];
    for (const auto &[reference, number] : references) {
        if (page.size() < 2 * reference + 2)
            page.resize(2 * reference + 2, '\0');
        page[2 * reference] = static_cast<char>(number & 0xFF);
        page[2 * reference + 1] = static_cast<char>(number >> 8);
    }
}

class VutTest : public ::testing::Test {
protected:
    VutTest()
    {
        SetAppMainWindow(frame.handle());
        frame.family = 0;
        frame.status = 0x01;
        device = std::make_unique<CAutomatVut>();
        device->Init(parent.handle(), frame.handle(), true, CStringB(), nullptr);
    }
    ~VutTest() override
    {
        device.reset();
        SetAppMainWindow(platform::WindowHandle::None);
    }

    // Status word with its complement, as the unit sends it.
    bool Set(int index, std::uint16_t value)
    {
        return device->Status().SetValue(index, value, static_cast<std::uint16_t>(~value));
    }

    testing_support::FrameDouble frame;
    Recorder parent;
    Recorder caller;
    std::unique_ptr<CAutomatVut> device;
};

} // namespace vut_testing
