#pragma once
// Says that a room's messages are not end-to-end encrypted: the service can read and
// keeps them. Closing it hides it until the room or its preview is opened again.
#include <QWidget>

class QToolButton;

namespace velto {

class MetaBlindBanner : public QWidget {
    Q_OBJECT
public:
    explicit MetaBlindBanner(QWidget *parent = nullptr);
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QToolButton *m_close;
};

} // namespace velto
