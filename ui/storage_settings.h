#pragma once

#include "ui/settings_page.h"

class CEdi;
class CStat;
class QLineEdit;

// What the backup and the log page share: how many months their files are kept (0, which keeps
// every file, to 99), checked when the user leaves the page and when the sheet's OK is pressed.
class CStorageTimePage : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int IDC_STORAGE_TIME = 1158;

    // Valid: one or two digits. A refused text is replaced by the stored time, with a message.
    bool CheckFields();
    bool OnKillActive() override { return CheckFields(); }

    CEdi *StorageTimeEdit() const { return m_pStorageTime; }

protected:
    CStorageTimePage(int templateId, const char *className, CConfiguration &configuration, QWidget *parent,
                     platform::WindowHandle parentWindow);
    ~CStorageTimePage() override;

    virtual int StoredTime() const = 0;
    // The months of the edit; valid only after CheckFields passed.
    int EnteredTime() const;
    // A read-only field of the form.
    QLineEdit *ReadOnlyField(int controlId, const QString &text);

    CEdi *m_pStorageTime;

private:
    const char *m_szClassName;
};

// The backup page: how long backup files are kept; their file name basis is only shown.
class CBackupSettings : public CStorageTimePage {
    Q_OBJECT

public:
    static constexpr int IDD = 148;
    static constexpr int IDC_FILE_BASE = 1157;

    explicit CBackupSettings(CConfiguration &configuration, QWidget *parent = nullptr,
                             platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CBackupSettings() override;

    void Apply() override;

protected:
    int StoredTime() const override;

private:
    QString m_sDefaultDir;
};

// The log page: how long log files are kept; their path and the logging level are only shown.
class CLogSettings : public CStorageTimePage {
    Q_OBJECT

public:
    static constexpr int IDD = 149;
    static constexpr int IDC_FILE_BASE = 1159;
    static constexpr int IDC_LEVEL = 1160;

    explicit CLogSettings(CConfiguration &configuration, QWidget *parent = nullptr,
                          platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CLogSettings() override;

    void Apply() override;

protected:
    int StoredTime() const override;
};
