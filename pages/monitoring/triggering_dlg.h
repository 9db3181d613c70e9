#pragma once

#include "pages/monitoring/trigger_mail.h"
#include "pages/monitoring/trigger_profile.h"
#include "pages/monitoring/trigger_recorder.h"
#include "ui/insert_list_item.h"
#include "ui/prop_page.h"

#include <QRect>

#include <cstdint>
#include <optional>
#include <vector>

class CAutoRepeatButton;
class CAutomat;
class CButt;
class CEdi;
class CListCtrlCB;
class CPageTrending;
class CSlider;
class CStat;
class CTreeCtrlIn;
class IPageFrame;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;

// The triggering page: up to seven trigger rows, each a condition on one periodic parameter
// value, combined left to right; how many events are ignored before recording, how many are
// recorded, the seconds before and after each event, the record file's name, a profile that
// stores all of this and whether the record is mailed. A sizable window of its own, owned by
// the trending page, which creates it hidden, shows it and starts and stops its runs; "&OK"
// and the window's close only hide it. UI thread only.
class CTriggeringDlg : public CPropPage, public CInsertListItem {
    Q_OBJECT

public:
    static constexpr int IDD = 4597;

    // Control ids.
    static constexpr int IDC_SLIDER = 1000;
    static constexpr int IDC_PLUS = 1010;
    static constexpr int IDC_MINUS = 1011;
    static constexpr int IDC_PROFILE_LOAD = 1059;
    static constexpr int IDC_MAIL_TEST = 1060;
    static constexpr int IDC_DESCRIPTION = 1068;
    static constexpr int IDC_DESCRIPTION_LABEL = 1069;
    static constexpr int IDC_RECORD_GROUP = 1076;
    static constexpr int IDC_RECORD_COUNT_CHECK = 1078;
    static constexpr int IDC_MAIL_CHECK = 1079;
    static constexpr int IDC_BEFORE = 1080;
    static constexpr int IDC_AFTER = 1081;
    static constexpr int IDC_RECORD_COUNT = 1082;
    static constexpr int IDC_ACTIVATE_AFTER = 1086;
    static constexpr int IDC_EVENTS_LABEL = 1087;
    static constexpr int IDC_AFTER_LABEL = 1088;
    static constexpr int IDC_AFTER_UNIT = 1089;
    static constexpr int IDC_BEFORE_UNIT = 1090;
    static constexpr int IDC_RECORD_LABEL = 1123;
    static constexpr int IDC_ADD = 1208;
    static constexpr int IDC_DEL = 1209;
    static constexpr int IDC_REMALL = 1210;
    static constexpr int IDC_ROWS_GROUP = 1211;
    static constexpr int IDC_PROFILE_SAVE = 1213;
    static constexpr int IDC_LIST = 1214;
    static constexpr int IDC_RECIPIENTS = 1215;
    static constexpr int IDC_RECORD_NAME = 1216;
    static constexpr int IDC_PROFILE_NAME = 1217;
    static constexpr int IDC_MAX_TEXT = 1248;
    static constexpr int IDC_MIN_TEXT = 1249;
    static constexpr int IDC_TREE = 1318;
    static constexpr int IDC_PROFILE_GROUP = 1321;
    static constexpr int IDC_BEFORE_LABEL = 1328;
    static constexpr int IDC_ACTIVATE_LABEL = 1329;
    static constexpr int IDC_MAIL_DEFAULT = 1371;
    static constexpr int IDC_OK = 2;

    // List columns.
    static constexpr int ColumnConnective = 0;
    static constexpr int ColumnParameter = 1;
    static constexpr int ColumnEvent = 2;
    static constexpr int ColumnValue = 3;

    static constexpr int MaxRows = trigger_profile::MaxRows;
    // The largest numbers of the edits: a run counts events in 16 bits, each count takes half
    // of them; a window longer than a day only fills memory.
    static constexpr int MaxCount = CTriggerRecorder::MaxEventCount / 2;
    static constexpr int MaxSeconds = CTriggerRecorder::MaxSpanSeconds;
    // The smallest window (client area) the page can be given.
    static constexpr QSize MinimumSize{749, 523};

