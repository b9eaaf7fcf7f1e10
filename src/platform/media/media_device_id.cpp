// Device ids on their own: the media module computes them too, and takes this file
// without the rest of the monitor.
#include "platform/media/media_device_monitor.h"

#include <QCryptographicHash>

namespace velto {

QString MediaDeviceMonitor::stableDeviceId(const QString &deviceClass, const QString &displayName,
                                           const QList<QPair<QString, QString>> &properties)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(deviceClass.toUtf8());
    h.addData(QByteArrayView("\n", 1));
    h.addData(displayName.toUtf8());
    for (const auto &[k, v] : properties) {
        h.addData(QByteArrayView("\n", 1));
        h.addData(k.toUtf8());
        h.addData(QByteArrayView("=", 1));
        h.addData(v.toUtf8());
    }
    return QString::fromLatin1(h.result().left(8).toHex());
}

} // namespace velto
