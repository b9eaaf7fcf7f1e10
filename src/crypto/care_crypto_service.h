#pragma once
#include "crypto/todo_crypto_service.h"

#include <memory>

namespace velto {

// Care event labels, sealed per space and carried as lower-case hex text.
class CareCryptoService {
public:
    explicit CareCryptoService(std::shared_ptr<TodoCryptoService> crypto) : m_crypto(std::move(crypto)) {}

    QCoro::Task<QString> sealLabelHex(QString label, QString spaceId);
    // The label, or nothing when the text is not hex or does not open (see
    // TodoCryptoService::decrypt).
    QCoro::Task<std::optional<QString>> openLabelHex(QString hex, QString spaceId);

private:
    std::shared_ptr<TodoCryptoService> m_crypto;
};

} // namespace velto
