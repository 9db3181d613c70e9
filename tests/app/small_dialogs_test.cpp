// The password keypad, the change-password, CRC information, caution and about dialogs.
#include "app/about_dlg.h"
#include "app/ch_pwd_dlg.h"
#include "app/crc_info_dlg.h"
#include "app/dlg_caution.h"
#include "app/pwd_keys_dlg.h"

#include "foundation/translation_tables.h"
#include "ui/edi.h"

#include "tests/app/dialog_fixture.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace app_testing;

// The keypad's characters in order: the digits, the letters, then backspace and delete as the last
// two entries. AllowedCharacters must match this character for character.
constexpr char kKeypadSet[] = "1234567890ACEFGHIJLPSYbdnortu\b\x7f";

TEST(PwdKeysDlgTest, TheKeysAreTheDisplaysCharactersWithBackspaceAndDelete)
{
    EXPECT_EQ(CPwdKeysDlg::AllowedCharacters(), QString::fromLatin1(kKeypadSet));
}

// The filter lets through only characters from the set. Of "BaAb7x", "B", "a" and "x" are not in
// it, so only "Ab7" reaches the field.
TEST(PwdKeysDlgTest, AFilteredFieldTakesOnlyTheKeypadsCharacters)
{
    CEdi edit(nullptr, platform::WindowHandle::None, 1168);
    edit.SetFilter(CPwdKeysDlg::AllowedCharacters(), 0);
    ui_testing::TestLog log;
    QTest::keyClicks(&edit, QStringLiteral("BaAb7x"));
    EXPECT_EQ(edit.text(), QStringLiteral("Ab7"));
}

