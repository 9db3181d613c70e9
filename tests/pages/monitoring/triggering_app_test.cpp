// The trigger in the whole program against the simulated Qen78 unit: rows defined on the
// trending page's triggering page, armed with the trend's start, the unit's data stream
// evaluated on a test clock, the fired record written with its window, the unit's memory
// unloaded beside it and both mailed to a real SMTP server.
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/common/wait.h"
#include "tests/pages/monitoring/vut_app_fixture.h"
#include "tests/mail/smtp_server_process.h"

#include "app/main_frame.h"
#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "pages/monitoring/page_trending.h"
#include "pages/monitoring/triggering_dlg.h"
#include "app/dialog_sheet.h"
#include "ui/child_property_sheet.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/prop_page.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"
#include "ui/tree_item_data.h"

#include <QCheckBox>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::SmtpServerProcess;

// 2023-11-14 22:13:20 UTC; every reading of the clock is half a second later than the one before.
constexpr double kStart = 1700000000.0;
constexpr int kInput = 281;
// Recorded beside the input by the trend.
constexpr int kOther = 282;

class TriggeringApp : public ::testing::Test {
protected:
    // The mail server refuses every mail.
    virtual bool refusing() const { return false; }

    void SetUp() override
    {
        m_server = std::make_unique<SmtpServerProcess>(refusing());
        CTriggerRecorder::SetProgramClock([this] {
            const double t = m_now;
            m_now += 0.5;
            return t;
        });
        m_h = std::make_unique<app_testing::AppHarness>(app_testing::Qen78OnlineOptions(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        m_unit = app_testing::ConnectQen78(*m_h, m_parent);
        ASSERT_NE(m_unit, nullptr) << m_h->logText().toStdString();
        ASSERT_TRUE(m_unit->GetParamTree(m_h->frame().handle()));
        LoadTranslationTable(kParameterTable);
        CConfiguration &c = *m_h->frame().Configuration();
        c.SetTrendTriggerPeriod(50);
        c.SetEMailServer(QStringLiteral("127.0.0.1"));
        c.SetEMailServerPort(m_server->Port());
        c.SetEMailSubject(QStringLiteral("Burner tripped"));
        c.SetEMailSender(QStringLiteral("torva@plant.test"));
        c.SetEMail(QStringLiteral("service@plant.test"));
        setInput(7);
    }
    void TearDown() override
    {
        // The trend goes before the program: a running one would hold up its close.
        if (m_h && trending() && trending()->IsTrendRunning()) {
            m_h->click(trending(), CPageTrending::IDC_START);
            m_h->waitFor([&] { return !trending()->IsProbing() && !trending()->IsTrendRunning(); });
        }
        m_h.reset();
        CTriggerRecorder::SetProgramClock({});
    }

    void setInput(std::uint8_t value)
    {
        m_h->simulator()->withUnit([value](sim::UnitModel &u) { u.setValue(kInput, 0, {value}); });
    }

    CPageTrending *trending()
    {
        return m_h->frame().DialogSheet()->PageAs<CPageTrending>(CPageTrending::PageIndex);
    }
    // The trend's rows head the trigger record: the input and one more parameter.
    bool defineTrend()
    {
        m_h->frame().DialogSheet()->Sheet()->SetCurFocus(CPageTrending::PageIndex);
        if (!m_h->waitFor([&] { return trending() && trending()->Tree()->FindItem(kOther, 0) != nullptr; }))
            return false;
        int rows = 0;
        for (int number : {kInput, kOther}) {
            trending()->Tree()->setCurrentItem(trending()->Tree()->FindItem(number, 0));
            trending()->OnBnClickedButtonAdd();
            ++rows;
            if (!m_h->waitFor([&] { return trending()->List()->rowCount() == rows; }))
                return false;
        }
        return true;
    }

    // The trending page's own triggering page, shown with "&Definition", with one row "input >
    // its current value" and the mail to the configured recipients.
    bool definePage()
    {
        if (!defineTrend()) {
            ADD_FAILURE() << "the trend's rows";
            return false;
        }
        if (!m_h->click(trending(), CPageTrending::IDC_DEFINITION))
            return false;
        m_page = trending()->findChild<CTriggeringDlg *>();
        if (!m_page || !m_h->waitFor([&] { return m_page->isVisible(); }))
            return false;
        // The page was made with the program, before the mail was configured: the user
        // switches the mail on and takes the configured recipients with "&Default".
        if (!m_page->IsMailChecked() && !m_h->click(m_page, CTriggeringDlg::IDC_MAIL_CHECK)) {
            ADD_FAILURE() << "mail check";
            return false;
        }
        if (!m_page->IsMailChecked() || !m_h->click(m_page, CTriggeringDlg::IDC_MAIL_DEFAULT)) {
            ADD_FAILURE() << "default " << m_page->IsMailChecked();
            return false;
        }
        QTreeWidgetItem *item = m_page->Tree()->FindItem(kInput, 0);
        if (!item)
            return false;
        m_page->Tree()->setCurrentItem(item);
        m_page->OnBnClickedAdd();
        if (!m_h->waitFor([&] { return m_page->RowCount() == 1; }))
            return false;
        for (const auto &[id, text] : {std::pair{CTriggeringDlg::IDC_BEFORE, "1"}, {CTriggeringDlg::IDC_AFTER, "1"}}) {
            m_page->findChild<CEdi *>(QString::number(id))->setText(QString::fromLatin1(text));
            if (!m_page->ValidateNumber(id))
                return false;
        }
        return true;
    }

    // Starts the trend and with it the run, lets the unit's value rise above the compare value
    // after a few samples and waits until the run has fired and stopped.
    bool fire()
    {
        // "Trigger &on" arms the page with the trend's start, which hands it the trend's keys.
        trending()->TriggerOnBox()->setChecked(true);
        if (!m_h->click(trending(), CPageTrending::IDC_START)
            || !m_h->waitFor([&] { return !trending()->IsProbing(); }) || !trending()->IsTrendRunning()
            || !trending()->TriggerOnBox()->isChecked())
            return false;
        if (!m_h->waitFor([&] { return m_page->TriggParamData().size() >= 4; }))
            return false;
        setInput(9);
        return m_h->waitFor([&] { return !m_page->Recorder().IsRunning(); }, 30s);
    }

    QByteArray file(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    double m_now = kStart;
    std::unique_ptr<SmtpServerProcess> m_server;
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    CAutomatQen78 *m_unit = nullptr;
    CTriggeringDlg *m_page = nullptr;
};

TEST_F(TriggeringApp, AFiredTriggerRecordsItsWindowAndMailsItWithTheUnitsMemory)
{
    ASSERT_TRUE(definePage());
    EXPECT_EQ(m_page->List()->GetItemText(0, CTriggeringDlg::ColumnEvent), QStringLiteral(">"));
    ASSERT_TRUE(fire()) << m_h->boxes().join(u'|').toStdString() << m_h->logText().toStdString();
    EXPECT_TRUE(m_h->logContains(QStringLiteral("Trigger fired.")));

    const QString recordPath = m_page->GetRecordFilePath(1, CPropPage::PageTriggering);
    const QByteArray record = file(recordPath);
    ASSERT_TRUE(record.contains("End date:")) << record.toStdString();
    // The lines between the head's mark and the end section: a zero line, the samples from one
    // second before the event to one second after it, a zero line.
    QList<QByteArray> lines = record.mid(record.indexOf('\v') + 1).split('\n');
    QStringList times;
    QStringList marks;
    QStringList inputs;
    QStringList others;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith("End date:"))
            continue;
        const QList<QByteArray> cells = QByteArray(line).split('\t');
        ASSERT_GE(cells.size(), 2);
        ASSERT_GE(cells.size(), 4) << record.toStdString();
        marks << QString::fromLatin1(cells[0]);
        times << QString::fromLatin1(cells[1]);
        inputs << QString::fromLatin1(cells[2]);
        others << QString::fromLatin1(cells[3]);
    }
    ASSERT_GE(times.size(), 5) << record.toStdString();
    const int event = static_cast<int>(marks.indexOf(QStringLiteral("1,")));
    ASSERT_GE(event, 1) << record.toStdString();
    EXPECT_EQ(marks.count(QStringLiteral("1,")), 1);
    // Samples every half second: two before the event and two after it.
    const double eventTime = CPropPage::GetFormatTime(times[event]);
    QStringList expected = {CPropPage::FormatTimestamp(eventTime - 1.0)};
    for (double t = eventTime - 1.0; t <= eventTime + 1.0; t += 0.5)
        expected << CPropPage::FormatTimestamp(t);
    expected << CPropPage::FormatTimestamp(eventTime + 1.0);
    EXPECT_EQ(times, expected) << record.toStdString();
    // Between the zero lines: the unit's values, the input 7 until the event and 9 from it on.
    const tTreeItemData *input = trending()->GetParamInfo(0, trending()->List());
    ASSERT_NE(input, nullptr);
    const auto text = [&](int value) {
        return QString::fromLatin1(CPropPage::FormatValue(value, static_cast<signed char>(input->nType),
                                                          static_cast<signed char>(input->nResolution)));
    };
    const QString seven = text(7);
    const QString nine = text(9);
    const QStringList wanted = {QStringLiteral("0.0"), seven, seven, nine, nine, nine, QStringLiteral("0.0")};
    EXPECT_EQ(inputs, wanted) << record.toStdString();
    for (int i = 1; i + 1 < others.size(); ++i)
        EXPECT_EQ(others[i], others[1]) << "the other parameter stays as the unit holds it";
    EXPECT_NE(others[1], QStringLiteral("0.0"));
    ASSERT_EQ(trending()->TriggerPoints().size(), 1u) << "the event is marked on the trend's chart";
    EXPECT_EQ(trending()->TriggerPoints().front().label, QStringLiteral("1"));
    EXPECT_EQ(trending()->TriggerPoints().front().time, eventTime);

    // The unit's memory, then the mail of both files.
    const QString unloadPath = CPropPage::GetUnloadFilePath(recordPath);
    ASSERT_TRUE(m_h->waitFor([&] { return m_server->HasMail(1); }, 60s)) << m_h->logText().toStdString();
    const QByteArray unload = file(unloadPath);
    EXPECT_TRUE(unload.contains("<AutomatName>")) << unload.left(200).toStdString();
    const QJsonObject arrived = m_server->Arrived(1);
    const QJsonArray parts = arrived[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[1]), record);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[2]), unload);
    EXPECT_EQ(arrived[QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              QStringList{QStringLiteral("service@plant.test")});
}

