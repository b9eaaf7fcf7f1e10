#pragma once
// Stands in for a screen that does not exist yet: a plain page that names the
// screen its route will show.
#include <QList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace velto {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    // `screenClass` is the class name of the screen the route shows.
    PlaceholderScreen(QString screenClass, QString location, QWidget *parent = nullptr);

    const QString &screenClass() const { return m_screenClass; }
    const QString &location() const { return m_location; }
    QString text() const;

    // A button that opens a location below this one, so that the screens built
    // under an unbuilt one can be reached.
    QPushButton *addLink(const QString &location, std::function<void()> open);
    const QList<QPushButton *> &links() const { return m_links; }

private:
    QString m_screenClass;
    QString m_location;
    QLabel *m_label;
    QList<QPushButton *> m_links;
};

} // namespace velto
