/*
 * Serves a vector of ListRow to Qt views as a flat table of eight columns. Column 0 is each row's
 * text with an icon chosen by its logon method, and columns 1 to 7 are read from the row's sub
 * array. setRows replaces all rows at once by resetting the model, while setTitle and
 * setUsernamesHidden change cells in place and report them with dataChanged. setData never writes
 * into rows_: a title typed in the view only raises titleEdited, and the row changes when setTitle
 * is called later. The icons are painted on first use into one mutable cache that every row
 * shares.
 */
#include "ui/main/LogonListModel.h"

#include <QPainter>
#include <QPixmap>

namespace vqx {

namespace {

// The small icon of a logon method: a coloured disc with the method's letter.
QIcon methodIcon(QColor colour, QChar letter) {
    // The pixmap starts transparent, so only the disc, inset one pixel on each side of the
    // 16-pixel square, and the letter drawn over it are opaque.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return QIcon(pm);
}

} // namespace

LogonListModel::LogonListModel(QObject* parent) : QAbstractTableModel(parent) {}

// All three icons are made together, so a null first slot means the cache is still empty. A method
// inside kAutoEnter..kManualEnter picks slot method - 1, and any value outside that range,
// including a negative one, uses slot 1.
const QIcon& LogonListModel::iconFor(qint16 method) const {
    // Drawn when first shown, not while the window is built.
    if (icons_[0].isNull())
        icons_ = {methodIcon(QColor(0x2e, 0x8b, 0x57), QLatin1Char('A')),
                  methodIcon(QColor(0x1e, 0x64, 0xc8), QLatin1Char('D')),
                  methodIcon(QColor(0x80, 0x80, 0x80), QLatin1Char('M'))};
    // Any other method shows the Direct-Enter look.
    return icons_[(method >= kAutoEnter && method <= kManualEnter) ? method - 1 : 1];
}

// The swap happens between the begin and end of the reset, so a view never reads a row count that
// disagrees with rows_.
void LogonListModel::setRows(std::vector<ListRow> rows) {
    beginResetModel();
    rows_.swap(rows);
    endResetModel();
    // The old rows are freed here, after the views have let go of them.
}

// A row outside the list is ignored. Only the title cell is announced, for both display and edit
// roles, so the shown text and an editor's starting text both refresh.
void LogonListModel::setTitle(int row, const QString& title) {
    if (row < 0 || row >= rowCount())
        return;
    rows_[size_t(row)].text = title;
    const QModelIndex at = index(row, 0);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
}

// sub[1] is only the text that is shown, and tag keeps the username itself, so the column can be
// hidden and shown again any number of times without loss. With no rows there is no index to name,
// so nothing is emitted.
void LogonListModel::setUsernamesHidden(bool hide) {
    for (ListRow& row : rows_)
        row.sub[1] = hide ? kMask : row.tag;
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0, 1), index(rowCount() - 1, 1), {Qt::DisplayRole});
}

// The table is flat: only the invisible root has children.
int LogonListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int LogonListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// The row check turns away stale indexes. Column 0 comes from text and every other column from sub
// at the same position, so sub is read at indexes 1 to 7.
QVariant LogonListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns)
        return {};
    const ListRow& row = rows_[size_t(index.row())];
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return c == 0 ? row.text : row.sub[size_t(c)];
    // Only the title cell carries an icon, chosen by the row's icon field.
    case Qt::DecorationRole:
        if (c != 0)
            return {};
        return iconFor(row.icon);
    default:
        return {};
    }
}

// The labels are indexed by section. Any other request, such as the vertical header or a role
// other than display, is left to the base class.
QVariant LogonListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kLabels[kColumns] = {"Page Title",  "Username", "Password",
                                                  "URL Address", "user box", "user id",
                                                  "pass box",    "pass id"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromLatin1(kLabels[section]);
}

// The invalid root index gets no flags.
Qt::ItemFlags LogonListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == 0)
        f |= Qt::ItemIsEditable; // only the page title is edited in place
    return f;
}

// Returning true lets the view close the editor as accepted, although the cell keeps showing the
// old title until setTitle is called.
bool LogonListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != 0 ||
        index.row() >= rowCount())
        return false;
    Q_EMIT titleEdited(index.row(), value.toString());
    return true;
}

} // namespace vqx
