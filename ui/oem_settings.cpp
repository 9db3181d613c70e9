/*
 * Builds the OEM settings page as grid rows of a label and a line edit, with a "..." button on
 * each of the three picture rows. The fields start from the configuration, and Apply writes their
 * texts back. Each button opens an open-file dialog whose folder, file name and suffix come from a
 * string-table default path, and the chosen path replaces that field's text. A static hook can
 * answer the dialog in place of a user.
 */
#include "ui/oem_settings.h"

#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "res/string_table.h"
#include "ui/butt.h"
#include "ui/stat.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>

namespace {

constexpr unsigned kOemFilter = 65137;
constexpr unsigned kSelectOemFile = 65140;

// Maps a pick button to the string-table entry of its default file.
struct tPicker {
    int button;
    unsigned defaultFile;
};
constexpr tPicker kPickers[] = {{COEMSettings::IDC_PICK_MASK, 341},
                                {COEMSettings::IDC_PICK_PRINT, 342},
                                {COEMSettings::IDC_PICK_SPLASH, 343}};

// A function-local static, so it exists on first use and stays empty until SetFileDialogHook fills
// it.
COEMSettings::FileDialogHook &fileDialogHook()
{
    static COEMSettings::FileDialogHook hook;
    return hook;
}

} // namespace

COEMSettings::COEMSettings(CConfiguration &configuration, QWidget *parent, platform::WindowHandle parentWindow)
    : CSettingsPage(IDD, "COEMSettings", configuration, parent, parentWindow)
{
    setWindowTitle(QStringLiteral("OEM"));
    m_pMask = AddPictureRow(1130, QStringLiteral("Background picture:"), IDC_MASK, IDC_PICK_MASK,
                            configuration.GetMaskLogo());
    m_pPrint = AddPictureRow(1131, QStringLiteral("Print Logo:"), IDC_PRINT, IDC_PICK_PRINT,
                             configuration.GetPrintLogo());
    m_pSplash = AddPictureRow(1132, QStringLiteral("OEM Logo:"), IDC_SPLASH, IDC_PICK_SPLASH,
                              configuration.GetSplashLogo());
    m_pUrl = new QLineEdit(configuration.GetUrl(), this);
    m_pUrl->setObjectName(QString::number(IDC_URL));
    AddRow(new CStat(this, handle(), 1334, QStringLiteral("OEM URL:")), m_pUrl);
    Grid()->setRowStretch(4, 1);
    for (QLineEdit *field : {m_pMask, m_pPrint, m_pSplash, m_pUrl})
        WatchChanges(field);
    OnLanguage(0, 0);
}

COEMSettings::~COEMSettings() = default;

QLineEdit *COEMSettings::AddPictureRow(int labelId, const QString &label, int editId, int buttonId,
                                       const QString &path)
{
    auto *field = new QLineEdit(path, this);
    field->setObjectName(QString::number(editId));
    auto *button = new CButt(this, handle(), buttonId, QStringLiteral("..."));
    // The captured id lets one slot serve all three buttons.
    connect(button, &QPushButton::clicked, this, [this, buttonId] { PickPicture(buttonId); });
    AddRow(new CStat(this, handle(), labelId, label), field, button);
    return field;
}

void COEMSettings::Apply()
{
    // The texts are stored as they stand, with no checking here.
    m_Configuration.SetUrl(m_pUrl->text());
    m_Configuration.SetMaskLogo(m_pMask->text());
    m_Configuration.SetPrintLogo(m_pPrint->text());
    m_Configuration.SetSplashLogo(m_pSplash->text());
}

QStringList COEMSettings::NameFilters(const QString &filterText)
{
    QStringList filters;
    const QStringList parts = filterText.split(u'|');
    // Filters are read in name/pattern pairs. An odd trailing name is dropped, and an empty name
    // ends the list. "Bitmaps (*.bmp)|*.bmp;*.dib|All|*.*||" yields "Bitmaps (*.bmp)" (a name with
    // '(' is kept unchanged) and "All (*.*)", then stops at the empty name.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &name = parts[i];
        if (name.isEmpty())
            break;
        QString patterns = parts[i + 1];
        // Qt separates patterns with spaces rather than semicolons.
        patterns.replace(u';', u' ');
        filters.append(name.contains(u'(') ? name : QStringLiteral("%1 (%2)").arg(name, patterns));
    }
    return filters;
}

void COEMSettings::PickPicture(int button)
{
    // Any id other than the mask or print button targets the splash field.
    QLineEdit *target = button == IDC_PICK_MASK ? m_pMask : button == IDC_PICK_PRINT ? m_pPrint : m_pSplash;
    unsigned defaultFile = 0;
    for (const tPicker &picker : kPickers)
        defaultFile = picker.button == button ? picker.defaultFile : defaultFile;

    QString folder;
    QString name;
    SplitAtLast(res::stringText(defaultFile), u'\\', folder, name);
    const qsizetype dot = name.indexOf(u'.');
    // The extension starts after the first dot, so "a.b.png" gives "b.png". A name without a dot
    // gives "bmp".
    const QString extension = dot < 0 ? QStringLiteral("bmp") : name.mid(dot + 1);

    QFileDialog dialog(this, TranslateText(kSelectOemFile), ToLocalPath(folder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(NameFilters(TranslateText(kOemFilter)));
    dialog.setDefaultSuffix(extension);
    dialog.selectFile(name);

    QString chosen;
    // The dialog is fully set up before the hook sees it. A non-empty hook replaces exec()
    // entirely.
    if (const FileDialogHook &hook = fileDialogHook())
        chosen = hook(dialog);
    else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().constFirst();
    // An empty result, such as a cancel, leaves the field unchanged.
    if (!chosen.isEmpty())
        target->setText(chosen);
}

void COEMSettings::SetFileDialogHook(FileDialogHook hook)
{
    fileDialogHook() = std::move(hook);
}
