/*
 * Turns the current device object's parameter tree into a QTreeWidget whose items each carry a
 * tTreeItemData record. It also keeps a map from number, index and level to item, so that values,
 * limits and texts can be written back by parameter. Fill must run first: it clears the items and
 * the map together and rebuilds both, and every later lookup goes through that map. GetParamValue
 * fills records from device data, and AddCheckedItems and the mark functions choose leaves and
 * pass them to a CInsertListItem, at once or queued for FlushSelection. The delegate reads the
 * marks and flags to colour each row.
 */
#include "ui/tree_ctrl_in.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/translation_tables.h"
#include "ui/insert_list_item.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"

#include <QPainter>
#include <QStyledItemDelegate>

#include <climits>

namespace {

constexpr int kNoValue = INT_MIN; // 0x80000000
// Deepest level the tree builds: Fill stops reading entries at the first one deeper than this, and
// FindItem searches levels 4 down to 1.
constexpr int kMaxLevel = 4;
const QColor kWritableText(0, 0, 255);

// An item with its record and where it sits.
class CTreeItem : public QTreeWidgetItem {
public:
    // The record is copied into the item, so the tree item owns it and it is freed when the
    // QTreeWidget deletes the item.
    CTreeItem(const tTreeItemData &record, int level)
        : data(record)
        , level(level)
    {
        // Chosen through the tree's operations, never ticked by the user.
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    }
    tTreeItemData data;
    const int level;
};

// The tree's colours: chosen items grey, writable parameters blue, items with children bold;
// a selected item in a focused tree keeps the selection's colours.
class TreeTextDelegate : public QStyledItemDelegate {
public:
    explicit TreeTextDelegate(CTreeCtrlIn *tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

protected:
    // Bold is set before the focus test, so selected rows keep it. For every other row the
    // selected state is removed, which stops the style from painting the selection highlight, and
    // the text takes TextColor's colour.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QTreeWidgetItem *item = m_tree->itemFromIndex(index);
        if (!item)
            return;
        option->font.setWeight(item->childCount() > 0 ? QFont::DemiBold : QFont::Normal);
        if ((option->state & QStyle::State_Selected) && m_tree->hasFocus())
            return;
        option->state &= ~QStyle::State_Selected;
        option->palette.setColor(QPalette::Text, m_tree->TextColor(item));
    }

private:
    CTreeCtrlIn *m_tree;
};

bool isNumericType(int type)
{
    return (type >= 0 && type <= 7) || type == 9 || type == 14;
}

// The leading decimal number of a text, as the C library reads it; 0 without one.
int leadingNumber(const QString &text)
{
    // Example: " 1205 abc" gives 1205, and "x12" gives 0 because no digit leads. A number too
    // large for int also gives 0, since toInt fails.
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

// The device's family code as the login dialog sets it.
int familyOf(const CAutomat *automat)
{
    return automat ? automat->m_Ident.cAutomatType : -1;
}

} // namespace

CTreeCtrlIn::CTreeCtrlIn(QWidget *parent, int controlId)
    : QTreeWidget(parent)
{
    // The control id is kept only as the object name, in its decimal text.
    setObjectName(QString::number(controlId));
    setHeaderHidden(true);
    // The delegate is parented to the tree, so Qt deletes it with the tree.
    setItemDelegate(new TreeTextDelegate(this));
}

CTreeCtrlIn::~CTreeCtrlIn() = default;

tTreeItemData *CTreeCtrlIn::GetItemData(QTreeWidgetItem *item)
{
    // Any QTreeWidgetItem not made as a CTreeItem, and a null item, yield null, so callers must
    // expect a null record.
    auto *own = dynamic_cast<CTreeItem *>(item);
    return own ? &own->data : nullptr;
}

const tTreeItemData *CTreeCtrlIn::GetItemData(const QTreeWidgetItem *item)
{
    const auto *own = dynamic_cast<const CTreeItem *>(item);
    return own ? &own->data : nullptr;
}

QString CTreeCtrlIn::GetAutomatName()
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    CStringB name;
    // A nonzero result from the device object's GetAutomatName counts as failure and gives the
    // empty name.
    if (!automat || automat->GetAutomatName(&name) != 0)
        return {};
    return ConvertToWide(name);
}

