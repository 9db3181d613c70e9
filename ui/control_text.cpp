/*
 * Implements the language passes shared by control classes. The restore pass looks up the
 * control's id in the id vector and puts back the English text recorded there. The translate pass
 * looks up the control's untranslated text, shows the matching row's text and appends id, key and
 * text to the id vector so that a later restore can find it. Any std::exception is logged, and the
 * call always answers 0. The secret flag is a dynamic property, and password-style line edits
 * count as secret without it.
 */
#include "ui/control_text.h"

#include "foundation/log.h"
#include "foundation/translation_tables.h"

#include <QLineEdit>
#include <QVariant>

#include <exception>

namespace {

constexpr unsigned kSendToDescendantsFailed = 65010;
constexpr char kSecretProperty[] = "secretText";

void logLine(int level, const QString &source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, source, line, text);
}

QString idText(int controlId)
{
    // Zero-padded to six digits: 42 becomes "000042".
    return QString::asprintf("%.6d", controlId);
}

void restore(const tControlText &control, int controlId)
{
    // Only the first entry with the id is used. No entry, or an empty English text, leaves the
    // control unchanged.
    for (const tIdVectorEntry &entry : IdVector()) {
        if (entry.id != static_cast<unsigned>(controlId))
            continue;
        if (!entry.english.isEmpty())
            control.setText(entry.english);
        return;
    }
}

void translate(const tControlText &control, int controlId, const QString &untranslated, const QString &source)
{
    if (untranslated.isEmpty())
        return;
    tTranslationRow row;
    // Without an exact row, the control keeps its text and the miss is logged at level 3.
    if (!FindExactLanguageRow(untranslated, row)) {
        logLine(3, source, __LINE__,
                QStringLiteral("%1 ERROR %2 %3").arg(QLatin1String(control.className), idText(controlId), untranslated));
        return;
    }
    if (row.text.isEmpty()) {
        if (control.logEmptyTranslation)
            logLine(1, source, __LINE__,
                    QStringLiteral("Failed to create idVector   %1 %2 %3").arg(idText(controlId), row.key, row.text));
        return;
    }
    control.setText(row.text);
    // Only translations actually shown are recorded.
    AppendToIdVector(static_cast<unsigned>(controlId), row.key, row.text);
}

} // namespace

platform::LResult TranslateControlText(const tControlText &control, int controlId, platform::LParam mode,
                                       QString &untranslated)
{
    const QString source = QLatin1String(control.className) + QStringLiteral("::OnLanguage");
    try {
        // Captured on the first call only, so later passes always translate from the original text
        // and not from an earlier translation.
        if (untranslated.isEmpty())
            untranslated = control.text();
        if (mode != 0)
            restore(control, controlId);
        else
            translate(control, controlId, untranslated, source);
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, source, __LINE__, kSendToDescendantsFailed, QString());
        logLine(3, source, __LINE__,
                QString::asprintf("\n Exception data ----------------    %.6d %.6d %s", static_cast<int>(mode), controlId,
                                  qUtf8Printable(untranslated)));
    }
    return 0;
}

void MarkTextSecret(QWidget *widget)
{
    widget->setProperty(kSecretProperty, true);
}

bool IsTextSecret(const QWidget *widget)
{
    if (!widget)
        return false;
    if (widget->property(kSecretProperty).toBool())
        return true;
    // Password, NoEcho and PasswordEchoOnEdit all count as hidden.
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    return edit && edit->echoMode() != QLineEdit::Normal;
}