    // owner: the trending page, never owned; it deletes the page as its child. frame and
    // triggerFrame: the main frame's services; none: the program's main frame.
    explicit CTriggeringDlg(CPageTrending *owner, IPageFrame *frame = nullptr, ITriggerFrame *triggerFrame = nullptr,
                            CTriggerRecorder::Clock clock = {});
    ~CTriggeringDlg() override;

    CPageTrending *Owner() const { return m_pOwner; }

    // Page hooks.
    tTreeItemData *GetParamInfo(int row, QAbstractItemView *list) override;
    QAbstractItemView *GetMainList() override;
    QAbstractItemView *GetRecordList() override;
    int GetNameColumn() override;
    int GetNameColumnOwn() override;
    QString GetRecordPath() override;
    QString GetProfilePath() override;
    void WriteTriggerDesc(QString &text) override;
    QString ReadInfoText(const QString &path, bool headerOnly) override;

    // Parameters from the tree.
    void InsertItem(QTreeWidgetItem *item, tTreeItemData *record) override;
    void InsertItems(int number, int index) override;
    int GetCountItemsForLimit(int pending) override;

    // The run: its keys (the trending page puts its trend's keys in before a start), its state
    // and the unload after it.
    CTriggerRecorder &Recorder() { return m_recorder; }
    // Adds the keys of the rows' parameters (each once); 1 when at most 16 keys result.
    int CheckOutOfRange();
    int RowCount() const;
    // The rows as the run takes them.
    std::vector<tTriggerRowInput> Rows();
    // Each row keeps its own compare value: rows of one parameter share its tree record.
    int CompareValue(int row) const;
    void SetCompareValue(int row, int value);

    // The page's fields as a profile and back; Load answers false for numbers out of range.
    CTriggerProfile Profile() const;

    // Enable rules; nothing happens without a main frame or login dialog.
    void EnableControls(bool enable);
    void OnShowWindow(bool show) override;

    // The buttons.
    void OnBnClickedAdd();
    void OnBnClickedDel();
    void OnBnClickedRemAll();
    void OnBnClickedPlus();
    void OnBnClickedMinus();
    void OnBnClickedProfileSave();
    void OnBnClickedProfileLoad();
    void OnBnClickedMailDefault();
    // "&Test": asks, then mails as after a run.
    void OnBnClickedMailTest();
    // "Send e-mail:" clicked: switched on only with a server, which the settings dialog offers.
    void OnBnClickedMailCheck();
    // Mails the record and its unload file (none with an empty path); false when the mail did
    // not start, with the reason shown. The server's answer is shown when it refuses.
    bool SendEmail(const QString &recordPath);
    // The mail of records and tests.
    CTriggerMail &Mail() { return m_mail; }

    // A click into a list cell: the choices of its column, then the value cell of the row.
    void OnListClick(int row, int column);
    // The value cell of the selected row (move 0), of the row above (1) or below (2).
    void SelectValueCell(int move);
    // The slider moved: its value becomes the selected row's compare value.
    void ApplySliderValue();
    // -1 no selected row; 0 the slider is to step; 1 the press was handled otherwise.
    int SliderPlusMinus(int direction);
    // A numeric edit lost the focus: its text is taken or refused.
    bool ValidateNumber(int controlId);

    // Records the design layout (record) or applies it to the current client size.
    void LayoutControls(bool record);

    // Loads a profile file into the page as "&Load" does after its file choice.
    void LoadProfile(const QString &path);

    // For the owner and tests.
    CTreeCtrlIn *Tree() const { return m_pTree; }
    CListCtrlCB *List() const { return m_pList; }
    CSlider *Slider() const { return m_pSlider; }
    int ActivateAfter() const { return m_nActivateAfter; }
    int RecordCount() const { return m_nRecordCount; }
    int Before() const { return m_nBefore; }
    int After() const { return m_nAfter; }
    bool IsRecordCountChecked() const;
    bool IsMailChecked() const;
    QString Recipients() const;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateControls();
    void PlaceDesignLayout();
    void OnInitDialog();
    void BuildColumns();
    void SetColumnWidths();
    void DeleteAllRows();
    void RemoveRow(int row);
    void ConnectControls();

