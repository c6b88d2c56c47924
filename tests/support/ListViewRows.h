#pragma once

// Reaching the cells and rows of the main window's list (a view over its model) as a user
// sees them.

#include "ui/main/LogonListView.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIcon>

namespace vqx::test {

inline QModelIndex rowIndex(const LogonListView& list, int row, int column = 0) {
    return list.model()->index(row, column);
}

inline QString rowText(const LogonListView& list, int row, int column) {
    return rowIndex(list, row, column).data().toString();
}

inline QIcon rowIcon(const LogonListView& list, int row) {
    return rowIndex(list, row).data(Qt::DecorationRole).value<QIcon>();
}

// The row's rectangle on the viewport, across the columns in sight.
inline QRect rowRect(const LogonListView& list, int row) {
    const QHeaderView* h = list.header();
    const int first = h->logicalIndexAt(-h->offset());
    const int last = h->logicalIndexAt(h->length() - h->offset() - 1);
    return list.visualRect(rowIndex(list, row, first)) | list.visualRect(rowIndex(list, row, last));
}

// Makes the row current (and the only one selected), as a click on it does.
inline void setCurrentRow(LogonListView& list, int row) {
    list.setCurrentIndex(rowIndex(list, row));
}

} // namespace vqx::test