class TriggeringAppRefused : public TriggeringApp {
protected:
    bool refusing() const override { return true; }
};

TEST_F(TriggeringAppRefused, AMailTheServerRefusesGivesItsReasonAndTheFilesStay)
{
    ASSERT_TRUE(definePage());
    ASSERT_TRUE(fire()) << m_h->boxes().join(u'|').toStdString();
    const QString recordPath = m_page->GetRecordFilePath(1, CPropPage::PageTriggering);
    const QByteArray record = file(recordPath);
    const QString reason = QStringLiteral("Error2211: Failed to send the SMTP message: 554 5.7.1 Message refused by policy");
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->boxes().contains(reason); }, 60s))
        << m_h->boxes().join(u'|').toStdString() << m_h->logText().toStdString();
    EXPECT_TRUE(m_h->logContains(QStringLiteral("554 5.7.1 Message refused by policy")));
    EXPECT_EQ(file(recordPath), record);
    EXPECT_TRUE(file(CPropPage::GetUnloadFilePath(recordPath)).contains("<AutomatName>"));
    EXPECT_FALSE(m_server->HasMail(1));
}

// On a Vut unit: the triggering page of the trending page, shown with "&Definition", reads the
// unit's state; the first fuel runs in one stage, so its load is compared with a stage and its
// using mode with one of the modes the fuel allows, each chosen in its dialog.
using TriggeringVutApp = monitoring_testing::VutApp;

