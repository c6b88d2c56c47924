#pragma once

#include "store/ListRows.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <array>
#include <vector>

namespace vqx {

// The rows of the list of a folder's sets as the list view sees them. The rows are kept once,
// here; the view asks for the cells it shows and each is read from its row, so a large folder
// costs no object per row beyond the row itself.
class LogonListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 8; // title, then sub-items 1..7

    explicit LogonListModel(QObject* parent = nullptr);

    const std::vector<ListRow>& rows() const { return rows_; }
    // Replaces every row; views drop their selection and current index.
    void setRows(std::vector<ListRow> rows);
    // The row's title as the file now holds it.
    void setTitle(int row, const QString& title);
    // Column 1 shows the mask or the username in clear.
    void setUsernamesHidden(bool hide);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A title typed in the view is not stored here: it is reported by titleEdited, and the
    // row changes only once the file holds it (setTitle).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void titleEdited(int row, const QString& text);

private:
    const QIcon& iconFor(qint16 method) const;

    std::vector<ListRow> rows_;
    mutable std::array<QIcon, 3> icons_; // by logon method, drawn on first use
};

} // namespace vqx
