#pragma once

#include "ui/prop_page.h"

class CConfiguration;
class QGridLayout;
class QLineEdit;
class QWidget;

// The base of the settings sheet's pages: each reads the configuration when it is made, keeps
// a changed flag that its change handlers set, may refuse to be left while a field is wrong,
// and stores its values into the configuration only when the sheet applies it.
class CSettingsPage : public CPropPage {
    Q_OBJECT

public:
    // className names the page in its language log line.
    CSettingsPage(int templateId, const char *className, CConfiguration &configuration, QWidget *parent = nullptr,
                  platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CSettingsPage() override;

    bool IsChanged() const { return m_bChanged; }
    // Stores the page's values into the configuration.
    virtual void Apply() = 0;
    // Leaving the page: false keeps the user on it.
    virtual bool OnKillActive() { return true; }

    // WM_LANGUAGE: passed on to the page's direct children, shown or not. Always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    // What a page adds to a language change after its children.
    virtual void OnLanguageDone() {}
    void SetChanged() { m_bChanged = true; }
    // Every later change of the field's text, by the user or by the page, marks the page changed.
    void WatchChanges(QLineEdit *field);
    // Logs the string-table text at the level; shown, translated, when show is set.
    static void Report(bool show, int level, const QString &source, int line, unsigned textId,
                       const QString &text = {});

    // The page's form: label and field rows of a grid.
    QGridLayout *Grid() const { return m_pGrid; }
    void AddRow(QWidget *label, QWidget *field, QWidget *extra = nullptr);
    // A row of its own across the label and field columns, such as a group of fields.
    void AddRow(QWidget *wide);

    CConfiguration &m_Configuration;

private:
    const char *m_szClassName;
    bool m_bChanged = false;
    QGridLayout *m_pGrid;
    int m_nRows = 0;
};
