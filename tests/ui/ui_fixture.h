#pragma once

// What the UI tests share: the program's log in a temporary folder, read back as lines, and the
// language table of the test workbook in a chosen language.

#include "foundation/log.h"
#include "foundation/translation_tables.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

namespace ui_testing {

// The language table comes from the test workbook: column 0 English, 1 German.
class LanguageHost : public ITranslationHost {
public:
    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.languageFile = QStringLiteral(TORVA_TEST_WORKBOOKS "/language_good.xls");
        sources.languageSheet = QStringLiteral("Torva_LNG");
        sources.language = language;
        return sources;
    }
    void SetTableCrcOk(int, bool) override {}
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}
    int language = 0;
};

// Installs the workbook's language table in the language while it lives and leaves the
// English table behind.
class TestLanguage {
public:
    explicit TestLanguage(int language = 0) { Load(language); }
    ~TestLanguage()
    {
        Load(0);
        SetTranslationHost(nullptr);
    }
    TestLanguage(const TestLanguage &) = delete;
    TestLanguage &operator=(const TestLanguage &) = delete;

    void Load(int language)
    {
        m_host.language = language;
        SetTranslationHost(&m_host);
        LoadTranslationTable(kLanguageTable);
    }

private:
    LanguageHost m_host;
};

// The program's log, written into a temporary folder while it lives.
class TestLog {
public:
    explicit TestLog(short level = 4)
        : m_log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        m_log.Init(m_dir.path() + QStringLiteral("/Log.txt"), level, 0);
        SetAppLog(&m_log);
    }
    ~TestLog() { SetAppLog(nullptr); }
    TestLog(const TestLog &) = delete;
    TestLog &operator=(const TestLog &) = delete;

    QList<QByteArray> lines() const
    {
        QFile file(m_log.GetFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> out = file.readAll().split('\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // Lines that contain the part.
    QList<QByteArray> linesWith(const QByteArray &part) const
    {
        QList<QByteArray> out;
        for (const QByteArray &line : lines())
            if (line.contains(part))
                out.append(line);
        return out;
    }
    bool contains(const QByteArray &part) const { return !linesWith(part).isEmpty(); }

    CLog &log() { return m_log; }

private:
    QTemporaryDir m_dir;
    CLog m_log;
};

} // namespace ui_testing