// The keypad types into the edit handed to its constructor, not into whichever widget has focus.
TEST(PwdKeysDlgTest, AKeyPutsExactlyItsCharacterIntoTheTargetAndNeverReachesTheLog)
{
    ui_testing::TestLog log;
    QWidget window;
    auto *edit = new CEdi(&window, platform::WindowHandle::None, 1168);
    window.show();
    CPwdKeysDlg keypad(edit);
    ModalRunner runner([&](CChildDialog &dialog) {
        Click(dialog, 1244); // "o"
        Click(dialog, 1231); // "E"
        // The characters reach the edit through the event loop, so the script waits until both are
        // there before OK ends the modal run.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return edit->text().size() == 2; }));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(keypad.DoModal(), IDOK);
    EXPECT_EQ(edit->text(), QStringLiteral("oE"));
    // No button press may be logged, so a password entered on the keypad leaves no trace in the
    // log.
    EXPECT_FALSE(log.contains("Button"));
}

TEST(PwdKeysDlgTest, TheKeypadOpensBesideItsTarget)
{
    QWidget window;
    window.setGeometry(40, 60, 300, 100);
    auto *edit = new CEdi(&window, platform::WindowHandle::None, 1168);
    edit->setGeometry(10, 10, 120, 24);
    window.show();
    CPwdKeysDlg keypad(edit);
    ModalRunner runner([&](CChildDialog &dialog) {
        // The keypad's top-left corner is placed at the edit's top-right corner, both in global
        // coordinates.
        const QPoint edge = edit->mapToGlobal(QPoint(edit->width(), 0));
        EXPECT_EQ(dialog.pos(), edge);
        dialog.done(IDOK);
    });
    keypad.DoModal();
}

// lastUser goes to the dialog's constructor, entries is the expected combo content, and level is
// what Level() reports when the dialog is cancelled without a pick.
struct UserListCase {
    int lastUser;
    QStringList entries;
    int level; // before the user picks one
};

class ChPwdDlgUsers : public ::testing::TestWithParam<UserListCase> {};

TEST_P(ChPwdDlgUsers, OffersTheLevelsWithAPasswordUpToTheLastUsersOwn)
{
    CChPwdDlg dialog(GetParam().lastUser);
    ModalRunner runner([&](CChildDialog &) {
        auto *users = Control<QComboBox>(dialog, CChPwdDlg::IDC_USER);
        QStringList shown;
        for (int i = 0; i < users->count(); ++i)
            shown << users->itemText(i);
        EXPECT_EQ(shown, GetParam().entries);
        // The last entry, the highest level offered, is preselected.
        EXPECT_EQ(users->currentIndex(), users->count() - 1);
        dialog.done(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.Level(), GetParam().level);
}

// lastUser 0 offers nothing and reports level 0. Level 2 offers only "SO", and level 3 adds "OEM".
// In each case the level without a pick equals lastUser.
INSTANTIATE_TEST_SUITE_P(Levels, ChPwdDlgUsers,
                         ::testing::Values(UserListCase{0, {}, 0}, UserListCase{2, {"SO"}, 2},
                                           UserListCase{3, {"SO", "OEM"}, 3}));

TEST(ChPwdDlgTest, OkHandsOverTheThreeTextsAndThePickedLevel)
{
    ui_testing::TestLog log;
    CChPwdDlg dialog(3);
    ModalRunner runner([&](CChildDialog &) {
        // "v" is not a keypad character, so the field keeps "S42".
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_CURRENT), QStringLiteral("S42v"));
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_NEW), QStringLiteral("AbCxd"));
        auto *users = Control<QComboBox>(dialog, CChPwdDlg::IDC_USER);
        users->setCurrentIndex(0);
        // Qt emits activated only on user interaction, not from setCurrentIndex, so the test emits
        // it itself to make the dialog take the pick.
        emit users->activated(0);
        Click(dialog, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.CurrentPassword(), QStringLiteral("S42"));
    EXPECT_EQ(dialog.NewPassword(), QStringLiteral("AbCd")) << "x is no key of the display";
    // Nothing was typed into the confirmation field, so it hands over an empty text.
    EXPECT_EQ(dialog.Confirmation(), QString());
    // Entry 0 is "SO", which stands for level 2 even though the user's own level is 3.
    EXPECT_EQ(dialog.Level(), 2);
    EXPECT_FALSE(log.contains("AbCd"));

    dialog.ClearNewPassword();
    EXPECT_EQ(dialog.NewPassword(), QString());
    EXPECT_EQ(Control<CEdi>(dialog, CChPwdDlg::IDC_NEW)->text(), QString());
}

// The command shows the dialog again after a refused entry: what the user picked and the current
// password stay, only the new password is to be entered anew.
TEST(ChPwdDlgTest, ASecondRunKeepsTheLevelThatWasPickedAndTheCurrentPassword)
{
    CChPwdDlg dialog(3);
    ModalRunner runner([&](CChildDialog &) {
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_CURRENT), QStringLiteral("S42"));
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_NEW), QStringLiteral("AbCd"));
        // The confirmation differs from the new password on purpose; the dialog still ends with
        // IDOK and hands both texts over as typed.
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_CONFIRM), QStringLiteral("AbCe"));
        auto *users = Control<QComboBox>(dialog, CChPwdDlg::IDC_USER);
        users->setCurrentIndex(0);
        emit users->activated(0);
        Click(dialog, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(dialog.Level(), 2);
    dialog.ClearNewPassword();

    QStringList shown;
    // The second run first records the combo's text and entry count and both password fields as
    // the dialog reopens, then enters a matching new password.
    runner.SetScript([&](CChildDialog &) {
        auto *users = Control<QComboBox>(dialog, CChPwdDlg::IDC_USER);
        shown << users->currentText() << QString::number(users->count())
              << Control<CEdi>(dialog, CChPwdDlg::IDC_CURRENT)->text()
              << Control<CEdi>(dialog, CChPwdDlg::IDC_NEW)->text();
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_NEW), QStringLiteral("AbCd"));
        QTest::keyClicks(Control<CEdi>(dialog, CChPwdDlg::IDC_CONFIRM), QStringLiteral("AbCd"));
        Click(dialog, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // "SO" is still picked from the two entries and the current password is kept, while the
    // new-password field is empty after ClearNewPassword.
    EXPECT_EQ(shown, (QStringList{"SO", "2", "S42", ""}));
    EXPECT_EQ(dialog.Level(), 2) << "the level the user picked, not his own";
    EXPECT_EQ(dialog.CurrentPassword(), QStringLiteral("S42"));
    EXPECT_EQ(dialog.NewPassword(), QStringLiteral("AbCd"));
    EXPECT_EQ(dialog.Confirmation(), QStringLiteral("AbCd"));
}

TEST(ChPwdDlgTest, EachKeypadButtonTypesIntoItsOwnField)
{
    CChPwdDlg dialog(2);
    ModalRunner runner;
    const std::pair<int, int> buttons[] = {{CChPwdDlg::IDC_KEYS_CURRENT, CChPwdDlg::IDC_CURRENT},
                                           {CChPwdDlg::IDC_KEYS_NEW, CChPwdDlg::IDC_NEW},
                                           {CChPwdDlg::IDC_KEYS_CONFIRM, CChPwdDlg::IDC_CONFIRM}};
    // Each keypad button opens the keypad modally from inside the outer script, so the runner's
    // script is replaced by one that drives the keypad before each click.
    runner.SetScript([&](CChildDialog &outer) {
        for (const auto &[button, field] : buttons) {
            runner.SetScript([&](CChildDialog &keypad) {
                Click(keypad, 1229); // "A"
                // Delivers the posted character so it is in the field before the keypad closes and
                // the check below runs.
                testing_support::deliverPosted();
                keypad.done(IDOK);
            });
            Click(outer, button);
            EXPECT_EQ(Control<CEdi>(outer, field)->text(), QStringLiteral("A")) << field;
        }
        outer.done(IDCANCEL);
    });
    dialog.DoModal();
}

TEST(CrcInfoDlgTest, ShowsTheComputedAndTheStoredValueOfEachTable)
{
    // The test language is loaded so that CalcTableCrc has a table to check.
    ui_testing::TestLanguage language(1);
    std::uint16_t computed = 0;
    std::uint16_t stored = 0;
    ASSERT_TRUE(CalcTableCrc(computed, stored, LanguageTable()));
    // A precondition: if the test data were damaged, computed and stored would differ and the
    // dialog checks below would prove nothing.
    ASSERT_EQ(computed, stored) << "the test workbook is intact";
    CCRCInfoDlg dialog(3);
    // The number given to the constructor is shown unchanged as the language id.
    EXPECT_EQ(dialog.FieldText(CCRCInfoDlg::IDC_LANGUAGE_ID), QStringLiteral("3"));
    EXPECT_EQ(dialog.FieldText(CCRCInfoDlg::IDC_LANGUAGE_CALC), QString::number(computed));
    EXPECT_EQ(dialog.FieldText(CCRCInfoDlg::IDC_LANGUAGE_READ), QString::number(stored));
    // No parameter table loaded: nothing computed, nothing stored.
    EXPECT_EQ(dialog.FieldText(CCRCInfoDlg::IDC_PARAMS_CALC), QStringLiteral("0"));
    EXPECT_EQ(dialog.FieldText(CCRCInfoDlg::IDC_PARAMS_READ), QStringLiteral("0"));
}

TEST(DlgCautionTest, HidesTheBusyIndicatorWhenShown)
{
    int hidden = 0;
    CDlgCaution dialog([&] { ++hidden; });
    ModalRunner runner([&](CChildDialog &) {
        // The callback has run exactly once by the time the dialog is up, that is, when it was
        // shown.
        EXPECT_EQ(hidden, 1);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(AboutDlgTest, ShowsTheProgramsVersionThroughALanguageChange)
{
    CAboutDlg dialog("04.00.00.00");
    auto *version = Control<QLabel>(dialog, CAboutDlg::IDC_VERSION);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("04.00.00.00"));
    // Switching to language 1 and back must not replace the version with a translated text.
    dialog.OnLanguage(0, 1);
    dialog.OnLanguage(0, 0);
    EXPECT_EQ(version->text(), QStringLiteral("04.00.00.00"));
}

} // namespace
