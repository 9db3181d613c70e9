/*
 * Declares the About dialog, its template id and the object id of its version label.
 */
#pragma once

#include "ui/child_dialog.h"

#include <QByteArray>

// "About Torva": the program's version.
class CAboutDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 4564;
    static constexpr int IDC_VERSION = 1308;

    explicit CAboutDlg(const QByteArray &version, QWidget *parent = nullptr);
    ~CAboutDlg() override;
};
