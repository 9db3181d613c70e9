#pragma once

#include "device/automat_records.h"
#include "device/param_records.h"
#include "device/param_tree.h"
#include "device/parameter_tables.h"
#include "device/string_b.h"
#include "platform/message.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class CBlockData;
class CTagFile;
struct CStatusDescriptor;

// The parameter map of a device image: parameter number -> descriptor, value and held flag.
// Ordered by number, so everything built from it comes out in a stable order.
using CParamMap = std::map<std::uint16_t, CParamInfoValue>;

// Device family codes of the data model.
namespace block_family {
inline constexpr std::uint8_t Qen = 2;
inline constexpr std::uint8_t Qen78 = 4;
inline constexpr std::uint8_t Qad = 99;
} // namespace block_family

// The parameters of a Qen78, Qen or Qad device image: the map with its builders (from the
// decoded blocks, from the device's own descriptions, from the periodic packets), the status
// description lines and the parameter tree built from it. Every call runs under the lock of
// the owning CBlockData.
class CParameters : public IParameterInfo {
public:
    CParameters();
    ~CParameters() override;
    CParameters(const CParameters &) = delete;
    CParameters &operator=(const CParameters &) = delete;

    // The fixed table of the current family; a Qad unit's entries come back not editable.
    bool GetParamInfo(CParamInfoValue &entry, int number) const override;

    // Stores the fixed parameters of the family with their values from the decoded blocks and
    // the last fast-data packet. The map is not emptied first.
    bool BuildParamMap(const CBlockData &image);
    // Stores a copy under the low 16 bits of its number; replace removes the old entry first.
    void AddParamInfo(const CParamInfoValue &entry, bool replace);
    // Index 0 gives the entry as stored, a higher index its expanded copy for that index.
    bool GetParam(int number, CParamInfoValue &out, int index) const;
    // Appends each number's value record in order; false at the first number missing.
    bool GetParamData(const std::vector<std::uint16_t> &numbers, std::vector<CParamData> &out) const;
    // Hands out the map itself; true when it is empty.
    bool GetParamMap(CParamMap **out);
    const CParamMap &Map() const { return m_Map; }

    // The status description lines: status elements of the image, then the fixed operating
    // values the user may read.
    bool GetParamStatus(const CBlockData &image, QStringList &lines);
    QString GetStatusCategory(const CTagFile &file, int number) const;

    bool GenerateParamTree(CParamTreeArray &list, platform::WindowHandle notify);
    bool GenerateParamTreeInternal(CParamTreeBuilder &tree, const CParamInfo &entry);

    bool AddPacketParams(const CBlockData &image, const CStringB &packet);
    bool AddPacketStatusParams(const CBlockData &image, const CStringB &packet);
    // The value of one status descriptor over a packet; none when its byte lies outside the
    // packet or its scaling cannot be applied (the entry then keeps its value).
    std::optional<int> GetStatusValue(const CBlockData &image, const CStringB &packet,
                                      const CStatusDescriptor &descriptor, int element, bool analog) const;

    int GetFactorOfUnit(int unit) const;
    // The factor of a calculated unit; unit 21 has its own for the Qen78 family.
    static int FactorOfUnit(int unit, bool qen78);
    static std::uint8_t GetUnitOfFlag(std::uint8_t flag);
    int GetFactorOfFlag(std::uint8_t flag) const;
    static int GetParamNrOfCode(std::uint8_t code);
    // The program numbers (as characters) whose range of block 11 holds the value.
    static CStringB GetRangeList(const CBlockData &image, std::uint8_t value);

    void SetDeviceType(std::uint8_t family) { m_cFamily = family; }
    void SetSubKind(std::uint8_t subKind) { m_cSubKind = subKind; }
    std::uint8_t SubKind() const { return m_cSubKind; }
    void SetLogin(const tLogin &login) { m_Login = login; }
    void SetOnline(bool online) { m_bOnline = online; }

    // Folder of the status description files, relative to the current directory.
    void SetStatusFolder(const QString &folder) { m_sStatusFolder = folder; }
    QString StatusFileName() const;

private:
    void AddStatusElements(const CBlockData &image, const CStringB &packet, CParamInfoValue &work);
    void StoreStatusEntry(CParamInfoValue &work, int number, bool analog, int element, int value);
    void StoreValue(CParamInfoValue &work, int number, const CStringB &value);
    void BuildHistoryGroup(const CBlockData &image, CParamInfoValue &work);
    void BuildQadPart(const CBlockData &image, CParamInfoValue &work);
    void BuildSubKindPart(const CBlockData &image, CParamInfoValue &work);
    void BuildSeries701(const CBlockData &image, CParamInfoValue &work);
    // Formatted only for a window that reads the lines: the tree is built often.
    [[gnu::format(printf, 2, 3)]] void LogTree(const char *format, ...) const;

    CParamMap m_Map;
    platform::WindowHandle m_hNotify = platform::WindowHandle::None;
    std::uint8_t m_cFamily = block_family::Qad;
    std::uint8_t m_cSubKind = 0;
    bool m_bOnline = false;
    tLogin m_Login;
    QString m_sStatusFolder = QStringLiteral("DATA");
};

// Gives the descriptor its expanded copies: index 0 for itself and one child for each of the
// indexes 1 to count - 1 (a child list it had before is replaced).
void ExpandIndexes(CParamInfo &info);
