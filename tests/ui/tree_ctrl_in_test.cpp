/*
 * Tests CTreeCtrlIn, a tree widget that Fill builds from the device object's parameter list, with
 * its lookups, its hand-over of chosen items and its value updates. The fixture installs a device
 * object through SetFrameAutomat, so any change a test makes to m_ParamTree or to the family takes
 * effect only at the next Fill. ListTarget stands in for the receiving page: it records what
 * AddCheckedItems hands over directly and what FlushSelection passes one pair at a time. It can
 * also answer the limit check the way a page with a row cap would. The last test builds the tree
 * from a simulated unit reached over a rig and reads one of its values into the tree.
 */
#include "ui/tree_ctrl_in.h"

#include "device/device_state.h"
#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/device/qen/qen_rig.h"
#include "tests/ui/ui_fixture.h"
#include "ui/insert_list_item.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui_testing::FrameDouble;
using ui_testing::NamedAutomat;
using Calls = std::vector<std::pair<int, int>>;

// A page's side of the hand-over: notes what it is given and answers the limit check as the
// trending page (rows while there is room for 9, else 9) or the triggering dialog (0 while there
// is room for 7, else 9).
class ListTarget : public CInsertListItem {
public:
    // Picks how GetCountItemsForLimit answers; with None it answers 0 to every call.
    enum class Limit { None, Trending, Triggering };

    // The item handed over must carry this very record as its item data; the number and index are
    // kept in call order so tests can compare the sequence.
    void InsertItem(QTreeWidgetItem *item, tTreeItemData *record) override
    {
        EXPECT_EQ(CTreeCtrlIn::GetItemData(item), record);
        inserted.emplace_back(record->nParNr, record->nParIdx);
    }
    // Only the collected path reaches this: each FlushSelection that has something left passes one
    // number and index here.
    void InsertItems(int number, int index) override { requested.emplace_back(number, index); }
    int GetCountItemsForLimit(int pending) override
    {
        // Rows already on the page count together with every item handed over so far, so the
        // answer changes as the hand-over goes on.
        const int rows = static_cast<int>(inserted.size()) + existingRows;
        switch (limit) {
        case Limit::Trending:
            // Worked case: with existingRows 8 and nothing inserted, a pending count of 0 gives 8
            // + 0 < 9 and the answer 8, while a pending count of 1 gives 9, which is not below 9,
            // and the answer 9.
            return rows + pending < 9 ? rows : 9;
        case Limit::Triggering:
            // With 5 rows and a pending count of 2 the sum is 7, which is not below 7, so the
            // answer is 9.
            return rows + pending < 7 ? 0 : 9;
        case Limit::None:
            break;
        }
        return 0;
    }

    Limit limit = Limit::None;
    // Rows the page is taken to hold before the test hands anything over.
    int existingRows = 0;
    // Filled by InsertItem, in the order the tree hands items over.
    Calls inserted;
    // Filled by InsertItems, one pair for each flush.
    Calls requested;
};

// Builds one parameter-list row. level is the depth below the device name (1 for a group under the
// root), and element sets bIndexNode for an element of an indexed parameter. Rows are read-only
// unless false is passed.
CParamTree entry(int number, int index, int level, bool readOnly = true, bool element = false)
{
    CParamTree e;
    e.nParNr = number;
    e.nParIdx = index;
    e.cLevel = static_cast<std::uint8_t>(level);
    e.bReadOnly = readOnly;
    e.bIndexNode = element;
    return e;
}

// A tree over a device object whose parameter tree the test writes.
class TreeTest : public ::testing::Test {
protected:
    TreeTest()
    {
        // The Qen78 family is one the status filter leaves whole (see the filter cases), so
        // Fill(true) would not thin this tree.
        automat.m_Ident.cAutomatType = device_state::AutomatCode(device_state::FamilyQen78);
        // Three level-1 groups (100, 900, 3000); 170 at index -1 is the indexed parameter and its
        // elements 0..2 sit at level 3 below it; only 164 and 3033 are writable.
        automat.m_ParamTree = {entry(100, 0, 1),        entry(101, 0, 2),        entry(164, 0, 2, false),
                               entry(170, -1, 2),       entry(170, 0, 3, true, true), entry(170, 1, 3, true, true),
                               entry(170, 2, 3, true, true), entry(900, 0, 1), entry(961, 0, 2),
                               entry(3000, 0, 1),       entry(3033, 0, 2, false)};
        // Members are destroyed in reverse order, so the tree goes before the device object and
        // the frame it reads them through.
        SetFrameAutomat(&automat);
    }

