#pragma once
// The list behind each letter list (the inboxes, the sent box, the thought pool): one
// kind of record per row, the whole record under `kRecordRole`, and whatever else the
// list's delegate and assistive technology read, given by the kind's `roleData`.
#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace velto {

template <class Record>
class LetterListModel : public QAbstractListModel {
public:
    static constexpr int kRecordRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setLetters(QList<Record> letters)
    {
        beginResetModel();
        m_letters = std::move(letters);
        endResetModel();
    }
    const QList<Record> &letters() const { return m_letters; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_letters.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Record &record = m_letters.at(index.row());
        if (role == kRecordRole)
            return QVariant::fromValue(record);
        return roleData(record, role);
    }

protected:
    virtual QVariant roleData(const Record &record, int role) const = 0;

private:
    QList<Record> m_letters;
};

} // namespace velto
