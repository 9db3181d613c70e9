// A text parameter on the change-parameter page in the whole program against the simulated Vut
// unit: typed in the text dialog behind "+", confirmed, written inside the unit's confirmation
// with the text's bytes and read back; what the unit refuses or does not keep marks the row
// failed and leaves the unit's text as it was.
#include "tests/pages/params/change_parameter_app_fixture.h"

#include "link/error_handler.h"
#include "pages/params/change_par_info_dlg.h"
#include "pages/params/edit_param.h"
#include "tests/sim/fault.h"
#include "tests/sim/memory_layout.h"
#include "ui/edi.h"

#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

// The unit's installation name: twelve bytes, "Hall 2" and zero bytes behind it.
constexpr int kName = 114;
constexpr std::size_t kNameLength = 12;

// "PLAnt7" in the twelve bytes of the name.
constexpr const char *kWritten = "write 114[0] 50 4C 41 6E 74 37 00 00 00 00 00 00";

class VutTextApp : public params_app_testing::ChangeParameterLoginApp {
protected:
    explicit VutTextApp(sim::UnitModel unit = sim::vutUnit())
        : ChangeParameterLoginApp(std::move(unit), 2, true)
    {
        m_modal = [this](CChildDialog &dialog) { return Answer(dialog); };
    }

    // What the user does in the text dialog: replaces the text by typing or by pasting it,
    // then leaves with the button.
    struct Entry {
        QString text;
        bool paste = false;
        int button = IDOK;
    };

    // Logs in and lists the text. The coupling page sets the unit's curve status (931) as the
    // pages come up, in a confirmed series of its own; the text is saved only once that series
    // is over, so that nothing but the case under test can fail the write.
    bool ListName()
    {
        return Connect() && Add(kName) && m_h->waitFor([&] {
                   return m_h->simulator()->unit().value(931, 0) == sim::Bytes{0}
                       && !Frame().ErrorHandler()->IsExclusive();
               });
    }

    // Picks the row and opens the text dialog with "+"; false when "+" is not there to click.
    bool EditName(const Entry &entry)
    {
        m_entry = entry;
        m_shown.reset();
        Page()->List()->clearSelection();
        Page()->List()->selectRow(Row(kName));
        Page()->SelectRow(0);
        return m_h->click(Page(), CPageChangeParameter::IDC_PLUS) && m_shown.has_value();
    }
    bool Save() { return m_h->click(Page(), CPageChangeParameter::IDC_SAVE); }
    sim::Bytes UnitName() { return m_h->simulator()->unit().value(kName, 0); }
    bool Wrote()
    {
        const std::vector<std::string> wire = WireOf(kName);
        return std::any_of(wire.begin(), wire.end(), [](const std::string &call) { return call.starts_with("write"); });
    }

    int Answer(CChildDialog &dialog)
    {
        if (auto *confirm = dynamic_cast<CChangeParInfoDlg *>(&dialog)) {
            m_confirmed = confirm->m_aRows;
            return IDOK;
        }
        auto *text = dynamic_cast<CEditParam *>(&dialog);
        if (!text)
            return IDOK;
        CEdi *edit = text->Edit();
        m_shown = edit->text();
        m_keypad = text->findChild<QPushButton *>(QString::number(CEditParam::IDC_KEYPAD))->isVisible();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        if (m_entry.paste)
            edit->insert(m_entry.text);
        else
            QTest::keyClicks(edit, m_entry.text);
        m_inEdit = edit->text();
        QTest::mouseClick(text->findChild<QPushButton *>(QString::number(m_entry.button)), Qt::LeftButton);
        return text->result();
    }

    Entry m_entry;
    // What the dialog showed when it opened, and what its edit held when the user left it.
    std::optional<QString> m_shown;
    QString m_inEdit;
    bool m_keypad = false;
    std::vector<tChangedParam> m_confirmed;
};

