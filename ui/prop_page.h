#pragma once

#include "platform/message_window.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CParamData;
class CParamInfo;
class QAbstractItemView;
class QComboBox;
struct tTreeItemData;

// One sample of the trending or triggering page.
struct tTriggParamData {
    // Seconds since 1970-01-01 00:00 UTC, milliseconds as fraction.
    double dTime = 0;
    // Zero-based numbers of the triggers that fired with the sample (triggering page only).
    std::vector<std::uint16_t> aTriggers;
    // Raw value of every recorded parameter by the device's parameter key.
    std::map<std::uint32_t, std::int32_t> mapValues;
    // The triggering page's running sample count; 0 from the trending page.
    std::uint16_t nSampleId = 0;
};

// How a value of the information page is checked and shown.
struct tValueFormat {
    std::uint8_t cType = 0;
    std::uint8_t cResolution = 0;
    std::int32_t nMax = 0;
    std::int32_t nMin = 0;
    std::uint8_t cUnit = 0;
};

// The base of every page: the pages of the page host, the triggering page and the pages of the
// settings sheet. It asks the concrete page for its lists, fields and records through the
// virtual hooks, keeps the states of the main list's cells and the page's samples, passes
// language changes on while the page is shown, formats values and parameter texts and writes
// the trend and trigger record files.
//
// List controls are item views; a page's list control overrides the hooks with its own type.
// UI thread only.
class CPropPage : public QWidget, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int NoValue = INT_MIN;
    // Page codes of the record files.
    static constexpr int PageTrending = 4;
    static constexpr int PageTriggering = 7;

    explicit CPropPage(int templateId, QWidget *parent = nullptr,
                       platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CPropPage() override;

    int TemplateId() const { return m_nTemplateId; }

    // Hooks the pages answer; the base answers as a page without lists and records.
    // The record of a list row; null without one.
    virtual tTreeItemData *GetParamInfo(int row, QAbstractItemView *list);
    virtual QAbstractItemView *GetMainList();
    // Appends the trigger description table to the text.
    virtual void WriteTriggerDesc(QString &text);
    virtual QAbstractItemView *GetRecordList();
    virtual QString GetRecordPath();
    virtual QString GetProfilePath();
    virtual int GetNameColumnOwn();
    virtual int GetNameColumn();
    // The description stored in a profile or record file.
    virtual QString ReadInfoText(const QString &path, bool mode);
    // The raw value of a column for a row's record; NoValue for none.
    virtual int GetColumnValue(int column, tTreeItemData *record);

    // WM_LANGUAGE: passed on to the direct children while the page is shown. Always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);
    // Called when the page is shown or hidden; a page that overrides it calls this first.
    virtual void OnShowWindow(bool show);
    bool IsShown() const { return m_bShown; }

    // The samples; the array owns what they hold.
    void AddTriggParamData(double time, std::map<std::uint32_t, std::int32_t> values, std::uint16_t sampleId,
                           std::vector<std::uint16_t> triggers);
    void ClearTriggParamData();
    // Drops samples from the front while the time is later than theirs.
    void RemoveTriggParamDataBefore(double time);
    const std::deque<tTriggParamData> &TriggParamData() const { return m_aTriggParamData; }

    // Cell states of the main list: 0 no mark, 1..3 the pages' marks, a selected cell holds its
    // base state times 10; -1 for a cell without a state.
    int GetCellState(int row, int column) const;
    static int GetBaseState(int state);
    // Codes: 0 select, -1 deselect, -2 remove, -3 reset to 0, any other is stored. The row of
    // the main list is drawn again when a state changed.
    void SetCellState(int row, int column, int code);
    void RemoveCellState(int row, int column);
    void SelectCell(int row, int column);
    bool HasSelectedCell() const;
    int SelectedRow() const { return m_nSelectedRow; }
    int SelectedColumn() const { return m_nSelectedColumn; }
    void ResetCellStates();
    // After a row of the main list was deleted: its states go, those of later rows move up.
    void DeleteRowCellStates(int row);
    // The first row of the main list with a cell marked 1..3 (raw state), and that row's marked
    // columns as digits; -1 without one.
    int FindMarkedColumn(QString &columns);
    // The last row of the list whose record has this number and index; -1 without one.
    int FindListRow(int number, int index, QAbstractItemView *list);

    // Asks the login dialog to load a stored file in place of a device; refused while online.
    void BackupRestoreLoad(int deviceType, const QString &path);

    // Parameter texts from the parameter-description table.
    static QString GetParamText(unsigned number, int index, bool withIndex, bool withDescription, bool firstLineOnly,
                                bool byIndex);
    // The enumeration entry of a value; empty without one.
    static QString GetEnumText(unsigned number, int index, int value);
    // The value of the entry with exactly this text; none without one.
    static std::optional<int> GetEnumValue(unsigned number, int index, const QString &text);
    // Fills the combo box with the entries whose bit is set in the mask and selects the one of
    // the selected value; every entry's text is kept in EnumTexts().
    void FillEnumCombo(QComboBox *combo, std::uint16_t number, int mask, int selected);
    const QStringList &EnumTexts() const { return m_asEnumTexts; }

    // Display texts of raw values (Windows-1252, as stored files hold them).
    static QByteArray FormatValue(int value, signed char type, signed char decimals);
    static QByteArray FormatDecimal(int value, int decimals);
    // A time counted in fifths of a second, with its unit.
    static QByteArray FormatDuration(unsigned value);
    // "P0" .. "P3" of a load-stage value, "---" for any other.
    static QString GetStageText(unsigned value);
    // The plot level of a load-stage text by the current Vut device's stage count.
    static QString GetStageLevelText(const QString &text);
    static QString GetStageLevelText(const QString &text, int stageCount);
    static QString GetUnitText(unsigned unit);
    // Replaces everything from the text's first blank on by a blank and the unit.
    static void ReplaceUnitText(unsigned unit, QString &text);
    // The text of a value in a list cell: out of the limits shown as no value, the enumeration
    // text when there is one, the raw text of a text parameter, else the formatted value.
    static void FormatCellValue(int value, const QByteArray &raw, const tTreeItemData *record, QString *out,
                                bool withUnit);
    // The value a cell text of FormatCellValue was made from, for the texts that are not plain
    // numbers: an enumeration entry, a hexadecimal word, a load stage, a date, a time; none
    // for any other text.
    static std::optional<int> ReadCellValue(const QString &text, const tTreeItemData &record);
    static void FormatInfoValue(int value, const CParamData *data, const tValueFormat &row, QString *out,
                                bool withUnit);
    // As FormatInfoValue with the descriptor's limits after their complement check.
    static void FormatCheckedValue(int value, const CParamData *data, const CParamInfo *info, QString *out,
                                   bool withUnit);
    // Rewrites the text and value cells of the list's rows in the current language.
    void RefreshListValues(int textColumn, int valueColumn, QAbstractItemView *list, bool unitsOnly);

    // Record files of the trending (4) and triggering (7) page.
    static QString GetRecordFileName(int page);
    // Kind 0 profile, 1 record; empty when there is no name.
    QString GetRecordFilePath(int which, int page);
    static bool FileExists(const QString &path);
    // The unload file beside a record: the record's extension becomes "unl" (a name without one
    // gets ".unl"), so it never is the record itself.
    static QString GetUnloadFilePath(const QString &recordPath);
    // The clock of record names; the system's local time unless a test sets one (none: again).
    static void SetRecordClock(std::function<QDateTime()> clock);
    // Local time "YYYY-MM-DD hh:mm:ss.mmm".
    static QString FormatTimestamp(double time);
    // Seconds since 1970 of a local time stamp of 19 or 23 characters; 0 for any other.
    static double GetFormatTime(const QString &text);
    // Creates the record file with its head and the unload file beside it; 1 on success.
    int WriteTrHeadToFile(int page, double start);
    int WriteTrHeadToUnlFile(const QString &recordPath, int page, double start);
    // Appends the samples, optionally over the file's last line and with the trailer; 1 when
    // the record file could be opened.
    int WriteTrBodyToFile(int page, double end, bool replaceLastLine, bool mark);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    // Parameter writes of the current save not yet answered.
    int m_nPendingCount = 0;

private:
    using CellKey = std::pair<int, int>;

    const int m_nTemplateId;
    bool m_bShown = false;
    QStringList m_asEnumTexts;
    int m_nSelectedRow = -1;
    int m_nSelectedColumn = -1;
    std::map<CellKey, int> m_mapCellStates;
    std::deque<tTriggParamData> m_aTriggParamData;
};