    // Column-0 texts of the direct children, in tree order.
    QStringList childTexts(const QTreeWidgetItem *item) const
    {
        QStringList texts;
        for (int i = 0; i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
    // Fails the test, but still returns null, when the key has no item, so callers that go on
    // dereferencing stop at a crash instead of a silent pass.
    QTreeWidgetItem *find(int number, int index = 0) const
    {
        QTreeWidgetItem *item = tree.FindItem(number, index);
        EXPECT_NE(item, nullptr) << number << "[" << index << "]";
        return item;
    }

    // Declared first, so it exists before and after every other member.
    ui_testing::TestLog log;
    FrameDouble frame;
    NamedAutomat automat;
    CTreeCtrlIn tree;
    ListTarget target;
};

} // namespace

TEST_F(TreeTest, FillBuildsTheLevelsBelowTheDeviceName)
{
    // false means no status filter; every row of the list becomes an item.
    tree.Fill(false);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("X"));
    EXPECT_TRUE(root->isExpanded());
    // Level-1 entries hang directly under the single root; texts are the number and a colon, with
    // nothing after it here.
    EXPECT_EQ(childTexts(root), (QStringList{QStringLiteral("100:"), QStringLiteral("900:"), QStringLiteral("3000:")}));
    EXPECT_EQ(childTexts(find(100)), (QStringList{QStringLiteral("101:"), QStringLiteral("164:"), QStringLiteral("170:")}));
    EXPECT_EQ(childTexts(find(170, -1)),
              (QStringList{QStringLiteral("170:[0]"), QStringLiteral("170:[1]"), QStringLiteral("170:[2]")}));

    // The root carries a record of its own: read-only and not selectable, like a group.
    const tTreeItemData *rootRecord = CTreeCtrlIn::GetItemData(root);
    ASSERT_NE(rootRecord, nullptr);
    EXPECT_EQ(rootRecord->cReadOnly, 1);
    EXPECT_EQ(rootRecord->nSelectable, 0);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(find(100))->nSelectable, 0) << "a group";
    // Only leaves such as this element are selectable; cIndexElement marks it as part of an
    // indexed parameter.
    const tTreeItemData *element = CTreeCtrlIn::GetItemData(find(170, 1));
    EXPECT_EQ(element->nSelectable, 1);
    EXPECT_EQ(element->cIndexElement, 1);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(find(164))->cReadOnly, 0);
    // The root's record does not answer to number 0, index 0.
    EXPECT_EQ(tree.FindItem(0, 0), nullptr) << "the root is never found";
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(find(164)));
    // Chosen state lives in the record and is read through IsItemChecked, never through a Qt check
    // box.
    EXPECT_FALSE(find(164)->flags() & Qt::ItemIsUserCheckable) << "chosen through the tree, not ticked";

    // Drawn: writable blue, read-only in the text colour, items with children bold.
    EXPECT_EQ(tree.TextColor(find(164)), QColor(0, 0, 255));
    // A read-only leaf uses the palette's active text colour, not a fixed colour.
    EXPECT_EQ(tree.TextColor(find(101)), tree.palette().color(QPalette::Active, QPalette::Text));

    // A second fill starts anew.
    automat.m_ParamTree.resize(3);
    tree.Fill(false);
    EXPECT_EQ(tree.FindItem(900, 0), nullptr);
    EXPECT_NE(tree.FindItem(164, 0), nullptr);
}

TEST_F(TreeTest, FindItemByTextReadsNumberAndIndex)
{
    tree.Fill(false);
    // The number before the colon and the bracketed index pick the item; the description after
    // them is ignored.
    EXPECT_EQ(tree.FindItemByText(QStringLiteral("170:[2] Ignition times")), find(170, 2));
    EXPECT_EQ(tree.FindItemByText(QStringLiteral("164: Fan speed")), find(164));
    // Without a colon after the number nothing is found, even though 164 exists.
    EXPECT_EQ(tree.FindItemByText(QStringLiteral("164 Fan speed")), nullptr);
    EXPECT_EQ(tree.FindItemByText(QStringLiteral("999: none")), nullptr);
}

