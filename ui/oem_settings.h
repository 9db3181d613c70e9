#pragma once

#include "ui/settings_page.h"

#include <functional>

class QFileDialog;
class QLineEdit;

// The OEM page: the pictures of the main window's background, the print logo and the OEM logo
// (each chosen with a file dialog) and the OEM web address.
class COEMSettings : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int IDD = 147;
    static constexpr int IDC_MASK = 1154;
    static constexpr int IDC_PRINT = 1155;
    static constexpr int IDC_SPLASH = 1156;
    static constexpr int IDC_URL = 1335;
    static constexpr int IDC_PICK_MASK = 1297;
    static constexpr int IDC_PICK_PRINT = 1298;
    static constexpr int IDC_PICK_SPLASH = 1299;

    explicit COEMSettings(CConfiguration &configuration, QWidget *parent = nullptr,
                          platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~COEMSettings() override;

    void Apply() override;
    // Chooses the picture of one field: button 1297, 1298 or 1299.
    void PickPicture(int button);

    // Tests answer the file dialog in place of a user: the hook gets it ready to be shown and
    // answers the chosen path, empty for Cancel. An empty hook shows the dialog again.
    using FileDialogHook = std::function<QString(QFileDialog &dialog)>;
    static void SetFileDialogHook(FileDialogHook hook);

    // Qt name filters of a filter text "Name (*.x)|*.x|...||".
    static QStringList NameFilters(const QString &filterText);

private:
    QLineEdit *AddPictureRow(int labelId, const QString &label, int editId, int buttonId, const QString &path);

    QLineEdit *m_pMask;
    QLineEdit *m_pPrint;
    QLineEdit *m_pSplash;
    QLineEdit *m_pUrl;
};
