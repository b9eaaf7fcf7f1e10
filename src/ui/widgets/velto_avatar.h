#pragma once
// An initials avatar: a circle in a colour picked from a key, with the name's first
// character. The painting is also offered for list delegates.
#include <QColor>
#include <QWidget>

class QPainter;

namespace velto {

class VeltoAvatar : public QWidget {
    Q_OBJECT
public:
    VeltoAvatar(const QString &key, const QString &name, int size, QWidget *parent = nullptr);

    // One of eight colours, by a 31-multiplier hash of the key's UTF-16 code units.
    static QColor colorFor(const QString &key);
    // The first character (a whole grapheme) upper-cased, or "?" for an empty name.
    static QString initialFor(const QString &name);
    static void paint(QPainter &painter, const QRectF &rect, const QString &key, const QString &name);

    QString key() const { return m_key; }
    QString name() const { return m_name; }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_key;
    QString m_name;
    int m_size;
};

} // namespace velto
