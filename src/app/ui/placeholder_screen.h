#pragma once
// Stands in for a screen that does not exist yet: a plain page that names the
// screen its route will show.
#include <QWidget>

class QLabel;

namespace velto {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `screenClass` is the class name of the screen the route shows.
    PlaceholderScreen(QString screenClass, QString location, QWidget *parent = nullptr);

    const QString &screenClass() const { return m_screenClass; }
    const QString &location() const { return m_location; }
    QString text() const;

private:
    QString m_screenClass;
    QString m_location;
    QLabel *m_label;
};

} // namespace velto