    IPageFrame *Frame() const;
    std::shared_ptr<CAutomat> Automat() const;
    bool IsVutDeviceObject() const;
    int Log(bool show, unsigned style, int level, const char *method, int line, const QString &text);

    platform::LResult OnLanguageChange(platform::WParam wParam, platform::LParam mode);
    platform::LResult OnParamValue(platform::Message &message);
    platform::LResult OnUpdateState();
    platform::LResult OnFocusStat();
    platform::LResult OnStartTrigg();
    platform::LResult OnStopTrigg();
    // The fields a start needs; false with the reason shown.
    bool CheckFields();

    void FilterFileName(CEdi *edit);
    void EnableSliderGroup();
    void EnableSliderButtons();
    bool IsUsingModeParameter(const tTreeItemData &record) const;
    bool IsStepModeStage(const tTreeItemData &record);
    QString ValueText(const tTreeItemData &record, int value) const;
    int EditText(tTreeItemData &record);
    int EditLong(int row, tTreeItemData &record);
    int EditChoice(int row, tTreeItemData &record, bool usingMode);
    void MarkValueChanged(int row);

    bool IsCorrectProfile(const CTriggerProfile &profile) const;
    void ApplyProfile(const CTriggerProfile &profile);

    CPageTrending *m_pOwner;
    IPageFrame *m_pFrameOverride;

    QGroupBox *m_pProfileGroup = nullptr;
    QGroupBox *m_pRecordGroup = nullptr;
    QGroupBox *m_pRowsGroup = nullptr;
    CEdi *m_pProfileName = nullptr;
    CStat *m_pDescriptionLabel = nullptr;
    QPlainTextEdit *m_pDescription = nullptr;
    CButt *m_pLoad = nullptr;
    CButt *m_pSave = nullptr;
    CStat *m_pRecordLabel = nullptr;
    CEdi *m_pRecordName = nullptr;
    CStat *m_pActivateLabel = nullptr;
    CEdi *m_pActivateAfterEdit = nullptr;
    CStat *m_pEventsLabel = nullptr;
    QCheckBox *m_pRecordCountCheck = nullptr;
    CEdi *m_pRecordCountEdit = nullptr;
    CStat *m_pBeforeLabel = nullptr;
    CEdi *m_pBeforeEdit = nullptr;
    CStat *m_pBeforeUnit = nullptr;
    CStat *m_pAfterLabel = nullptr;
    CEdi *m_pAfterEdit = nullptr;
    CStat *m_pAfterUnit = nullptr;
    QCheckBox *m_pMailCheck = nullptr;
    CEdi *m_pRecipients = nullptr;
    CButt *m_pTest = nullptr;
    CButt *m_pDefault = nullptr;
    CTreeCtrlIn *m_pTree = nullptr;
    CButt *m_pAdd = nullptr;
    CButt *m_pDel = nullptr;
    CButt *m_pRemAll = nullptr;
    CListCtrlCB *m_pList = nullptr;
    CSlider *m_pSlider = nullptr;
    CAutoRepeatButton *m_pPlus = nullptr;
    CAutoRepeatButton *m_pMinus = nullptr;
    CStat *m_pMaxText = nullptr;
    CStat *m_pMinText = nullptr;
    CButt *m_pOk = nullptr;

    double m_dSliderMax = 0;
    double m_dSliderMin = 0;
    double m_dSliderStep = 0;
    int m_nSliderType = -1;
    bool m_bUsingMode = false;

    int m_nActivateAfter = 0;
    int m_nRecordCount = 1;
    int m_nBefore = 20;
    int m_nAfter = 10;
    QString m_sRecipients;
    CTriggerRecorder m_recorder;
    CTriggerMail m_mail;
    bool m_bLaidOut = false;
};