TEST_F(TriggeringVutApp, AStageAndAUsingModeAreChosenInTheirDialogs)
{
    ShowTab(CPageTrending::PageIndex);
    ASSERT_TRUE(Settled());
    ASSERT_TRUE(m_h->click(Page(), CPageTrending::IDC_DEFINITION));
    auto *page = Page()->findChild<CTriggeringDlg *>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(m_h->waitFor([&] { return page->isVisible() && !m_h->frame().WaitDlg()->isVisible(); }));
    for (const int number : {kLoad, kUsingModeFuel0}) {
        page->Tree()->setCurrentItem(page->Tree()->FindItem(number, 0));
        const int rows = page->RowCount();
        page->OnBnClickedAdd();
        ASSERT_TRUE(m_h->waitFor([&] { return page->RowCount() == rows + 1; })) << number;
    }
    const auto select = [&](int row) {
        page->List()->clearSelection();
        page->List()->selectRow(row);
        page->SelectValueCell(0);
        // Neither value has a range: only the dialogs behind "+" and "-" set it.
        EXPECT_FALSE(page->Slider()->isEnabled()) << row;
        EXPECT_TRUE(app_testing::AppHarness::control(page, CTriggeringDlg::IDC_PLUS)->isEnabled()) << row;
    };
    const auto cell = [&](int row) { return page->List()->GetItemText(row, CTriggeringDlg::ColumnValue); };
    const auto changed = [&](int row) {
        return CPropPage::GetBaseState(page->GetCellState(row, CTriggeringDlg::ColumnValue)) == 1;
    };

    select(0);
    Choose(QStringLiteral("P0"));
    page->OnBnClickedPlus();
    EXPECT_EQ(m_offered, (QStringList{QStringLiteral("0"), QStringLiteral("P0"), QStringLiteral("P1")}));
    EXPECT_EQ(page->CompareValue(0), 10001);
    EXPECT_EQ(cell(0).trimmed(), QStringLiteral("P0"));
    EXPECT_TRUE(changed(0));

    select(1);
    Choose(QStringLiteral("Modulating"));
    page->OnBnClickedMinus();
    EXPECT_EQ(m_offered, (QStringList{QStringLiteral("Modulating"), QStringLiteral("One stage")}));
    EXPECT_EQ(page->CompareValue(1), 0);
    EXPECT_EQ(cell(1), QStringLiteral("Modulating"));
    EXPECT_TRUE(changed(1));
    EXPECT_EQ(page->CompareValue(0), 10001) << "each row keeps its own value";

    // A cancelled dialog changes nothing.
    m_modal = [](CChildDialog &) { return IDCANCEL; };
    page->OnBnClickedPlus();
    EXPECT_EQ(page->CompareValue(1), 0);
    EXPECT_EQ(cell(1), QStringLiteral("Modulating"));
}

} // namespace
