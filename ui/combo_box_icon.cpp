/*
 * A combo box whose drop-down rows are painted by a private delegate: the row is filled with the
 * palette's highlight or base colour, the item's icon goes in a 16-pixel square at the top left,
 * and the text is drawn indented after it. SetItemIcon stores each icon in a map keyed by item
 * index, and the delegate reads it back through ItemData. A row drawn without a record, or a paint
 * with no items, goes to ReportDrawProblem. That method logs each key once, until SetItemIcon or a
 * non-empty paint clears the key again.
 */
#include "ui/combo_box_icon.h"

#include "foundation/log.h"

#include <QFile>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

constexpr unsigned kComboIsEmpty = 142;
constexpr int kIconSize = 16;
constexpr int kTextIndent = 25;
// The key of "no items" among the reported problems.
constexpr int kEmptyCombo = -1;

class IconItemDelegate : public QStyledItemDelegate {
public:
    explicit IconItemDelegate(CComboBoxIcon *combo)
        : QStyledItemDelegate(combo)
        , m_combo(combo)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The painter is shared by every row, so the pen set below must not carry over into the
        // next row.
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());

        QRect text = option.rect.adjusted(1, 1, -1, -1);
        if (const CComboBoxIcon::ITEMDATA *data = m_combo->ItemData(index.row())) {
            if (!data->icon.isNull())
                data->icon.paint(painter, QRect(text.topLeft(), QSize(kIconSize, kIconSize)));
        } else {
            // A row without a record still gets its text; only the icon is missing.
            m_combo->ReportDrawProblem(index.row());
        }
        // Inset left edge plus 25, so for a row starting at x 0 the text starts at x 26, clear of
        // the 16-pixel icon.
        text.setLeft(text.left() + kTextIndent);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        painter->restore();
    }

private:
    CComboBoxIcon *m_combo;
};

} // namespace

CComboBoxIcon::CComboBoxIcon(QWidget *parent, int controlId)
    : QComboBox(parent)
{
    setObjectName(QString::number(controlId));
    setIconSize(QSize(kIconSize, kIconSize));
    // The delegate is parented to the combo box and is destroyed with it.
    setItemDelegate(new IconItemDelegate(this));
}

CComboBoxIcon::~CComboBoxIcon() = default;

void CComboBoxIcon::SetItemIcon(int item, const QString &iconFile)
{
    QIcon icon;
    // If the file cannot be opened, or its image does not load, the icon stays null. A 32 x 24
    // image is scaled to 16 x 12, keeping its aspect ratio.
    if (QFile file(iconFile); file.open(QIODevice::ReadOnly)) {
        const QPixmap pixmap(iconFile);
        if (!pixmap.isNull())
            icon = QIcon(pixmap.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // This replaces any earlier record for the index, and flags are reset to 0.
    m_items[item] = ITEMDATA{0, icon};
    // A later problem with this item is logged again.
    m_reported.remove(item);
    // The closed box shows the current item's icon as well.
    if (item >= 0 && item < count())
        setItemIcon(item, icon);
    update();
}

const CComboBoxIcon::ITEMDATA *CComboBoxIcon::ItemData(int item) const
{
    const auto it = m_items.find(item);
    return it == m_items.end() ? nullptr : &it->second;
}

void CComboBoxIcon::ReportDrawProblem(int item)
{
    if (m_reported.contains(item))
        return;
    m_reported.insert(item);
    CLog *log = AppLog();
    // The key is already marked, so without a log the problem is dropped for good.
    if (!log)
        return;
    const QString source = QStringLiteral("CComboBoxIcon::DrawItem");
    if (item == kEmptyCombo)
        log->WriteResEntry(false, 0, 1, source, __LINE__, kComboIsEmpty, QString());
    else
        log->WriteEntry(false, 0, 1, source, __LINE__,
                        QStringLiteral("Error: Using of CComboBoxIconicon is not correct, item number not found "
                                       "inside CMap, item number %1")
                            .arg(item));
}

void CComboBoxIcon::paintEvent(QPaintEvent *event)
{
    if (count() == 0)
        ReportDrawProblem(kEmptyCombo);
    else
        m_reported.remove(kEmptyCombo);
    QComboBox::paintEvent(event);
}
