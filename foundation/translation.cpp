#include "foundation/translation.h"

#include "res/string_table.h"

QString TranslateText(unsigned id)
{
    return res::stringText(id);
}

QString TranslateString(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool FindTranslation(const QString &, QString &)
{
    return false;
}
