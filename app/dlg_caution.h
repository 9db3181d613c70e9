#pragma once

#include "ui/child_dialog.h"

#include <functional>

// "Caution": the safety notice shown once per run before the first login. Its three lines are
// language keys, so each language words the notice itself.
class CDlgCaution : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 208;

    // hideBusy: hides the busy indicator, which would otherwise stand over the notice.
    explicit CDlgCaution(std::function<void()> hideBusy = {}, QWidget *parent = nullptr);
    ~CDlgCaution() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::function<void()> m_hideBusy;
};
