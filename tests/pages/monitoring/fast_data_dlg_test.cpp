/*
 * Checks the fast data dialog against a recording device double and an injected clock. Each block
 * sent to the dialog's handle becomes a new top row holding its receive time and its bytes in hex,
 * and the list is capped at the newest rows. The fixture makes the double the frame's device
 * before each test body runs, so a dialog built in the test registers with it on construction, on
 * each tick of its box, and on destruction.
 */
#include "pages/monitoring/fast_data_dlg.h"

#include "device/automat.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records whom the fast blocks go to.
class FastDevice : public CAutomat {
public:
    // One FastData call; a None window with message 0 is how the tests see the dialog stop
    // receiving.
    struct Registration {
        platform::WindowHandle window;
        platform::MessageId msg;
    };
    // Appends every call, so the vector's order is the order in which the dialog registered and
    // unregistered.
    void FastData(Window window, MessageId msg) override { registrations.push_back({window, msg}); }
    // These identity queries answer 0 and leave the string untouched; none of these tests looks at
    // the device's identity.
    int GetAutomatName(CStringB *) override { return 0; }
    int GetAutomatNumber(CStringB *) override { return 0; }
    int GetBurnerID(CStringB *) override { return 0; }
    std::vector<Registration> registrations;
};

class FastDataDlgTest : public ::testing::Test {
protected:
    // Set in the constructor so it is in place before any dialog is built, and cleared in the
    // destructor so the frame never keeps a pointer to the destroyed double.
    FastDataDlgTest() { SetFrameAutomat(&m_device); }
    ~FastDataDlgTest() override { SetFrameAutomat(nullptr); }

    // A block as the device object sends it: synchronously, the string its own.
    static void send(CFastDataDlg &dialog, const CStringB &block)
    {
        // The copy lives on this frame for the whole synchronous send, so the borrowed payload
        // stays valid while the dialog handles it.
        CStringB owned = block;
        platform::sendMessage(dialog.handle(), WM_PARAMDATA, 0, 0, platform::Payload::borrowed(&owned));
    }

    FastDevice m_device;
    QDateTime m_now{QDate(2026, 12, 14), QTime(9, 5, 7)};
};

TEST_F(FastDataDlgTest, ABlockGoesOnTopWithItsTimeAndItsBytesInHex)
{
    CFastDataDlg dialog;
    // The injected clock makes the row times exact rather than wall-clock dependent.
    dialog.SetClock([this] { return m_now; });
    EXPECT_TRUE(dialog.ReceiveBox()->isChecked());
    CListCtrlCB &list = *dialog.DataList();
    EXPECT_EQ(list.horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(list.horizontalHeaderItem(1)->text(), QStringLiteral("Value"));

    // The explicit length keeps the trailing zero byte, which appears as "00" at the end of
    // "01AB00".
    send(dialog, CStringB("\x01\xab\x00", 3));
    m_now = m_now.addSecs(1);
    // Sent one second after the first block, so it becomes row 0 with the later time and an empty
    // value cell, pushing the first block down to row 1.
    send(dialog, CStringB());
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("2026-12-14 09:05:08"));
    EXPECT_EQ(list.GetItemText(0, 1), QString()) << "an empty block";
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("2026-12-14 09:05:07"));
    EXPECT_EQ(list.GetItemText(1, 1), QStringLiteral("01AB00"));
}

TEST_F(FastDataDlgTest, TheListKeepsTheNewestThousandAndOne)
{
    CFastDataDlg dialog;
    // Each block holds i's low byte and then its high byte, so every block differs and its row
    // shows which send it came from.
    for (int i = 0; i < CFastDataDlg::MaxRows + 5; ++i)
        send(dialog, CStringB(1, static_cast<char>(i & 0xFF)) + CStringB(1, static_cast<char>(i >> 8)));
    CListCtrlCB &list = *dialog.DataList();
    // MaxRows + 5 blocks sent and MaxRows + 1 kept, so the four oldest (sends 0 to 3) are dropped.
    ASSERT_EQ(list.rowCount(), CFastDataDlg::MaxRows + 1);
    const int last = CFastDataDlg::MaxRows + 4;
    EXPECT_EQ(list.GetItemText(0, 1), CFastDataDlg::HexText(CStringB(1, char(last & 0xFF)) + CStringB(1, char(last >> 8))));
    // With last = MaxRows + 4, oldest comes out as 4, the first send still kept, and it sits in
    // the bottom row, index MaxRows.
    const int oldest = last - CFastDataDlg::MaxRows;
    EXPECT_EQ(list.GetItemText(CFastDataDlg::MaxRows, 1),
              CFastDataDlg::HexText(CStringB(1, char(oldest & 0xFF)) + CStringB(1, char(oldest >> 8))));
}

TEST_F(FastDataDlgTest, TheDialogReceivesWhileItLivesAndTheBoxIsTicked)
{
    platform::WindowHandle handle;
    {
        CFastDataDlg dialog;
        handle = dialog.handle();
        // A new dialog with its box ticked registers its own handle once, asking for WM_PARAMDATA.
        ASSERT_EQ(m_device.registrations.size(), 1u);
        EXPECT_EQ(m_device.registrations[0].window, handle);
        EXPECT_EQ(m_device.registrations[0].msg, WM_PARAMDATA);

        // Unticking the box sends a None window with message 0, and ticking it again registers the
        // handle once more.
        dialog.ReceiveBox()->click();
        ASSERT_EQ(m_device.registrations.size(), 2u);
        EXPECT_EQ(m_device.registrations[1].window, platform::WindowHandle::None);
        EXPECT_EQ(m_device.registrations[1].msg, 0u);
        dialog.ReceiveBox()->click();
        ASSERT_EQ(m_device.registrations.size(), 3u);
        EXPECT_EQ(m_device.registrations[2].window, handle);
    }
    // Destroying the dialog adds a fourth call that unregisters it.
    ASSERT_EQ(m_device.registrations.size(), 4u);
    EXPECT_EQ(m_device.registrations[3].window, platform::WindowHandle::None) << "closed, nothing more is delivered";

    // Without a device the dialog opens empty and the box changes nothing.
    SetFrameAutomat(nullptr);
    // With no frame device, clicking the box adds no call to the double, whose count stays at 4.
    CFastDataDlg alone;
    alone.ReceiveBox()->click();
    EXPECT_EQ(alone.DataList()->rowCount(), 0);
    EXPECT_EQ(m_device.registrations.size(), 4u);
}

} // namespace
