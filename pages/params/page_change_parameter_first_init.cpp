// The first-init parameters of the change-parameter page: the device's start-up check names the
// parameters that need a first setting; the page lists them, keeps them from being removed and
// lets the program return to its normal pages once each has been written and verified.
#include "pages/params/page_change_parameter.h"

#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "pages/params/param_page_frame.h"
#include "ui/butt.h"
#include "ui/tree_ctrl_in.h"

#include <algorithm>

namespace {

constexpr int kInfoPage = 0;

} // namespace

platform::LResult CPageChangeParameter::OnFirstInit(platform::Message &message)
{
    IParamPageFrame *frame = Frame();
    if (!frame)
        return -1;
    // The frame hands the page its own copy of the list, which the page works down.
    m_pFirstInit = message.payload.take<std::vector<CParamInfo>>();
    if (!m_pFirstInit || message.lParam <= 0)
        return -1;
    std::vector<CParamInfo> sorted = *m_pFirstInit;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CParamInfo &a, const CParamInfo &b) {
        return a.nParNr != b.nParNr ? a.nParNr < b.nParNr : a.nParIdx < b.nParIdx;
    });
    const CConfiguration *configuration = frame->Configuration();
    const int level = configuration ? configuration->GetUser() : 0;
    const auto count = std::min(sorted.size(), static_cast<std::size_t>(message.lParam));
    platform::LResult result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CParamInfo &entry = sorted[i];
        if (level < entry.cPassWr || level < entry.cPassRd) {
            Log(true, 0, 1, "OnFirstInit", __LINE__,
                QStringLiteral("Error2301: You have not enough priviledge to update first-init parameters!"));
            result = -1;
            break;
        }
        if (QTreeWidgetItem *item = m_pTree->FindItem(entry.nParNr, entry.nParIdx < 0 ? 0 : entry.nParIdx))
            m_pTree->AddCheckedItems(this, item, true, true);
    }
    // The values are read one after another, as the list reads every value.
    if (m_pTree->FlushSelection(this))
        m_bReading = true;
    if (result == 0) {
        m_pRemAll->setEnabled(false);
        m_pTree->setEnabled(false);
    }
    return result;
}

void CPageChangeParameter::RemoveFirstInit(int nParNr, int nIx)
{
    const auto entry = std::find_if(m_pFirstInit->begin(), m_pFirstInit->end(), [&](const CParamInfo &p) {
        return p.nParNr == nParNr && (p.nParIdx == nIx || p.nParIdx == -1 || nIx == -1);
    });
    if (entry == m_pFirstInit->end())
        return;
    const int index = entry->nParIdx;
    m_pFirstInit->erase(entry);
    Log(false, 0, 2, "OnParamUpdate", __LINE__,
        QString::asprintf("Ersteinstell. Removing #%d[%d] Left:%d", nParNr, index,
                          static_cast<int>(m_pFirstInit->size())));
    if (!m_pFirstInit->empty())
        return;
    m_pFirstInit.reset();
    IParamPageFrame *frame = Frame();
    if (!frame)
        return;
    frame->SetErrorMode(0);
    platform::postMessage(frame->PageHandle(kInfoPage), WM_LOCK, 0, 0);
    frame->SetPageMode(0);
}