bool CTreeCtrlIn::DeleteAll()
{
    // The map is emptied before clear() deletes the items, so no entry is left pointing at a freed
    // item; the records go with their items.
    m_mapKeys.clear();
    m_pRoot = nullptr;
    clear();
    return true;
}

QString CTreeCtrlIn::ItemText(const tTreeItemData &record) const
{
    return CPropPage::GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, record.cIndexElement != 0,
                                   true, true, true);
}

void CTreeCtrlIn::Fill(bool filter)
{
    if (!DeleteAll())
        return;
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    const QString name = GetAutomatName();
    // An empty name is only logged; the tree is still built, with an empty root text.
    if (name.isEmpty()) {
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 1, QStringLiteral("TreeCtrlIn"), __LINE__, QStringLiteral("Automat name is empty."));
    }

    tTreeItemData rootRecord;
    // The root is read-only and not selectable, so it is drawn in the plain text colour, and
    // AddCheckedItems called on it returns at once without visiting the tree below.
    rootRecord.cReadOnly = 1;
    m_pRoot = new CTreeItem(rootRecord, 0);
    m_pRoot->setText(0, name);
    SetChecked(m_pRoot, false);
    addTopLevelItem(m_pRoot);
    m_mapKeys[{0, 0, 0}] = m_pRoot;

    // The last item of each level, which the next deeper entry goes below.
    QTreeWidgetItem *last[kMaxLevel + 1] = {m_pRoot, nullptr, nullptr, nullptr, nullptr};
    const int family = familyOf(automat.get());
    const bool filtered = filter
                          && (family == device_state::AutomatCode(device_state::FamilyQen)
                              || family == device_state::AutomatCode(device_state::FamilyQad));
    // The parameter list is copied, so the loop works on its own vector rather than the device
    // object's.
    const std::vector<CParamTree> entries = automat ? automat->m_ParamTree : std::vector<CParamTree>();
    for (const CParamTree &entry : entries) {
        // Entries are read in order, and the first one deeper than kMaxLevel ends the whole build,
        // not just that entry.
        if (entry.cLevel > kMaxLevel)
            break;
        // Example with the filter on a Qen or Qad device: number 500 is skipped, while 960 and
        // 1200 are kept. A skipped entry does not update last[], so the next kept entry at a
        // deeper level goes under an earlier item.
        if (filtered && entry.nParNr < 1000 && entry.nParNr != 900 && entry.nParNr != 960 && entry.nParNr != 961
            && entry.nParNr != 962)
            continue;
        tTreeItemData record;
        record.nParNr = entry.nParNr;
        record.nParIdx = entry.nParIdx;
        record.cIndexElement = entry.bIndexNode ? 1 : 0;
        record.cReadOnly = entry.bReadOnly ? 1 : 0;
        // Only levels 2 and deeper can be chosen; the root and level-1 items stay unselectable.
        record.nSelectable = entry.cLevel > 1 ? 1 : 0;
        auto *item = new CTreeItem(record, entry.cLevel);
        item->setText(0, ItemText(record));
        SetChecked(item, false);
        // The parent is the latest item added one level up. At level 0, or when no item exists yet
        // at the level above, the item becomes a top-level item.
        QTreeWidgetItem *parent = entry.cLevel > 0 ? last[entry.cLevel - 1] : nullptr;
        if (parent)
            parent->addChild(item);
        else
            addTopLevelItem(item);
        last[entry.cLevel] = item;
        // A key already present is overwritten, so only the later of two alike items can be found
        // or refreshed through the map.
        m_mapKeys[{entry.nParNr, entry.nParIdx, entry.cLevel}] = item;
    }
    m_pRoot->setExpanded(true);
}

void CTreeCtrlIn::RefreshTexts()
{
    // Only items held in the map are renamed: the root takes the device name again, the others
    // their parameter text.
    for (const auto &[key, item] : m_mapKeys) {
        if (item == m_pRoot)
            item->setText(0, GetAutomatName());
        else if (const tTreeItemData *record = GetItemData(item))
            item->setText(0, ItemText(*record));
    }
}

QTreeWidgetItem *CTreeCtrlIn::FindItem(int number, int index) const
{
    // Deepest level first: if the same number and index exist at levels 2 and 3, the level-3 item
    // is returned. Level 0 is never searched.
    for (int level = kMaxLevel; level >= 1; --level) {
        const auto it = m_mapKeys.find({number, index, level});
        if (it != m_mapKeys.end())
            return it->second;
    }
    return nullptr;
}

