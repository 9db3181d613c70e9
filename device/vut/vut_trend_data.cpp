// The trend data of a Vut unit: the two clients' key lists merged into the unit's trend list,
// and the unit's trend page decoded into one packet per client.
#include "device/vut/automat_vut.h"

#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "platform/message_window.h"

#include <algorithm>

namespace {

// The trend page: a head, then the values of the trend list in its order.
constexpr std::uint16_t TrendPageHead = 3;

} // namespace

void CAutomatVut::RebuildTrendList()
{
    MergeDWordArray(m_TrendList, m_TrendRequest.Keys, m_TriggerRequest.Keys);
}

void CAutomatVut::DecodeParamData(const CStringB &page)
{
    const bool failed = page.isEmpty() || (m_pErrorHandler && m_pErrorHandler->HasLinkError());
    for (tParamDataRequest *client : {&m_TrendRequest, &m_TriggerRequest}) {
        if (!client->bActive)
            continue;
        auto packet = std::make_unique<std::vector<CParamData>>();
        std::uint16_t position = TrendPageHead;
        // A value that cannot be taken leaves every later one of the page unplaced: they stay empty.
        bool placed = !failed;
        for (const std::uint32_t key : m_TrendList) {
            int nParNr = 0;
            int nIx = 0;
            SplitParamKey(key, nParNr, nIx);
            CParamData record;
            record.nParNr = nParNr;
            record.nParIdx = nIx;
            CParamInfo info;
            if (placed) {
                placed = GetParamInfo(nParNr, &info, nIx)
                    && DecodeRAWValue(page, position, info.cElements, record.sValue, info.cType);
            }
            if (std::find(client->Keys.begin(), client->Keys.end(), key) == client->Keys.end())
                continue;
            record.MakeInverse();
            packet->push_back(record);
        }
        platform::postMessage(client->hTarget, WM_PARAMDATA, 0, failed ? 1 : 0,
                              platform::Payload::owned(std::move(packet)));
    }
}
