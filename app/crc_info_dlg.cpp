/*
 * Builds the CRC-Information dialog and fills it once, at construction. It shows the language
 * column, then the computed and stored check values of the language table and of the
 * parameter-description table side by side. The fields are found again by their numeric object
 * names, which also lets FieldText read any of them by id.
 */
#include "app/crc_info_dlg.h"

#include "app/dialog_buttons.h"

#include "foundation/message_box_style.h"
#include "foundation/translation_tables.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QLineEdit>

namespace {

// Each field is named after its control id, so Field can find it with findChild.
QLineEdit *readOnlyField(QWidget *dialog, int id)
{
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QString::number(id));
    field->setReadOnly(true);
    field->setAlignment(Qt::AlignRight);
    return field;
}

} // namespace

CCRCInfoDlg::CCRCInfoDlg(int languageColumn, QWidget *parent)
    : CChildDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("CRC-Information"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new CStat(this, handle(), 1114, QStringLiteral("Language ID:")), 0, 0);
    grid->addWidget(readOnlyField(this, IDC_LANGUAGE_ID), 0, 1);
    grid->addWidget(new CStat(this, handle(), 1291, QStringLiteral("Calculated CRC")), 1, 1);
    grid->addWidget(new CStat(this, handle(), 1292, QStringLiteral("Read CRC")), 1, 2);
    grid->addWidget(new CStat(this, handle(), 1296, QStringLiteral("Language file:")), 2, 0);
    grid->addWidget(readOnlyField(this, IDC_LANGUAGE_CALC), 2, 1);
    grid->addWidget(readOnlyField(this, IDC_LANGUAGE_READ), 2, 2);
    grid->addWidget(new CStat(this, handle(), 1295, QStringLiteral("ParamInfo file:")), 3, 0);
    grid->addWidget(readOnlyField(this, IDC_PARAMS_CALC), 3, 1);
    grid->addWidget(readOnlyField(this, IDC_PARAMS_READ), 3, 2);
    AddEndButton(*this, *grid, 4, 3, IDOK, QStringLiteral("&Close"));
    OnInitDialog(languageColumn);
}

CCRCInfoDlg::~CCRCInfoDlg() = default;

QLineEdit *CCRCInfoDlg::Field(int id) const
{
    // Only direct children are searched. An id that names no field gives null, which FieldText
    // turns into an empty string.
    return findChild<QLineEdit *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QString CCRCInfoDlg::FieldText(int id) const
{
    const QLineEdit *field = Field(id);
    return field ? field->text() : QString();
}

void CCRCInfoDlg::OnInitDialog(int languageColumn)
{
    Field(IDC_LANGUAGE_ID)->setText(QString::number(languageColumn));
    std::uint16_t computed = 0;
    std::uint16_t stored = 0;
    CalcTableCrc(computed, stored, LanguageTable());
    Field(IDC_LANGUAGE_CALC)->setText(QString::number(computed));
    Field(IDC_LANGUAGE_READ)->setText(QString::number(stored));
    // Both outputs are zeroed again, so a value CalcTableCrc leaves unwritten shows as 0 rather
    // than the language table's number.
    computed = stored = 0;
    CalcTableCrc(computed, stored, ParameterDescriptionTable());
    Field(IDC_PARAMS_CALC)->setText(QString::number(computed));
    Field(IDC_PARAMS_READ)->setText(QString::number(stored));
    // Applies the current language to the labels once the numbers are in place.
    OnLanguage(0, 0);
}
