// What the Vut device object reads from the unit's own pages: the parameter descriptors
// (pages 5 and 7), the parameter tree, the reference numbers (page 8) and the lists of
// parameter pages (page 6) and hardware parameters.
#include "device/vut/automat_vut.h"

#include "device/device_state.h"
#include "device/param_tree.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

namespace {

constexpr int RecordSize = 20;
constexpr int TypeText = 11;
constexpr std::uint16_t PageListEnd = 20000;
// Page-information entries from this one on are shown only to the maker's staff.
constexpr std::uint16_t PageListMakerOnly = 12000;
constexpr int MakerLevel = 4;

std::uint16_t WordAt(const CStringB &page, qsizetype offset)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(page[offset])
                                      | (static_cast<std::uint8_t>(page[offset + 1]) << 8));
}

std::int32_t LongAt(const CStringB &page, qsizetype offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(page[offset + i]);
    return static_cast<std::int32_t>(value);
}

// One 20-byte descriptor record of page 5.
CParamInfo Descriptor(int number, const CStringB &page, qsizetype at)
{
    const auto byte = [&](int offset) { return static_cast<std::uint8_t>(page[at + offset]); };
    CParamInfo info;
    info.nParNr = number;
    info.cType = byte(0) & 0x1F;
    // Type 8 values always carry two decimals.
    info.cResolution = info.cType == 8 ? 2 : static_cast<std::uint8_t>(byte(0) >> 5);
    info.cUnit = byte(1) & 0x1F;
    info.cEdit = static_cast<std::uint8_t>(byte(1) >> 5);
    if (info.cType == 12 || info.cType == 13) {
        // Dates and three-byte values: the record's limits do not apply.
        info.SetMin(0);
        info.SetMax(37199);
    } else {
        info.SetMin(LongAt(page, at + 4));
        info.SetMax(LongAt(page, at + 8));
    }
    info.cPassWr = byte(12) & 0x0F;
    info.cPassRd = static_cast<std::uint8_t>(byte(12) >> 4);
    info.cAvail = byte(13);
    info.cElements = byte(14);
    info.nPage = byte(15);
    info.nOffset = WordAt(page, at + 16);
    return info;
}

} // namespace

bool CAutomatVut::GenerateParamInfo()
{
    if (m_tPageData.size() <= static_cast<std::size_t>(PageGroups)) {
        LogLine("GenerateParamInfo", __LINE__, "The descriptor pages have not been read.");
        return false;
    }
    const CStringB &records = m_tPageData[PageDescriptors];
    const CStringB &groups = m_tPageData[PageGroups];
    qsizetype next = 0;
    // Word k of page 7 counts the records of the groups before group k: group k holds
    // numbers 20k + 1 on, as many as the difference to the next word says.
    for (qsizetype k = 0; 2 * k + 3 < groups.size(); ++k) {
        const auto count = static_cast<std::uint16_t>(WordAt(groups, 2 * (k + 1)) - WordAt(groups, 2 * k));
        for (int i = 1; i <= count; ++i) {
            // A page 5 shorter than page 7 announces ends the building there.
            if (next + RecordSize > records.size())
                return true;
            const int number = static_cast<int>(20 * k) + i;
            m_ParamInfos.insert_or_assign(number, Descriptor(number, records, next));
            next += RecordSize;
        }
    }
    return true;
}

