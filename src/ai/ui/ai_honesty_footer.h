#pragma once
// The one-line strip under an assistant conversation that says who reads it: this
// computer only, a vendor, or (for a model host elsewhere) that host by name, with
// a flag when it is reached over plain http.
#include <QString>
#include <QWidget>

class QLabel;

namespace velto {

class AiHonestyFooter : public QWidget {
    Q_OBJECT
public:
    // `remoteHost`: the base URL of a model host that is not on this computer; it
    // takes the place of the vendor text.
    AiHonestyFooter(const QString &providerLabel, bool isLocal, const QString &remoteHost = {},
                    QWidget *parent = nullptr);

    static QString textFor(const QString &providerLabel, bool isLocal, const QString &remoteHost = {});
    static QString glyphFor(bool isLocal);

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text;
};

} // namespace velto
