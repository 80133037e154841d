#pragma once
// A list cell of two lines: the display text above, and below it a caption in the caption size and the
// secondary colour (the cell's captionRole). Both follow the cell's alignment and end in "…" when the
// column is too narrow; the whole texts stay in the cell's tooltip when the column gives one.
#include <QStyledItemDelegate>

namespace vl {

class TwoLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int captionRole = Qt::UserRole + 40;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a row of two lines in this view's font.
    static int rowHeight(const QWidget* view);
};

} // namespace vl

namespace vl {

// A list cell of status capsules drawn as the badges are ("Sample", "Archived"), from the cell's
// badgesRole (a list of those texts): a list of thousands of rows makes no widget per row.
class BadgeCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int badgesRole = Qt::UserRole + 41;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vl
