/*
 * Helpers and a gtest fixture for decoding memory images into a CBlockData. The free functions
 * build byte strings: Bytes from integer literals, ToBytes and Image from the simulator's byte
 * vectors, and LoginAt a login record for one level. ImageTest registers its frame double as main
 * window and as the model's notify window in SetUp; Load sets the family before the raw data, and
 * Entry, Value and Count read back the parameter map and the messages the frame received.
 */
#pragma once

#include "device/app_main_window.h"
#include "device/block_data.h"

#include "tests/common/frame_double.h"
#include "tests/common/qt_printers.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace testing_support {

// Each value is narrowed to a char in order, so Bytes({0x34, 0x12}) gives two bytes, 0x34 first.
inline CStringB Bytes(std::initializer_list<int> values)
{
    CStringB text;
    for (const int v : values)
        text.append(static_cast<char>(v));
    return text;
}

inline tLogin LoginAt(std::uint16_t level)
{
    tLogin login;
    login.nUsr = level;
    // Level 3 gives nEbene 3 * 256 + 2 = 770.
    login.nEbene = level * 256u + 2;
    return login;
}

inline CStringB ToBytes(const sim::Bytes &bytes)
{
    // The length is passed explicitly, so zero bytes inside the vector are kept.
    return CStringB(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline CStringB Image(const std::vector<sim::ImageBlock> &blocks)
{
    return ToBytes(sim::buildImage(blocks));
}

// A data model whose log lines and messages go to a frame double, which is also the main
// window that descriptors report broken complements to.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppMainWindow(m_frame.handle());
        m_data.SetNotifyWnd(m_frame.handle());
    }
    void TearDown() override { SetAppMainWindow(platform::WindowHandle::None); }

    // Decodes an image of the family; the test fails when it is refused.
    void Load(std::uint8_t family, const std::vector<sim::ImageBlock> &blocks)
    {
        // The family is set first so that the image is decoded as that family.
        m_data.SetDeviceType(family);
        // A failed ASSERT inside this void helper returns only from Load; the calling test goes on
        // unless it checks for a fatal failure.
        ASSERT_TRUE(m_data.SetRawData(Image(blocks)));
    }

    const CParamInfoValue *Entry(int number) const
    {
        const CParamMap &map = const_cast<CBlockData &>(m_data).Parameters().Map();
        const auto it = map.find(static_cast<std::uint16_t>(number));
        // Numbers are cast to 16 bits before the lookup; an absent number gives null.
        return it == map.end() ? nullptr : &it->second;
    }

    CStringB Value(int number) const
    {
        const CParamInfoValue *entry = Entry(number);
        // An absent entry yields a readable marker, so a comparison fails with text instead of
        // dereferencing null.
        return entry ? entry->data.sValue : CStringB("<missing>");
    }

    int Count(platform::MessageId id) const
    {
        int n = 0;
        for (const auto &r : m_frame.received)
            n += r.id == id ? 1 : 0;
        return n;
    }

    FrameDouble m_frame;
    CBlockData m_data;
};

} // namespace testing_support
