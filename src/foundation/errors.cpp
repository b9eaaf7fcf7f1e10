/*
 * Maps any captured exception to a type name and a text for diagnostics. The client's own errors
 * and API exceptions report their stable names. Other standard exceptions report their demangled
 * compiler type name.
 */
#include "foundation/errors.h"
#include "foundation/api_exception.h"

#include <cxxabi.h>
#include <typeinfo>

namespace velto {

// A null pointer gives "Null". Both client hierarchies are caught before std::exception, so their
// own typeName wins over the demangled runtime type.
QString errorTypeName(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("Null");
    try {
        std::rethrow_exception(error);
    } catch (const VeltoError &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const ApiException &e) {
        return QString::fromLatin1(e.typeName());
    } catch (const std::exception &e) {
        int status = 0;
        // __cxa_demangle allocates the name with malloc and sets status 0 on success. On failure
        // the mangled name is used instead, and free(nullptr) is harmless.
        char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        QString out = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(typeid(e).name());
        std::free(name);
        return out;
    } catch (...) {
        return QStringLiteral("UnknownError");
    }
}

// A null pointer gives empty text. A VeltoError has no case of its own: it falls into
// std::exception and reports its what().
QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace velto