TEST_F(TreeTest, KeysOfLargeIndexesAndNumbersNeverCollide)
{
    // As number x 10000 + index x 100 + level, 5[100] and 6[0] at level 2 were one key, and
    // numbers from 214749 on overflowed.
    automat.m_ParamTree = {entry(1, 0, 1), entry(5, 100, 2), entry(6, 0, 2), entry(300000, 0, 2), entry(300000, 7, 2)};
    tree.Fill(false);
    QTreeWidgetItem *large = tree.FindItem(5, 100);
    QTreeWidgetItem *six = tree.FindItem(6, 0);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(six, nullptr);
    // Distinct pointers plus the index read back from each record show each key reaches its own
    // item.
    EXPECT_NE(large, six);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(large)->nParIdx, 100);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(tree.FindItem(300000, 7))->nParIdx, 7);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(tree.FindItem(300000, 0))->nParIdx, 0);
}

TEST_F(TreeTest, AnEntryBeyondLevelFourEndsTheTree)
{
    // Goes in after 164, so the level-5 row is the fourth entry of the list.
    automat.m_ParamTree.insert(automat.m_ParamTree.begin() + 3, entry(165, 0, 5));
    tree.Fill(false);
    EXPECT_NE(tree.FindItem(164, 0), nullptr);
    // Nothing after the deep row is built: not the 170 subtree, nor the groups 900 and 3000 below
    // it.
    EXPECT_EQ(tree.FindItem(170, 0), nullptr);
    EXPECT_EQ(tree.FindItem(3033, 0), nullptr);
}

TEST_F(TreeTest, AnEmptyDeviceNameIsLoggedAndTheRootStaysEmpty)
{
    // The root is still built, only with empty text, and a warning carrying the TreeCtrlIn tag is
    // logged.
    automat.name.clear();
    tree.Fill(false);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QString());
    EXPECT_TRUE(log.contains(" W  TreeCtrlIn(") && log.contains("Automat name is empty."));
}

// One family, and whether Fill(true) is expected to drop the non-status parameters for it.
struct FilterCase {
    const char *name;
    std::uint8_t family;
    bool filtered;
};

class TreeFilter : public TreeTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(TreeFilter, KeepsOnlyTheStatusParametersOfQenAndQadUnits)
{
    automat.m_Ident.cAutomatType = device_state::AutomatCode(GetParam().family);
    // Two more rows in group 900: 960 is kept by the filter and 963 is not, so the filter picks
    // single numbers, not whole groups.
    automat.m_ParamTree.push_back(entry(960, 0, 2));
    automat.m_ParamTree.push_back(entry(963, 0, 2));
    tree.Fill(true);
    for (int number : {900, 960, 961, 3000, 3033})
        EXPECT_NE(tree.FindItem(number, 0), nullptr) << number;
    for (int number : {100, 101, 164, 963})
        EXPECT_EQ(tree.FindItem(number, 0) == nullptr, GetParam().filtered) << number;
    // Filling again without the filter rebuilds everything, so the filter is not sticky.
    tree.Fill(false);
    EXPECT_NE(tree.FindItem(164, 0), nullptr) << "without the filter every parameter is there";
}

