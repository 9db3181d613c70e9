#pragma once

// What the settings tests share: a fresh settings store whose language workbook is the test
// workbook of the settings texts, the log, answered message boxes and the main window.

#include "foundation/configuration.h"
#include "foundation/local_registry.h"
#include "foundation/string_ids.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main_window.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

namespace settings_testing {

inline const QString kWorkbook = QStringLiteral(TORVA_TEST_WORKBOOKS "/language_settings.xls");

// The main window as the settings sheet sees it: a language change reloads the language table
// in the language the configuration now holds; WM_UPDATESTATE is counted.
class MainWindowDouble : public platform::MessageWindow, public ITranslationHost {
public:
    explicit MainWindowDouble(CConfiguration &configuration)
        : m_configuration(configuration)
    {
        SetTranslationHost(this);
        SetMainWindow(&widget, handle());
    }
    ~MainWindowDouble() override
    {
        SetMainWindow(nullptr, platform::WindowHandle::None);
        SetTranslationHost(nullptr);
    }

    tTableSources TableSources() const override { return TableSourcesOf(m_configuration); }
    void SetTableCrcOk(int, bool) override {}
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}

    QWidget widget;
    int languageChanges = 0;
    int updateStates = 0;

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id == WM_LANGUAGE) {
            ++languageChanges;
            LoadTranslationTable(kLanguageTable);
        } else if (message.id == WM_UPDATESTATE) {
            ++updateStates;
        }
        return 0;
    }

private:
    CConfiguration &m_configuration;
};

inline void storeSetting(unsigned section, unsigned name, const QString &value)
{
    CLocalRegistry registry;
    registry.SetCompanyAndApp(res::stringText(ids::CompanyName));
    registry.WriteProfileString(res::stringText(section), res::stringText(name), value);
}

inline void storeSetting(unsigned section, unsigned name, int value)
{
    CLocalRegistry registry;
    registry.SetCompanyAndApp(res::stringText(ids::CompanyName));
    registry.WriteProfileInt(res::stringText(section), res::stringText(name), value);
}

// The store and the frame around a settings page or the sheet: the configuration as the
// store holds it, with the test workbook as language workbook, language 0 (English).
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest()
    {
        storeSetting(ids::LanguageSection, ids::FileValue, kWorkbook);
        configuration.ReadRegistry();
    }
    ~SettingsTest() override
    {
        // A test that changed the language leaves the others the English table.
        if (mainWindow.languageChanges > 0) {
            configuration.SetLanguage(0);
            LoadTranslationTable(kLanguageTable);
        }
    }

    QByteArray settingsFile() const
    {
        QFile file(settings.programFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // What the settings file holds, read as the program reads it.
    static CConfiguration stored()
    {
        CConfiguration fresh;
        fresh.ReadRegistry();
        return fresh;
    }

    testing_support::TemporarySettings settings;
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    CConfiguration configuration;
    MainWindowDouble mainWindow{configuration};
};

} // namespace settings_testing
