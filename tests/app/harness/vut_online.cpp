/*
 * Brings the simulated Vut unit into the state its start-up leaves, without the login dialog.
 * ConnectVut hands a new device object to the frame, logs in at the given level and starts the
 * broker's periodic password from the login record. It then reads every page up to the end marker,
 * reads the static status words, loads the parameter translation table and calls EndStartup. Each
 * step waits with the harness's default deadline on replies counted by a ReplyCounter, and any
 * failure returns null.
 */
#include "tests/app/harness/vut_online.h"

#include "app/main_frame.h"
#include "device/device_state.h"
#include "device/vut/automat_vut.h"
#include "foundation/configuration.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "tests/app/harness/login_dialog_double.h"
#include "tests/device/login_record.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"

namespace app_testing {

namespace {

// The periodic password waits longer than any test: each send a test sees is one it caused.
constexpr int kPasswordPeriod = 600'000;

} // namespace

AppHarness::Options VutOnlineOptions(const QString &runName)
{
    AppHarness::Options options;
    sim::UnitModel unit = sim::vutUnit();
    unit.state.locked = false;
    options.unit = unit;
    options.runName = runName;
    options.login = [](LoginDlgDouble &login) {
        login.online = true;
        login.level = 2;
    };
    return options;
}

CAutomatVut *ConnectVut(AppHarness &h, ReplyCounter &parent, int level)
{
    CMainFrame &frame = h.frame();
    auto device = std::make_unique<CAutomatVut>();
    CAutomatVut *unit = device.get();
    device->Init(parent.handle(), frame.handle(), true, CStringB(), frame.ErrorHandler());
    // Levels 0 and 1 take the level-2 password, so for level 0 the record is built with level 0
    // and the level-2 password.
    const std::string password = sim::fixtureSecrets().vutPasswords.at(level < 2 ? 2 : level);
    device->m_Login = device_testing::LoginRecord(level, password);
    device->m_Ident.cAutomatType = device_state::AutomatCode(device_state::FamilyVut);
    frame.Configuration()->SetDeviceType(CConfiguration::TypeVut);
    frame.Configuration()->SetUser(level);
    frame.SetAutomat(std::move(device));
    if (unit->Login(parent.handle(), WM_PING) != 0 || !h.waitFor([&] { return parent.counts[WM_PING] > 0; }))
        return nullptr;
    const tLogin &login = unit->m_Login;
    // The periodic password sends the record's Pwd and PwdInv, not NewPwd, with its length and
    // level word. Without a broker there is nothing to start, so the connect fails.
    CErrorHandler *broker = frame.ErrorHandler();
    if (!broker
        || broker->StartPeriodicPwd(parent.handle(), kPasswordPeriod, login.Pwd.data(), login.PwdInv.data(),
                                    login.nLen, static_cast<int>(login.nEbene))
               != 0)
        return nullptr;
    // The unit reports each page on the way; 0xFFFE ends the read.
    const auto pagesRead = [&] { return parent.counts[WM_ALLPGLNG] > 0 && parent.lastWParam[WM_ALLPGLNG] == 0xFFFE; };
    if (unit->GetAllPages(parent.handle()) != 0
        || !h.waitFor([&] { return pagesRead() || parent.counts[WM_ERROR] > 0; }) || !pagesRead())
        return nullptr;
    // The start-up's read of the unit's static status words: its version and fuels.
    ReplyCounter status;
    if (unit->GetCouplStatusStat(status.handle(), WM_PARAMVALUE) != 0
        || !h.waitFor([&] { return status.counts[WM_PARAMVALUE] > 0; }))
        return nullptr;
    LoadTranslationTable(kParameterTable);
    EndStartup(h);
    return unit;
}

} // namespace app_testing