INSTANTIATE_TEST_SUITE_P(Families, TreeFilter,
                         ::testing::Values(FilterCase{"qen", device_state::FamilyQen, true},
                                           FilterCase{"qad", device_state::FamilyQad, true},
                                           FilterCase{"qen78", device_state::FamilyQen78, false},
                                           FilterCase{"vut", device_state::FamilyVut, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TreeTest, ChoosingHandsOverLeavesInTreeOrderAndNeverGroupsOrTheRoot)
{
    tree.Fill(false);
    // The last two arguments are false: hand over at once and skip the limit check. A call that
    // hands nothing over still reports success.
    EXPECT_TRUE(tree.AddCheckedItems(&target, tree.Root(), false, false));
    EXPECT_TRUE(target.inserted.empty()) << "the root alone hands nothing over";
    // Choosing the indexed parameter hands over its elements, never the parameter's own item.
    EXPECT_TRUE(tree.AddCheckedItems(&target, find(170, -1), false, false));
    EXPECT_EQ(target.inserted, (Calls{{170, 0}, {170, 1}, {170, 2}})) << "each element of the indexed parameter";
    // A handed-over item is marked: checked, nMark1 set, and drawn in the disabled text colour.
    EXPECT_TRUE(CTreeCtrlIn::IsItemChecked(find(170, 1)));
    EXPECT_EQ(CTreeCtrlIn::GetItemData(find(170, 1))->nMark1, 1);
    EXPECT_EQ(tree.TextColor(find(170, 1)), tree.palette().color(QPalette::Disabled, QPalette::Text)) << "grey";

    // Neither a group nor the root hands over its leaves.
    EXPECT_TRUE(tree.AddCheckedItems(&target, find(100), false, false));
    EXPECT_EQ(target.inserted.size(), 3u) << "a group alone hands nothing over either";

    // Chosen items are not handed over a second time.
    EXPECT_TRUE(tree.AddCheckedItems(&target, find(170, 1), false, false));
    // 170[1] was already marked, so only 164 is new.
    EXPECT_TRUE(tree.AddCheckedItems(&target, find(164), false, false));
    EXPECT_EQ(target.inserted, (Calls{{170, 0}, {170, 1}, {170, 2}, {164, 0}}));
}

TEST_F(TreeTest, ATreeOfMarkKindZeroHandsTheSameParameterOverAgain)
{
    // Mark kind 0 records choices in nMark0 and does not block a second hand-over.
    tree.SetMarkKind(0);
    tree.Fill(false);
    tree.AddCheckedItems(&target, find(164), false, false);
    tree.AddCheckedItems(&target, find(164), false, false);
    EXPECT_EQ(target.inserted, (Calls{{164, 0}, {164, 0}}));
    EXPECT_EQ(CTreeCtrlIn::GetItemData(find(164))->nMark0, 1);
    EXPECT_EQ(CTreeCtrlIn::GetItemData(find(164))->nMark1, 0);
    // The writable colour stays, unlike the grey that mark kind 1 gives.
    EXPECT_EQ(tree.TextColor(find(164)), QColor(0, 0, 255)) << "not greyed";
}

TEST_F(TreeTest, CollectedParametersAreHandedOverOneByOne)
{
    tree.Fill(false);
    // true collects instead of handing over: the three elements wait in the tree and ListTarget
    // sees nothing yet.
    EXPECT_TRUE(tree.AddCheckedItems(&target, find(170, -1), true, false));
    EXPECT_TRUE(target.inserted.empty());
    EXPECT_EQ(tree.CollectedCount(), 3);
    // Each flush passes the next collected pair to InsertItems and returns true; the fourth call
    // finds nothing left and returns false.
    EXPECT_TRUE(tree.FlushSelection(&target));
    EXPECT_EQ(target.requested, (Calls{{170, 0}}));
    EXPECT_TRUE(tree.FlushSelection(&target));
    EXPECT_TRUE(tree.FlushSelection(&target));
    EXPECT_FALSE(tree.FlushSelection(&target));
    EXPECT_EQ(target.requested, (Calls{{170, 0}, {170, 1}, {170, 2}}));

    // ClearSelection drops what was collected, so the next flush has nothing.
    tree.AddCheckedItems(&target, find(3000), true, false);
    tree.ClearSelection();
    EXPECT_FALSE(tree.FlushSelection(&target));
}

// handedOver is how many of the five candidates end up handed over (or collected) and chosen.
struct LimitCase {
    const char *name;
    ListTarget::Limit limit;
    int existingRows;
    bool collect;
    int handedOver;
};

class TreeLimit : public TreeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TreeLimit, ARefusedParameterEndsTheHandOverAndTheOthersStayChosen)
{
    const LimitCase &c = GetParam();
    // The last argument of AddCheckedItems is true below, which makes the tree consult this limit.
    target.limit = c.limit;
    target.existingRows = c.existingRows;
    tree.Fill(false);
    // Three elements of 170, then 101 and 164.
    const bool all = tree.AddCheckedItems(&target, find(170, -1), c.collect, true)
                     && tree.AddCheckedItems(&target, find(101), c.collect, true)
                     && tree.AddCheckedItems(&target, find(164), c.collect, true);
    // While collecting, nothing reaches ListTarget, so the collected count is what was taken.
    const int handed = c.collect ? tree.CollectedCount() : static_cast<int>(target.inserted.size());
    EXPECT_EQ(handed, c.handedOver);
    // Success of every call means all five were taken; any refusal leaves fewer.
    EXPECT_EQ(all, c.handedOver == 5);
    int chosen = 0;
    // Refused candidates must not be left marked, or they could never be chosen later.
    for (auto [number, index] : Calls{{170, 0}, {170, 1}, {170, 2}, {101, 0}, {164, 0}})
        chosen += CTreeCtrlIn::IsItemChecked(find(number, index)) ? 1 : 0;
    EXPECT_EQ(chosen, c.handedOver) << "only what was handed over is chosen";
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeLimit,
                         ::testing::Values(LimitCase{"no_limit", ListTarget::Limit::None, 0, false, 5},
                                           LimitCase{"trending_empty", ListTarget::Limit::Trending, 0, false, 5},
                                           LimitCase{"trending_8_rows", ListTarget::Limit::Trending, 8, false, 1},
                                           LimitCase{"trending_full", ListTarget::Limit::Trending, 9, false, 0},
                                           LimitCase{"trending_collect", ListTarget::Limit::Trending, 6, true, 3},
                                           LimitCase{"triggering_5_rows", ListTarget::Limit::Triggering, 5, false, 2},
                                           LimitCase{"triggering_collect", ListTarget::Limit::Triggering, 3, true, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TreeTest, MarksAreClearedOrKeptForTheWholeTree)
{
    tree.Fill(false);
    tree.AddCheckedItems(&target, find(164), false, false);
    tree.AddCheckedItems(&target, find(170, -1), false, false);
    // A null item with true walks the whole tree: items already chosen stay chosen and nothing
    // else becomes chosen.
    tree.SetCheckRecursive(nullptr, true);
    EXPECT_TRUE(CTreeCtrlIn::IsItemChecked(find(164))) << "kept";
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(find(3033)));
    // With false every item loses both its check and nMark1.
    tree.SetCheckRecursive(nullptr, false);
    for (auto [number, index] : Calls{{164, 0}, {170, 0}, {170, 2}}) {
        EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(find(number, index)));
        EXPECT_EQ(CTreeCtrlIn::GetItemData(find(number, index))->nMark1, 0);
    }
    // Cleared, a parameter may be chosen again.
    tree.AddCheckedItems(&target, find(164), false, false);
    EXPECT_EQ(target.inserted.back(), std::make_pair(164, 0));

    // 2 leaves the state as it was: checked after 1, unchecked after 0.
    tree.SetItemCheck(find(101), 1);
    EXPECT_TRUE(CTreeCtrlIn::IsItemChecked(find(101)));
    tree.SetItemCheck(find(101), 2);
    EXPECT_TRUE(CTreeCtrlIn::IsItemChecked(find(101)));
    tree.SetItemCheck(find(101), 0);
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(find(101)));
    tree.SetItemCheck(find(101), 2);
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(find(101)));
}

