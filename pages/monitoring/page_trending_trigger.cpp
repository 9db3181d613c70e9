// The trending page's triggering page: the program's CTriggeringDlg as the trend drives it.
#include "pages/monitoring/page_trending.h"

#include "pages/monitoring/trigger_recorder.h"
#include "pages/monitoring/triggering_dlg.h"

#include <QDateTime>

namespace {

// Adapts ITrendTrigger onto a CTriggeringDlg that this object owns through m_pDialog. Most calls
// forward to the dialog or to its Recorder().
class CTriggeringPage : public CPageTrending::ITrendTrigger {
public:
    explicit CTriggeringPage(CPageTrending &page)
        : m_pDialog(new CTriggeringDlg(&page))
    {
    }
    // The dialog goes while the trending page is still whole: it asks the page for its lists.
    ~CTriggeringPage() override { delete m_pDialog; }
    // Copying is deleted because two copies would both delete the same dialog.
    CTriggeringPage(const CTriggeringPage &) = delete;
    CTriggeringPage &operator=(const CTriggeringPage &) = delete;

    platform::WindowHandle Window() const override { return m_pDialog->handle(); }
    // Showing, then raising, then activating brings the dialog to the front with focus even when
    // it is already open.
    void ShowDefinition() override
    {
        m_pDialog->show();
        m_pDialog->raise();
        m_pDialog->activateWindow();
    }
    void ClearKeys() override { m_pDialog->Recorder().ClearKeys(); }
    void AddKey(std::uint32_t key) override { m_pDialog->Recorder().AddKey(key); }
    int RowCount() const override { return m_pDialog->RowCount(); }
    int CheckOutOfRange() override { return m_pDialog->CheckOutOfRange(); }
    bool IsUnloadPending() const override { return m_pDialog->Recorder().IsUnloadPending(); }
    void ClearUnloadPending() override { m_pDialog->Recorder().ClearUnloadPending(); }
    void SetTrendCopyPath(const QString &unloadPath) override { m_pDialog->Recorder().SetTrendCopyPath(unloadPath); }
    int EventCount() const override { return m_pDialog->Recorder().EventCount(); }
    void FinishRecord(double end) override { m_pDialog->Recorder().FinishRecord(end); }

    // The frame's view of it.
    QString RecordFilePath() const override { return m_pDialog->GetRecordFilePath(1, CPropPage::PageTriggering); }
    // Becomes true once the recorder holds at least one event.
    bool HasTriggerEvent() const override { return EventCount() > 0; }
    double TriggerTime() const override { return m_pDialog->Recorder().IsWindowOpen() ? 1 : 0; }
    void ClearTriggParamData() override { m_pDialog->ClearTriggParamData(); }
    void FinishRecordFile(const QDateTime &end) override
    {
        // Milliseconds become seconds with a fraction, so 2500 ms becomes 2.5, the unit
        // FinishRecord takes.
        FinishRecord(static_cast<double>(end.toMSecsSinceEpoch()) / 1000.0);
    }

private:
    CTriggeringDlg *m_pDialog;
};

} // namespace

// The caller owns the result through the unique_ptr. Destroying it deletes the dialog.
std::unique_ptr<CPageTrending::ITrendTrigger> CPageTrending::MakeTriggeringPage(CPageTrending &page)
{
    return std::make_unique<CTriggeringPage>(page);
}
