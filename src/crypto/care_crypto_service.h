#pragma once
#include "crypto/todo_crypto_service.h"

#include <memory>

namespace velto {

// Care event labels, sealed per space and carried as lower-case hex text. The item
// id (an event's id, or empty for a label sealed before its event had one) is part
// of the associated data, so a label bound to one event does not open on another.
class CareCryptoService {
public:
    explicit CareCryptoService(std::shared_ptr<TodoCryptoService> crypto) : m_crypto(std::move(crypto)) {}

    QCoro::Task<QString> sealLabelHex(QString label, QString spaceId, QString itemId);
    // The label, or nothing when the text is not hex or does not open (see
    // TodoCryptoService::decrypt).
    QCoro::Task<std::optional<QString>> openLabelHex(QString hex, QString spaceId, QString itemId);

private:
    std::shared_ptr<TodoCryptoService> m_crypto;
};

} // namespace velto
