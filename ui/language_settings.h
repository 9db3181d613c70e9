#pragma once

#include "ui/settings_page.h"

#include <map>

class CComboBoxIcon;
class QLineEdit;

// The language page: the languages that the language workbook offers, sorted by name, each
// with its flag. Applying it stores the chosen language and has the main window change the
// language of every window.
class CLanguage : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int IDD = 140;
    static constexpr int IDC_LANGUAGE = 1113;
    static constexpr int IDC_FILE = 1142;

    explicit CLanguage(CConfiguration &configuration, QWidget *parent = nullptr,
                       platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CLanguage() override;

    // Lists the languages of the workbook's name row with the icons of its icon row.
    void InsertItemsToCombo();
    void Apply() override;

    // The language number of a position of the combo box; -1 for none.
    int LanguageAt(int position) const;
    CComboBoxIcon *Combo() const { return m_pCombo; }

private:
    CComboBoxIcon *m_pCombo;
    QLineEdit *m_pFile;
    std::map<int, int> m_mapPositions;
    int m_nSelected = -1;
};