QTreeWidgetItem *CTreeCtrlIn::FindItemByText(const QString &text) const
{
    // Example: "1205: Speed [3]" gives number 1205 and index 3, while "1205: Speed" gives index 0.
    // The brackets are sought in the whole text, not only after the colon.
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0)
        return nullptr;
    const int number = leadingNumber(text.left(colon));
    int index = 0;
    const qsizetype open = text.indexOf(u'[');
    const qsizetype close = text.indexOf(u']');
    if (open >= 0 && close > open)
        index = leadingNumber(text.mid(open + 1, close - open - 1));
    return FindItem(number, index);
}

void CTreeCtrlIn::StoreLimits(tTreeItemData &record, const CParamInfo &info) const
{
    // A bound whose complement is broken is reported to the descriptor's main window and
    // comes back as the empty range.
    record.nMax = info.GetMax();
    record.nMin = info.GetMin();
}

QTreeWidgetItem *CTreeCtrlIn::GetParamValue(tTreeItemData **out, const CParamInfo *info, const CParamData *data,
                                            bool full)
{
    if (!info || !data)
        return nullptr;
    QTreeWidgetItem *item = FindItem(data->nParNr, data->nParIdx);
    // A null item gives a null record, so a parameter without an item ends here.
    tTreeItemData *record = GetItemData(item);
    if (!record)
        return nullptr;
    // The caller gets the record before any value is written to it.
    if (out)
        *out = record;
    record->nValue = CAutomat::DecodeValue(data->sValue, info->cType);
    record->sRawValue = data->sValue;

    // The range test is skipped when the descriptor has StateFirst set. Otherwise a value outside
    // min..max becomes kNoValue, e.g. min 0, max 100 and value 150 of type 3. Type 7 values, and
    // type 8 values up to 10008 on a Vut device, are kept as decoded.
    if (!(info->cState & CParamInfo::StateFirst)) {
        const int minimum = info->GetMin();
        const bool outside = record->nValue < minimum || record->nValue > info->GetMax();
        const bool vutTime = info->cType == 8
                             && familyOf(FrameAutomat().get()) == device_state::AutomatCode(device_state::FamilyVut)
                             && record->nValue <= 10008;
        if (outside && info->cType != 7 && !vutTime)
            record->nValue = kNoValue;
    }
    if (full) {
        record->nType = info->cType;
        record->nResolution = info->cResolution;
        record->nUnit = info->cUnit;
        record->cAccess = info->cEdit;
        StoreLimits(*record, *info);
        // The first value copies nValue after the range test, so it may already be kNoValue.
        record->nFirstValue = record->nValue;
        record->sFirstRawValue = record->sRawValue;
        record->nNumeric = isNumericType(info->cType) ? 1 : 0;
        record->nNumericCopy = record->nNumeric;
        const auto &markers = ParameterTypeMap();
        const auto marker = markers.find(info->nParNr);
        // Numbers missing from ParameterTypeMap get marker 0.
        record->nMarker = marker == markers.end() ? 0 : marker->second;
    }
    return item;
}

void CTreeCtrlIn::RefreshParamInfo()
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (!automat)
        return;
    for (const auto &[key, item] : m_mapKeys) {
        tTreeItemData *record = GetItemData(item);
        // The root is skipped, and a record whose descriptor cannot be read keeps its previous
        // limits.
        if (!record || item == m_pRoot)
            continue;
        CParamInfo info;
        if (automat->GetParamInfo(record->nParNr, &info, record->nParIdx))
            StoreLimits(*record, info);
    }
}

