#pragma once

#include "platform/message.h"

#include <QString>

#include <functional>

class QWidget;

// The run-time translation that buttons and static texts share. A control keeps the text it
// showed before its first translation (its untranslated text); the restore pass of a language
// change puts back the untranslated text that the id vector records for the control's id, the
// translate pass shows the translation of the control's own untranslated text and records it.
struct tControlText {
    // "CButt" or "CStat": the source of the log lines.
    const char *className;
    // An empty translation is logged (buttons only).
    bool logEmptyTranslation;
    std::function<QString()> text;
    std::function<void(const QString &)> setText;
};
// Handles WM_LANGUAGE (mode non-zero restore, zero translate) for the control; always 0.
platform::LResult TranslateControlText(const tControlText &control, int controlId, platform::LParam mode,
                                       QString &untranslated);

// Widgets whose text must never reach the log: keys of the password keypad, buttons that show
// a password, password fields. A line edit that hides what is typed counts without the mark.
void MarkTextSecret(QWidget *widget);
bool IsTextSecret(const QWidget *widget);
