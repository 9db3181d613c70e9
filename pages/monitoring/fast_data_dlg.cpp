/*
 * Shows the raw blocks sent with WM_PARAMDATA as rows of arrival time and hexadecimal bytes, the
 * newest at the top. The dialog registers its window with the frame's device object when built,
 * unregisters in its destructor, and follows the Receive box in between. Row times come from
 * m_clock, which tests can replace.
 */
#include "pages/monitoring/fast_data_dlg.h"

#include "app/dialog_buttons.h"
#include "device/automat.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/stat.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QHeaderView>

namespace {

// These are text ids for the two column titles, looked up with TranslateText.
constexpr unsigned kNameColumnText = 4593;
constexpr unsigned kValueColumnText = 130;
const QString kReceiveText = QStringLiteral("Recieve Data");

} // namespace

CFastDataDlg::CFastDataDlg(QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_pList(new CListCtrlCB(this, handle(), IDC_DATA_LIST))
    , m_pReceive(new QCheckBox(kReceiveText, this))
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    setWindowTitle(QStringLiteral("Fast data"));
    m_pReceive->setObjectName(QString::number(IDC_RECEIVE));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new CStat(this, handle(), IDC_LABEL, QStringLiteral("Fast data reception:")), 0, 0);
    grid->addWidget(m_pReceive, 0, 1);
    grid->addWidget(m_pList, 1, 0, 1, 2);
    AddEndButton(*this, *grid, 2, 2, IDOK, QStringLiteral("&Close"));
    resize(640, 420);
    connect(m_pReceive, &QCheckBox::clicked, this, [this] { OnReceiveClicked(); });
    // Registration happens before OnInitDialog ticks the box, so the box and the registration
    // agree from the start.
    Register(true);
    OnInitDialog();
}

CFastDataDlg::~CFastDataDlg()
{
    Register(false);
}

void CFastDataDlg::Register(bool on)
{
    // The hold is kept only for the call; without a device nothing is registered.
    if (const std::shared_ptr<CAutomat> automat = FrameAutomat())
        automat->FastData(on ? handle() : platform::WindowHandle::None, on ? WM_PARAMDATA : 0);
}

void CFastDataDlg::OnInitDialog()
{
    m_pReceive->setChecked(true);
    m_pList->setRowCount(0);
    m_pList->setColumnCount(0);
    // Zeroing the columns first drops any earlier ones before the two are set.
    m_pList->setColumnCount(2);
    m_pList->setShowGrid(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setHorizontalHeaderLabels({TranslateText(kNameColumnText), TranslateText(kValueColumnText)});
    // The widths are taken from the viewport at setup: 30% and 70% less 20 pixels, so a width of
    // 600 gives 180 and 400.
    const int width = m_pList->viewport()->width();
    m_pList->setColumnWidth(0, static_cast<int>(0.3 * width));
    m_pList->setColumnWidth(1, static_cast<int>(0.7 * width - 20));
    // The list's own font, three pixels taller, in a face whose digits line up.
    QFont font = m_pList->font();
    font.setFamily(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(QFontInfo(m_pList->font()).pixelSize() + 3);
    m_pList->setFont(font);
    OnLanguage(0, 0);
    TranslateCheckBox(0);
}

void CFastDataDlg::OnReceiveClicked()
{
    Register(m_pReceive->isChecked());
}

QString CFastDataDlg::HexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

platform::LResult CFastDataDlg::OnParamData(const platform::Message &message)
{
    // A message without a block still adds a row, with its time and an empty byte column.
    const CStringB *block = message.payload.get<const CStringB>();
    const QString time = m_clock().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString bytes = block ? HexText(*block) : QString();
    // Trimming happens before the insert, so the list holds at most MaxRows + 1 rows. For example,
    // 1001 rows are cut to 1000, then the new block makes 1001 again.
    if (m_pList->rowCount() > MaxRows)
        m_pList->setRowCount(MaxRows);
    m_pList->insertRow(0);
    m_pList->SetItemText(0, 0, time);
    m_pList->SetItemText(0, 1, bytes);
    return 0;
}

void CFastDataDlg::TranslateCheckBox(platform::LParam mode)
{
    // Mode 0 translates the label; any other mode shows it untranslated.
    m_pReceive->setText(mode == 0 ? TranslateString(kReceiveText) : kReceiveText);
}

platform::LResult CFastDataDlg::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_PARAMDATA:
        return OnParamData(message);
    case WM_LANGUAGE:
        TranslateCheckBox(message.lParam);
        return CChildDialog::windowProc(message);
    default:
        return CChildDialog::windowProc(message);
    }
}

void RunFastDataDialog()
{
    CFastDataDlg dialog;
    // The dialog runs on the stack, so its destructor unregisters once the dialog closes.
    dialog.DoModal();
}
