/*
 * Answers a report's questions about the device the main frame holds. Each call asks the frame for
 * the current automat again, so a device that is swapped or removed between calls is followed, and
 * without one the calls give false, 0 or empty text. Value reads go through a CParamValueFetch,
 * which is built here with a function that sends one request, the wait and the window handles of
 * the link's broker. Formatting and labels come from ParamValueText, ParamValueInt and CPropPage.
 */
#include "reports/device_report_source.h"

#include "app/main_frame.h"
#include "device/automat.h"
#include "foundation/ansi_text.h"
#include "link/error_handler.h"
#include "ui/param_value_text.h"
#include "ui/prop_page.h"

CDeviceReportSource::CDeviceReportSource(CMainFrame &frame, std::chrono::milliseconds wait)
    : m_frame(frame)
    , m_fetch(
          [this](platform::WindowHandle receiver, platform::MessageId reply, int number, int index) {
              // The request goes out through the automat, carrying the number and index each with
              // its bitwise complement, and the answer comes later to the receiver window as the
              // reply message. Without a device nothing is sent and false is returned.
              const CAutomatHolder::Ptr device = m_frame.GetAutomat();
              return device && device->GetParamValue(receiver, reply, number, ~number, index, ~index);
          },
          wait,
          [this] {
              // The link's broker hands each finished job to the read that asked for it.
              const CErrorHandler *broker = m_frame.ErrorHandler();
              // No error handler gives an empty list of broker windows.
              return broker ? std::vector{broker->handle()} : std::vector<platform::WindowHandle>{};
          })
{
}

bool CDeviceReportSource::GetParamInfo(int number, int index, CParamInfo &info)
{
    const CAutomatHolder::Ptr device = m_frame.GetAutomat();
    return device && device->GetParamInfo(number, &info, index);
}

CParamData CDeviceReportSource::FetchParamValue(int number, int index)
{
    // Values are served by the fetcher, which has the request function, the wait and the broker
    // list from the constructor.
    return m_fetch.Fetch(number, index);
}

void CDeviceReportSource::FetchAhead(const std::vector<std::pair<int, int>> &values)
{
    m_fetch.FetchAhead(values);
}

QString CDeviceReportSource::GetParamValueText(int number, int index, const CStringB &raw)
{
    // The automat pointer handed on may be null when no device is held.
    return ParamValueText(m_frame.GetAutomat().get(), number, index, raw);
}

int CDeviceReportSource::GetParamValueInt(int number, int index, const CStringB &raw)
{
    return ParamValueInt(m_frame.GetAutomat().get(), number, index, raw);
}

QString CDeviceReportSource::GetParamText(int number, int index)
{
    // Needs no device; the number is passed on as unsigned.
    return CPropPage::GetParamText(static_cast<unsigned>(number), index, true, true, true, true);
}

int CDeviceReportSource::GetCouplCntPointsForFuel(int fuel)
{
    const CAutomatHolder::Ptr device = m_frame.GetAutomat();
    // No device gives 0 points.
    return device ? device->GetCouplCntPointsForFuel(fuel) : 0;
}

QString CDeviceReportSource::GetCouplPointNameForFuel(int point, int fuel)
{
    const CAutomatHolder::Ptr device = m_frame.GetAutomat();
    if (!device)
        return {};
    CStringB name;
    device->GetCouplPointNameForFuel(point, fuel, name);
    // The name is filled as a byte string by the automat and handed out converted by
    // ConvertToWide.
    return ConvertToWide(name);
}

int CDeviceReportSource::Family()
{
    // Taken from the frame's device state, not from the automat, so it is read even without a
    // device.
    return m_frame.DeviceState().Family();
}
