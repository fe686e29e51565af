#pragma once

#include <QStyledItemDelegate>

namespace vx {

// Paints the framework list: entries as usual, separator rows (texts starting with "---") as their
// label centred between two horizontal lines.
class GFrameworkListRenderDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Separator rows are marked by this prefix of their display text.
    static bool isSeparator(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace vx