TEST_F(TreeTest, ItemTextsFollowTheParameterDescriptions)
{
    ui_testing::LanguageHost host;
    // The host lives on this test's stack, so it is unhooked at the end before it goes out of
    // scope.
    SetTranslationHost(&host);
    LoadTranslationTable(kParameterTable);
    automat.m_ParamTree = {entry(1, 0, 1), entry(12, 0, 2), entry(105, 0, 2)};
    tree.Fill(false);
    // The item text is the number, a colon and the first line of the parameter's description in
    // the loaded table.
    EXPECT_EQ(find(12)->text(0), QStringLiteral("12:Burner ID")) << "the first line";
    host.language = 1;
    // After switching language and reloading, RefreshTexts rewrites every item and also reads the
    // device name again for the root.
    LoadTranslationTable(kParameterTable);
    automat.name = "Y";
    tree.RefreshTexts();
    EXPECT_EQ(find(12)->text(0), QStringLiteral("12:Brenner-ID"));
    EXPECT_EQ(find(105)->text(0), QStringLiteral("105:Softwareversion"));
    EXPECT_EQ(tree.Root()->text(0), QStringLiteral("Y"));
    SetTranslationHost(nullptr);
}

// Values as they arrive from the device: a descriptor and the value's bytes.
class TreeValueTest : public TreeTest {
protected:
    TreeValueTest()
    {
        info.nParNr = 164;
        info.nParIdx = 0;
        info.cType = 2;
        info.cResolution = 1;
        info.cUnit = 5;
        info.cEdit = 3;
        info.SetMin(10);
        info.SetMax(1000);
        data.nParNr = 164;
        data.nParIdx = 0;
        tree.Fill(false);
    }
    // Puts the bytes into the data, updates 164's item and returns the record written through the
    // out parameter. Both the item and the record come from the same call.
    tTreeItemData *take(const QByteArray &raw, bool full)
    {
        data.sValue = raw;
        tTreeItemData *record = nullptr;
        EXPECT_EQ(tree.GetParamValue(&record, &info, &data, full), find(164));
        return record;
    }