bool CAutomatVut::GenerateParamTree(const std::map<int, CParamInfo> &infos, std::vector<CParamTree> &list)
{
    CParamTreeBuilder tree;
    const int user = m_Login.nUsr;
    const std::uint16_t s7 = m_pStatus->GetValue(CAutomatStatus::Configuration);
    const std::uint16_t fuel = m_pStatus->GetValue(CAutomatStatus::CurrentFuel);
    const std::uint16_t enabling = m_pStatus->GetValue(CAutomatStatus::EnablingValue);
    const auto tell = [&](const CParamInfo &info, int outcome) {
        if (platform::isWindow(m_pParent))
            platform::sendMessage(m_pParent, WM_LOGPARAMINFO, 0, outcome, platform::Payload::borrowed(&info));
    };
    for (const auto &[number, info] : infos) {
        if (info.cPassRd > user) {
            tell(info, 3);
            continue;
        }
        const std::uint8_t f = info.cAvail;
        static constexpr std::uint8_t VariantFlag[4] = {0x20, 0x10, 0x40, 0x80};
        const bool variant = (f & VariantFlag[s7 & 3]) != 0;
        const bool fuelFits = (s7 & 0x01) != 0 || (f & 0x06) == 0 || ((f & 0x02) != 0 && fuel == 0)
            || ((f & 0x04) != 0 && fuel == 1);
        const bool enabled = (f & 0x01) == 0 || enabling == 1;
        const bool grouped = (f & 0x08) == 0 || (s7 & 0x80) != 0;
        if (!variant || !fuelFits || !enabled || !grouped) {
            tell(info, 2);
            continue;
        }
        const int group = number / 100 * 100;
        // The error history, the reference table's own group and group 0 are no tree items.
        if (group == 0 || group == 400 || group == 700)
            continue;

        const bool readOnly = info.cEdit == 0 || info.cPassWr > user;
        const bool elementReadOnly = !m_bModeOnline || readOnly;
        const bool indexed = info.cElements > 1 && info.cType != TypeText;
        tree.Add({group, 0, 1, true, false});
        tree.Add({number, indexed ? -1 : 0, 2, indexed || elementReadOnly, false});
        for (int index = 0; indexed && index < info.cElements; ++index)
            tree.Add({number, index, 3, elementReadOnly, true});
        tell(info, readOnly ? 1 : 0);
    }
    list = tree.Take();
    return true;
}

bool CAutomatVut::GetParamTree(Window window)
{
    if (m_ParamInfos.empty() && !GenerateParamInfo())
        return false;
    if (!GenerateParamTree(m_ParamInfos, m_ParamTree))
        return false;
    // A posted record is the receiver's: the tree may be built anew before the message is read.
    platform::postMessage(window, WM_PARAMTREE, 0, 4,
                          platform::Payload::owned(std::make_unique<CParamTreeArray>(m_ParamTree)));
    return true;
}

bool CAutomatVut::GetParamInfo(int nParNr, CParamInfo *info, int)
{
    const auto it = m_ParamInfos.find(nParNr);
    if (it == m_ParamInfos.end())
        return false;
    if (info)
        info->CopyFrom(it->second);
    return true;
}

bool CAutomatVut::GetParamTypeResUnit(short nParNr, std::uint8_t &type, std::uint8_t &resolution, std::uint8_t &unit)
{
    const auto it = m_ParamInfos.find(nParNr);
    if (it == m_ParamInfos.end())
        return false;
    type = it->second.cType;
    resolution = it->second.cResolution;
    unit = it->second.cUnit;
    return true;
}

std::uint16_t CAutomatVut::GetParaNrRef(int reference)
{
    if (m_tPageData.size() <= static_cast<std::size_t>(PARANRDEFPAGE) || reference < 0)
        return 0;
    const CStringB &page = m_tPageData[PARANRDEFPAGE];
    // A reference beyond the page names no parameter.
    if (2 * static_cast<qsizetype>(reference) + 1 >= page.size())
        return 0;
    return WordAt(page, 2 * static_cast<qsizetype>(reference));
}

int CAutomatVut::GetParamPageInfoList(std::vector<std::uint16_t> &list)
{
    list.clear();
    if (!IsDeviceConnected())
        return 0;
    if (m_tPageData.size() <= static_cast<std::size_t>(PageInformation))
        return -3;
    const CStringB &page = m_tPageData[PageInformation];
    if (page.size() < 2)
        return -1;
    const qsizetype end = page.size() - 2;
    if (WordAt(page, end) != PageListEnd)
        return -2;
    for (qsizetype at = 0; at + 1 < end; at += 2) {
        const std::uint16_t word = WordAt(page, at);
        if (word == PageListMakerOnly && m_Login.nUsr < MakerLevel)
            break;
        // The error-history pages have a page of their own.
        if (word / 100 != 7)
            list.push_back(word);
    }
    return 0;
}

bool CAutomatVut::GetHWInfoParams(std::vector<std::uint16_t> &list)
{
    list = {GetParaNrRef(RefHardwareInfo), 102, 103, 105, 107, 113};
    return true;
}