TEST_F(VutTextApp, ATextTypedInItsDialogIsWrittenWithItsBytesReadBackAndShown)
{
    ASSERT_TRUE(ListName()) << m_h->logText().toStdString();
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnActual), QStringLiteral("Hall 2"));
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QStringLiteral("Hall 2"));
    const qsizetype boxes = m_h->boxes().size();
    m_h->simulator()->clearTranscript();

    // Left with "Cancel": the row stays as it was and there is nothing to save.
    ASSERT_TRUE(EditName({QStringLiteral("SEt"), false, IDCANCEL}));
    EXPECT_EQ(*m_shown, QStringLiteral("Hall 2"));
    EXPECT_TRUE(m_keypad) << "the text takes the keypad's characters";
    EXPECT_FALSE(Page()->Slider()->isEnabled());
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QStringLiteral("Hall 2"));
    EXPECT_LT(State(kName), CPageChangeParameter::Changed);
    EXPECT_FALSE(app_testing::AppHarness::control(Page(), CPageChangeParameter::IDC_SAVE)->isEnabled());

    // Characters the keypad does not have are refused as they are typed.
    ASSERT_TRUE(EditName({QStringLiteral("PLA nt7")}));
    EXPECT_EQ(m_inEdit, QStringLiteral("PLAnt7"));
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QStringLiteral("PLAnt7"));
    EXPECT_EQ(State(kName), CPageChangeParameter::Changed);
    EXPECT_TRUE(WireOf(kName).empty()) << "nothing goes out before the save";

    ASSERT_TRUE(Save());
    ASSERT_TRUE(m_h->waitFor([&] { return State(kName) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    ASSERT_EQ(m_confirmed.size(), 1U);
    EXPECT_EQ(m_confirmed[0].actual, QStringLiteral("Hall 2"));
    EXPECT_EQ(m_confirmed[0].changed, QStringLiteral("PLAnt7"));
    const std::vector<std::string> wire = WireOf(kName);
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.front(), kWritten) << ::testing::PrintToString(wire);
    EXPECT_NE(std::find(wire.begin(), wire.end(), "read 114[0]"), wire.end())
        << "the text is read back after the write: " << ::testing::PrintToString(wire);
    // The unit takes the text only with the confirmation that closes the write.
    const std::vector<std::string> all = m_h->simulator()->callLog();
    const auto write = std::find(all.begin(), all.end(), std::string(kWritten));
    const auto confirmation
        = std::find_if(write, all.end(), [](const std::string &call) { return call.starts_with("write 911[0]"); });
    EXPECT_LT(confirmation, std::find(write, all.end(), "read 114[0]")) << ::testing::PrintToString(all);

    ASSERT_TRUE(m_h->waitFor([&] { return Free(); })) << m_h->logText().toStdString();
    EXPECT_EQ(UnitName(), sim::textBytes("PLAnt7", kNameLength, 0));
    EXPECT_EQ(State(kName), CPageChangeParameter::Written);
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnActual), QStringLiteral("PLAnt7"));
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QStringLiteral("PLAnt7"));
    EXPECT_FALSE(app_testing::AppHarness::control(Page(), CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_EQ(m_h->boxes().size(), boxes) << m_h->boxes().join(u'|').toStdString();
}

// A text pasted past the parameter's length goes out cut to it: the unit never sees more bytes
// than it has.
TEST_F(VutTextApp, ATextLongerThanTheParameterIsCutToItsLength)
{
    ASSERT_TRUE(ListName()) << m_h->logText().toStdString();
    m_h->simulator()->clearTranscript();
    ASSERT_TRUE(EditName({QStringLiteral("123456789012345678"), true}));
    EXPECT_EQ(m_inEdit.size(), 18);
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QStringLiteral("123456789012"));
    ASSERT_TRUE(Save());
    ASSERT_TRUE(m_h->waitFor([&] { return State(kName) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    const std::vector<std::string> wire = WireOf(kName);
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.front(), "write 114[0] 31 32 33 34 35 36 37 38 39 30 31 32");
    EXPECT_EQ(UnitName(), sim::textBytes("123456789012", kNameLength));
}

// How a text the unit does not take ends: the row is marked failed, the failure is shown, the
// page shows the text the unit still holds, and the unit keeps it.
struct Refusal {
    const char *name;
    // Readies the unit before the page reads the text.
    void (*before)(sim::UnitModel &);
    // Readies the unit before the save.
    void (*atSave)(sim::Simulator &);
    // Whether the text goes out at all, and how the last message shown begins.
    bool sent;
    const char *box;
    friend void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }
};

class VutTextRefusedApp : public VutTextApp, public ::testing::WithParamInterface<Refusal> {
protected:
    VutTextRefusedApp()
        : VutTextApp([] {
            sim::UnitModel unit = sim::vutUnit();
            GetParam().before(unit);
            return unit;
        }())
    {
    }
};

TEST_P(VutTextRefusedApp, TheRowIsMarkedFailedAndTheUnitKeepsItsText)
{
    const Refusal &r = GetParam();
    ASSERT_TRUE(ListName()) << m_h->logText().toStdString();
    const sim::Bytes held = UnitName();
    const qsizetype boxes = m_h->boxes().size();
    ASSERT_TRUE(EditName({QStringLiteral("PLAnt7")}));
    m_h->simulator()->clearTranscript();
    r.atSave(*m_h->simulator());
    ASSERT_TRUE(Save());

    ASSERT_TRUE(m_h->waitFor([&] { return State(kName) == CPageChangeParameter::Failed; }))
        << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return Free(); })) << m_h->logText().toStdString();
    EXPECT_EQ(Wrote(), r.sent) << ::testing::PrintToString(WireOf(kName));
    EXPECT_EQ(UnitName(), held);
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnActual), QStringLiteral("Hall 2"));
    ASSERT_GT(m_h->boxes().size(), boxes) << "the failure is shown";
    EXPECT_TRUE(m_h->boxes().back().startsWith(QLatin1String(r.box))) << m_h->boxes().join(u'|').toStdString();
    EXPECT_TRUE(Page()->Tree()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VutTextRefusedApp,
    ::testing::Values(
        Refusal{"RefusedByTheUnit", [](sim::UnitModel &) {},
                [](sim::Simulator &s) {
                    s.addFault(sim::namedFault("refused-error-bit")->onParameter(kName).on(sim::code::WriteParam).always());
                },
                true, "Error"},
        // Another party holds the text: the unit takes the write, the read-back shows the old one.
        Refusal{"NotKeptByTheUnit", [](sim::UnitModel &) {},
                [](sim::Simulator &s) { s.withUnit([](sim::UnitModel &u) { u.vut.held.insert({kName, 0}); }); }, true,
                "Error2010: The writing was not successful!"},
        // The unit answers fewer bytes than it describes: a text of that length does not fit the
        // parameter and is not sent.
        Refusal{"ShorterThanDescribed",
                [](sim::UnitModel &u) { u.parameter(kName).elements[0] = sim::textBytes("Hall 2", 8, 0); },
                [](sim::Simulator &) {}, false, "Error2203: Parameter is out of range!"}),
    [](const auto &info) { return std::string(info.param.name); });

// A user below the text's write level sees it, but cannot open its dialog.
class VutTextReadOnlyApp : public VutTextApp {
protected:
    VutTextReadOnlyApp()
        : VutTextApp([] {
            sim::UnitModel unit = sim::vutUnit();
            for (sim::VutDescriptor &d : unit.vut.descriptors)
                if (d.number == kName)
                    d.writeLevel = 3;
            unit.parameter(kName).writeLevel = 3;
            return unit;
        }())
    {
    }
};

TEST_F(VutTextReadOnlyApp, ATextAboveTheUsersWriteLevelCannotBeEdited)
{
    ASSERT_TRUE(ListName()) << m_h->logText().toStdString();
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnActual), QStringLiteral("Hall 2"));
    EXPECT_EQ(Cell(kName, CPageChangeParameter::ColumnRequested), QString());
    EXPECT_FALSE(EditName({QStringLiteral("PLAnt7")}));
    EXPECT_FALSE(m_shown.has_value());
    EXPECT_LT(State(kName), CPageChangeParameter::Changed);
}

} // namespace