    CParamInfo info;
    CParamData data;
};

TEST_F(TreeValueTest, AFullUpdateTakesValueLimitsAndDescriptor)
{
    // true is a full update: value, first value, raw bytes, limits and descriptor fields all go
    // into the record.
    const tTreeItemData *record = take(QByteArray("\x2c\x01", 2), true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nValue, 300);
    EXPECT_EQ(record->nFirstValue, 300);
    EXPECT_EQ(record->sRawValue, QByteArray("\x2c\x01", 2));
    EXPECT_EQ(record->sFirstRawValue, record->sRawValue);
    EXPECT_EQ(record->nMin, 10);
    EXPECT_EQ(record->nMax, 1000);
    EXPECT_EQ(record->nType, 2);
    EXPECT_EQ(record->nResolution, 1);
    EXPECT_EQ(record->nUnit, 5);
    EXPECT_EQ(record->cAccess, 3);
    // Both numeric flags are set for this type-2 descriptor.
    EXPECT_EQ(record->nNumeric, 1);
    EXPECT_EQ(record->nNumericCopy, 1);

    // A plain update changes the value only.
    take(QByteArray("\x14\x00", 2), false);
    EXPECT_EQ(record->nValue, 20);
    EXPECT_EQ(record->nFirstValue, 300);

    // A number without an item yields a null item, and the out pointer stays null.
    data.nParNr = 4711;
    tTreeItemData *none = nullptr;
    EXPECT_EQ(tree.GetParamValue(&none, &info, &data, true), nullptr) << "no item, nothing stored";
    EXPECT_EQ(none, nullptr);
}

// Descriptor type, device family, raw bytes and the value the record must then hold.
struct RangeCase {
    const char *name;
    int type;
    std::uint8_t family;
    QByteArray raw;
    int value;
};

class TreeValueRange : public TreeValueTest, public ::testing::WithParamInterface<RangeCase> {};