bool CTreeCtrlIn::AddCheckedItems(CInsertListItem *target, QTreeWidgetItem *item, bool collect, bool checkLimit)
{
    tTreeItemData *record = GetItemData(item);
    // An unselectable item returns true without visiting its children, so a call on the root or on
    // a level-1 item hands over nothing.
    if (!record || record->nSelectable == 0)
        return true;
    // In mark kind 1 an item already chosen is skipped together with everything below it, so
    // nothing is handed over twice.
    if (m_nMarkKind == 1 && GetMark(record) != 0)
        return true;
    if (item->childCount() > 0) {
        // Children are walked in order, and the first refusal ends the whole walk; leaves handed
        // over before it stay marked.
        for (int i = 0; i < item->childCount(); ++i) {
            if (!AddCheckedItems(target, item->child(i), collect, checkLimit))
                return false;
        }
        return true;
    }
    if (checkLimit && target) {
        // Example: 3 collected and a target count of 6 give 9, so the leaf is refused before it is
        // marked. A target count of 0 never refuses.
        const int collected = CollectedCount();
        const int r = target->GetCountItemsForLimit(collected);
        if (r != 0 && r + collected >= 9)
            return false;
    }
    // The leaf is marked and shows the chosen image whether it is collected, inserted, or there is
    // no target.
    SetMark(record, 1);
    SetChecked(item, true);
    if (collect) {
        CParamData data;
        data.nParNr = record->nParNr;
        data.nParIdx = record->nParIdx;
        m_aCollected.push_back(data);
    } else if (target) {
        target->InsertItem(item, record);
    }
    return true;
}

bool CTreeCtrlIn::FlushSelection(CInsertListItem *target)
{
    if (m_aCollected.empty())
        return false;
    // Parameters leave in the order they were collected, and the first is removed even when the
    // target is null.
    const CParamData first = m_aCollected.front();
    m_aCollected.erase(m_aCollected.begin());
    if (target)
        target->InsertItems(first.nParNr, first.nParIdx);
    return true;
}

void CTreeCtrlIn::ClearSelection()
{
    m_aCollected.clear();
}

void CTreeCtrlIn::Collect(int number, int index)
{
    CParamData data;
    data.nParNr = number;
    data.nParIdx = index;
    m_aCollected.push_back(data);
}

// Only the record's field for the tree's current mark kind is written, so this const method still
// changes the record.
void CTreeCtrlIn::SetMark(tTreeItemData *record, int value) const
{
    if (!record)
        return;
    (m_nMarkKind == 1 ? record->nMark1 : record->nMark0) = value;
}

int CTreeCtrlIn::GetMark(const tTreeItemData *record) const
{
    if (!record)
        return 0;
    return m_nMarkKind == 1 ? record->nMark1 : record->nMark0;
}

void CTreeCtrlIn::SetItemCheck(QTreeWidgetItem *item, int mode)
{
    if (!item)
        return;
    tTreeItemData *record = GetItemData(item);
    // With mode 2, an item without a record reads mark 0, so it ends unmarked.
    const bool marked = mode == 1 || (mode == 2 && GetMark(record) != 0);
    SetMark(record, marked ? 1 : 0);
    SetChecked(item, marked);
}

void CTreeCtrlIn::SetCheckRecursive(QTreeWidgetItem *item, bool keep)
{
    // Null starts at the invisible root, so every top-level item is walked.
    QTreeWidgetItem *start = item ? item : invisibleRootItem();
    // A leaf keeps or loses its record mark. An inner item only has its image cleared, and its
    // record marks are left as they were.
    if (start != invisibleRootItem() && start->childCount() == 0) {
        SetItemCheck(start, keep ? 2 : 0);
        return;
    }
    for (int i = 0; i < start->childCount(); ++i)
        SetCheckRecursive(start->child(i), keep);
    if (start != invisibleRootItem())
        SetChecked(start, false);
}

void CTreeCtrlIn::SetChecked(QTreeWidgetItem *item, bool checked)
{
    // The chosen image; the user does not tick it, the page chooses through the tree.
    item->setData(0, Qt::CheckStateRole, checked ? Qt::Checked : Qt::Unchecked);
}

bool CTreeCtrlIn::IsItemChecked(const QTreeWidgetItem *item)
{
    return item && item->data(0, Qt::CheckStateRole).toInt() == Qt::Checked;
}

QColor CTreeCtrlIn::TextColor(const QTreeWidgetItem *item) const
{
    const tTreeItemData *record = GetItemData(item);
    // Grey is used only in mark kind 1. The read-only root and items without a record both use the
    // active text colour.
    if (record && GetMark(record) != 0 && m_nMarkKind == 1)
        return palette().color(QPalette::Disabled, QPalette::Text);
    if (!record || record->cReadOnly != 0)
        return palette().color(QPalette::Active, QPalette::Text);
    return kWritableText;
}
