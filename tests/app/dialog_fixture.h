#pragma once

// What the dialog tests share: modal dialogs run in place of a user, message boxes answered and
// recorded, the log in a temporary folder.

#include "foundation/message_box_style.h"
#include "ui/child_dialog.h"

#include "tests/common/recording_log_host.h"
#include "tests/common/wait.h"
#include "tests/ui/ui_fixture.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace app_testing {

// A control of the dialog by its control id (its object name).
template<class T = QWidget>
T *Control(QWidget &dialog, int id)
{
    return dialog.findChild<T *>(QString::number(id));
}

inline void Click(QWidget &dialog, int id)
{
    auto *button = Control<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    ASSERT_TRUE(button->isEnabled()) << "button " << id << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
}

// While it lives, DoModal shows each dialog without blocking, lets the test's script act on it,
// and runs the event loop until the dialog has ended; DoModal answers what it ended with.
class ModalRunner {
public:
    using Script = std::function<void(CChildDialog &dialog)>;

    explicit ModalRunner(Script script = {})
        : m_script(std::move(script))
    {
        CChildDialog::SetModalHook([this](CChildDialog &dialog) { return Run(dialog); });
    }
    ~ModalRunner() { CChildDialog::SetModalHook({}); }
    ModalRunner(const ModalRunner &) = delete;
    ModalRunner &operator=(const ModalRunner &) = delete;

    void SetScript(Script script) { m_script = std::move(script); }
    int runs = 0;

private:
    int Run(CChildDialog &dialog)
    {
        ++runs;
        dialog.setResult(-1);
        dialog.show();
        // A copy: the script may give the runner the next dialog's script.
        if (const Script script = m_script)
            script(dialog);
        if (!testing_support::processEventsUntil([&] { return !dialog.isVisible(); }))
            ADD_FAILURE() << "the dialog did not end";
        return dialog.result();
    }

    Script m_script;
};

} // namespace app_testing