// The family is set here; the fixture's Fill already ran, and only the value check depends on it.
TEST_P(TreeValueRange, AValueOutsideItsLimitsIsNoValueExceptTimesAndVutTypeEight)
{
    const RangeCase &c = GetParam();
    automat.m_Ident.cAutomatType = device_state::AutomatCode(c.family);
    info.cType = static_cast<std::uint8_t>(c.type);
    EXPECT_EQ(take(c.raw, true)->nValue, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TreeValueRange,
    ::testing::Values(RangeCase{"above", 2, device_state::FamilyQen78, QByteArray("\xe9\x03", 2), INT_MIN},
                      RangeCase{"below", 2, device_state::FamilyQen78, QByteArray("\x09\x00", 2), INT_MIN},
                      RangeCase{"at_maximum", 2, device_state::FamilyQen78, QByteArray("\xe8\x03", 2), 1000},
                      RangeCase{"type7_kept", 7, device_state::FamilyQen78, QByteArray("\x10\x27\x00\x00", 4), 10000},
                      RangeCase{"vut_type8_10008", 8, device_state::FamilyVut, QByteArray("\x18\x27", 2), 10008},
                      RangeCase{"vut_type8_10009", 8, device_state::FamilyVut, QByteArray("\x19\x27", 2), INT_MIN},
                      RangeCase{"qen_type8_10008", 8, device_state::FamilyQen78, QByteArray("\x18\x27", 2), INT_MIN}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TreeValueTest, AFirstValueIsNotCheckedAgainstTheLimits)
{
    // With StateFirst set, a plain update stores 1001 even though the maximum is 1000.
    info.cState |= CParamInfo::StateFirst;
    EXPECT_EQ(take(QByteArray("\xe9\x03", 2), false)->nValue, 1001);
}

TEST_F(TreeValueTest, ABrokenLimitIsReportedAndEmptiesTheRange)
{
    ui_testing::MessageRecorder mainWindow;
    info.SetMainWindow(mainWindow.handle());
    // Makes the stored maximum disagree with its check value.
    info.nMaxInv = 0; // the maximum's complement no longer agrees
    const tTreeItemData *record = take(QByteArray("\x2c\x01", 2), true);
    // The maximum becomes INT_MIN while the minimum stays 10, so no value fits.
    EXPECT_EQ(record->nValue, INT_MIN) << "every value is out of an empty range";
    EXPECT_EQ(record->nMax, INT_MIN);
    EXPECT_EQ(record->nMin, 10);
    // The report is posted, not sent, so it reaches the recorder only once posted events are
    // delivered.
    ASSERT_TRUE(testing_support::deliverPosted());
    ASSERT_FALSE(mainWindow.seen.empty());
    EXPECT_EQ(mainWindow.seen.front().id, WM_ERRORINVERS);
    // wParam carries the parameter number.
    EXPECT_EQ(mainWindow.seen.front().wParam, 164u);
}

// The acceptance: a tree of the simulated Qen7..8 unit, built from what the device object read
// over the link, and a value it read into the tree's record.
TEST(TreeOfSimulatedUnitTest, ShowsTheUnitsTreeAndTakesItsValues)
{
    ui_testing::TestLog log;
    qen_testing::QenRig<CAutomatQen78> rig(sim::qen78Unit());
    ASSERT_TRUE(rig.Start(2));
    // The tree is read over the link into the device object before any item exists.
    ASSERT_TRUE(rig.device->GetParamTree(rig.page.handle()));
    // Set after the read, so the family Fill sees is Qen78 whatever the read left.
    rig.device->m_Ident.cAutomatType = device_state::AutomatCode(device_state::FamilyQen78);
    FrameDouble frame;
    SetFrameAutomat(rig.device.get());

    CTreeCtrlIn tree;
    tree.Fill(false);
    QTreeWidgetItem *root = tree.topLevelItem(0);
    ASSERT_NE(root, nullptr);
    QStringList groups;
    for (int i = 0; i < root->childCount(); ++i)
        groups << root->child(i)->text(0).section(u':', 0, 0);
    EXPECT_EQ(groups, (QStringList{QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("900"),
                                   QStringLiteral("3000"), QStringLiteral("3100"), QStringLiteral("3300")}));
    QTreeWidgetItem *indexed = tree.FindItem(170, -1);
    ASSERT_NE(indexed, nullptr);
    EXPECT_EQ(indexed->parent(), tree.FindItem(100, 0));
    // The simulated unit's indexed parameter has four elements, all hung below the 170 item, which
    // itself sits in group 100.
    EXPECT_EQ(indexed->childCount(), 4);
    EXPECT_EQ(tree.TextColor(tree.FindItem(164, 0)), QColor(0, 0, 255)) << "writable at level SO";
    EXPECT_NE(tree.TextColor(tree.FindItem(101, 0)), QColor(0, 0, 255));

    ListTarget target;
    // Every element is handed over in index order.
    EXPECT_TRUE(tree.AddCheckedItems(&target, indexed, false, false));
    EXPECT_EQ(target.inserted, (Calls{{170, 0}, {170, 1}, {170, 2}, {170, 3}}));

    const std::optional<CParamData> value = rig.Read(280, 0);
    ASSERT_TRUE(value.has_value());
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(280, &info, 0));
    tTreeItemData *record = nullptr;
    EXPECT_EQ(tree.GetParamValue(&record, &info, &*value, true), tree.FindItem(280, 0));
    ASSERT_NE(record, nullptr);
    // The stored value must match decoding the same bytes with the descriptor's type and must lie
    // within the limits.
    EXPECT_EQ(record->nValue, CAutomat::DecodeValue(value->sValue, info.cType));
    EXPECT_NE(record->nValue, INT_MIN);
    EXPECT_EQ(record->sRawValue, value->sValue);
    EXPECT_EQ(record->nType, info.cType);
    EXPECT_EQ(record->nMax, info.GetMax());

    // The limits come again from the device's descriptors.
    record->nMax = 0;
    tree.RefreshParamInfo();
    EXPECT_EQ(record->nMax, info.GetMax());
}
