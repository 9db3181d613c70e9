#pragma once

#include "app/command_ids.h"

#include "platform/message_window.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class CDialogSheet;
class CMainFrame;
struct tPrintRequest;

// The main window's one view: it holds the page host, passes language changes on to it and
// carries out the printing commands: print the active page, its print preview, and the report
// (a print preview of the device's data with a description the user types).
class CTorvaView : public QWidget, public platform::MessageWindow, public ICommandTarget {
    Q_OBJECT

public:
    static constexpr int IDD = 101;

    explicit CTorvaView(CMainFrame &frame);
    ~CTorvaView() override;

    // Creates the page host with its pages.
    void OnInitialUpdate();

    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePrintReport();
    void OnPrintPreviewBackup();
    QString GetPrintTitle() const;
    QString GetReportTemplate() const;

    CDialogSheet *DialogSheet() const { return m_pDialogSheet; }
    bool IsReportPrepared() const { return m_bReport; }

    bool OnCommand(platform::WParam id) override;
    int OnUpdateCommand(platform::WParam) override { return -1; }

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    platform::LResult OnLanguage(platform::LParam mode);
    // The steps every print command takes first; false when it must stop.
    bool MayPrint(int pageIndex, bool reportAllowed);
    tPrintRequest PageRequest(int pageIndex) const;
    void LogLine(int level, const char *source, int line, const QString &text, bool show = false) const;

    CMainFrame &m_frame;
    CDialogSheet *m_pDialogSheet = nullptr;
    bool m_bReport = false;
    QString m_strReportDescription;
};

// The report template of a device: the configured name, for a Vut unit with "_1" or "_2"
// before its extension by the low two bits of its status value 7 ("_2" for 1 or 3).
QString ReportTemplateName(const QString &configured, bool vut, std::uint16_t statusValue7);
