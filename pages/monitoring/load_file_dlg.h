#pragma once

#include "ui/child_dialog.h"

#include <QDateTime>
#include <QString>

class CButt;
class CPropPage;
class QFileInfo;
class QPlainTextEdit;
class QTableWidget;

// "Files to load ": chooses a profile or a record file of one folder to load, newest first,
// and deletes chosen ones. The folder and the extension come from the entry path; a record
// (".dtd") lists trend and trigger records together. In record mode only records with a
// readable unload file beside them are listed, with the identity that file holds.
//
// The caller sets m_pOwner, m_strPath and m_nMode, runs DoModal and on IDOK reads m_strPath
// (and m_strUnloadPath in record mode).
class CLoadFileDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 198;
    static constexpr int IDC_FILES_LABEL = 1103;
    static constexpr int IDC_INFORMATION = 1105;
    static constexpr int IDC_INFORMATION_LABEL = 1106;
    static constexpr int IDC_DELETE = 1109;
    static constexpr int IDC_FILE_LIST = 1268;
    static constexpr int RecordMode = 1;
    static constexpr int ProfileMode = 0;
    // A record file is listed only when its first bytes hold the head's end mark.
    static constexpr qint64 RecordMarkSearchBytes = 512 * 1024;

    enum Column { ColDate = 0, ColLoadFile = 1, ColUnloadFile = 2 };

    explicit CLoadFileDlg(QWidget *parent = nullptr);
    ~CLoadFileDlg() override;

    // Fills the list from m_strPath and m_nMode, then runs the dialog modally.
    int DoModal();

    CPropPage *m_pOwner = nullptr;
    int m_nMode = RecordMode;
    QString m_strPath;
    QString m_strUnloadPath;

    QTableWidget *FileList() const { return m_pList; }
    QPlainTextEdit *InformationBox() const { return m_pInformation; }
    // The column of the device name, burner ID and description in the present mode.
    int AutomatColumn() const { return IsRecordMode() ? 3 : 2; }

    void OnBnClickedButtonDelete();
    void OnBnClickedOk();
    void OnDoubleClick();

    // The folder and the name pattern that list the entries of a path: the path's extension,
    // "dtd" widened to "dt*"; "*" without an extension; an empty pattern for a path without a
    // name.
    struct tSearch {
        QString folder;
        QString pattern;
    };
    static tSearch SearchOf(const QString &path);
    // "%u-%02u-%02u %02u:%02u" of the local time.
    static QString DateText(const QDateTime &time);
    // Whether the record file's first bytes hold the vertical tab that ends its head.
    static bool HasRecordMark(const QString &path);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The file's creation time; where the file system keeps none, its last change.
    virtual QDateTime CreationTime(const QFileInfo &info) const;

private:
    bool IsRecordMode() const { return m_nMode == RecordMode; }
    void OnInitDialog();
    void SetupColumns();
    void AdjustColumnWidths();
    void InsertItemsToList();
    void AddFile(const QString &path, const QDateTime &created);
    void OnSelectionChanged();
    void SelectRow(int row);
    QString Cell(int row, int column) const;

    QTableWidget *m_pList;
    QPlainTextEdit *m_pInformation;
    CButt *m_pLoad;
    CButt *m_pDelete;
    CButt *m_pCancel;
};
