#pragma once
// Opens the texts a work to-do carries sealed under the work space's key (titles,
// category names, memos, comments, reasons), for the to-do client and the
// collaboration client alike. What does not open here reads "(복호 불가)" and never
// fails a call: not even a damaged scope key on this device fails a list.
#include "crypto/todo_crypto_service.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class SealedTextOpener {
public:
    // Texts written before values were bound to their to-do carry an empty item id:
    // `AlsoUnbound` tries that form for a value that does not open bound.
    enum class Binding { BoundOnly, AlsoUnbound };

    SealedTextOpener(std::shared_ptr<TodoCryptoService> crypto, QString scope);

    // One text of `kind`, bound to `itemId`.
    QCoro::Task<QString> open(QString sealed, QString kind, QString itemId, Binding binding = Binding::BoundOnly) const;
    // `open` of many texts of one kind, each bound to its own item id, in as few
    // library calls as it takes; in their order.
    QCoro::Task<QList<QString>> openMany(QList<SealedText> texts, QString kind,
                                         Binding binding = Binding::BoundOnly) const;

    const QString &scope() const { return m_scope; }

private:
    std::shared_ptr<TodoCryptoService> m_crypto;
    QString m_scope;
};

} // namespace velto
