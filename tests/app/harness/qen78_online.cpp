/*
 * Brings the simulated Qen78 unit into the state the program's start-up leaves it in, without
 * driving the login dialog. ConnectQen78 builds a device object, hands it to the frame, then logs
 * in, reads all pages and reads the name. Each step waits on replies counted by a ReplyCounter
 * before the next is sent. EndStartup then sets the frame's flags, and any failure or timeout
 * returns null, with the object already given to the frame.
 */
#include "tests/app/harness/qen78_online.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/device_state.h"
#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "tests/app/harness/login_dialog_double.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"

namespace app_testing {

AppHarness::Options Qen78OnlineOptions(const QString &runName)
{
    AppHarness::Options options;
    options.unit = sim::qen78Unit();
    options.runName = runName;
    options.login = [](LoginDlgDouble &login) {
        login.online = true;
        login.level = 2;
    };
    return options;
}

platform::LResult ReplyCounter::windowProc(platform::Message &message)
{
    // Every message is counted whatever its id, and one that carries a CParamData also adds it to
    // values, so callers can wait either on a count or on a value.
    ++counts[message.id];
    lastWParam[message.id] = message.wParam;
    if (const auto value = message.payload.take<CParamData>())
        values.push_back(*value);
    return 0;
}

CAutomatQen78 *ConnectQen78(AppHarness &h, ReplyCounter &parent, std::chrono::milliseconds deadline)
{
    CMainFrame &frame = h.frame();
    auto device = std::make_unique<CAutomatQen78>();
    CAutomatQen78 *unit = device.get();
    device->Init(parent.handle(), frame.handle(), true, CStringB(), frame.ErrorHandler());
    device->m_Ident.cAutomatType = device_state::FamilyQen78;
    const std::string password = sim::fixtureSecrets().passwords.at(2);
    tLogin &login = device->m_Login;
    // The record holds nine bytes: the password's characters, '_' up to the eighth byte and a zero
    // in the ninth, each with its complement. For example, a four-character password gives its
    // four characters, four '_' and a zero byte, a complement ending in 0xFF, and nLen 4.
    for (std::size_t i = 0; i < 9; ++i) {
        login.NewPwd[i] = i < password.size() ? static_cast<std::uint8_t>(password[i]) : (i < 8 ? '_' : 0);
        login.NewPwdInv[i] = static_cast<std::uint8_t>(~login.NewPwd[i]);
    }
    login.nLen = static_cast<std::uint16_t>(password.size());
    login.nUsr = 2;
    login.nEbene = 2 * 256 + 2;
    frame.Configuration()->SetDeviceType(CConfiguration::TypeQen78);
    frame.Configuration()->SetUser(2);
    frame.SetAutomat(std::move(device));
    if (unit->Login(parent.handle(), WM_PING) != 0 || !h.waitFor([&] { return parent.counts[WM_PING] > 0; }, deadline))
        return nullptr;
    // The wait also ends on WM_ERROR, so a refused read fails at once instead of at the deadline.
    // The count check below tells the two endings apart.
    if (unit->GetAllPages(parent.handle()) != 0
        || !h.waitFor([&] { return parent.counts[WM_ALLPGLNG] > 0 || parent.counts[WM_ERROR] > 0; }, deadline))
        return nullptr;
    if (parent.counts[WM_ALLPGLNG] == 0)
        return nullptr;
    // The name the start-up reads (parameter 101) and keeps with the device object.
    ReplyCounter name;
    // GetParamValue reports success as true, unlike Login and GetAllPages, which return 0 on
    // success.
    if (!unit->GetParamValue(name.handle(), WM_PARAMVALUE, 101, ~101, 0, -1)
        || !h.waitFor([&] { return !name.values.empty(); }, deadline))
        return nullptr;
    unit->m_Ident.sAutomatName = name.values.front().sValue;
    EndStartup(h);
    return unit;
}

void EndStartup(AppHarness &h)
{
    CMainFrame &frame = h.frame();
    h.loginDialog()->loginAccepted = true;
    frame.m_bDataReady = true;
    frame.UpdateCommandUI();
    frame.DialogSheet()->SetPageMode(0);
}

} // namespace app_testing
