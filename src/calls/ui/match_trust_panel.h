#pragma once
// "이 연결에 대해": what the service does not know about a match and what it does.
// The same texts for every match; it reads nothing of the match. Its report link
// closes the panel first and then calls back.
#include <QWidget>

#include <functional>

class QAbstractButton;
class QPushButton;

namespace velto {

class VeltoBottomSheet;

class MatchTrustPanel : public QWidget {
    Q_OBJECT
public:
    explicit MatchTrustPanel(std::function<void()> onReport, QWidget *parent = nullptr);

    QPushButton *reportLink() const { return m_report; }
    QPushButton *closeButton() const { return m_close; }
    QAbstractButton *closeIcon() const { return m_closeIcon; }

signals:
    void closeRequested();

private:
    QPushButton *m_report;
    QPushButton *m_close;
    QAbstractButton *m_closeIcon;
};

// Opens the panel as a bottom sheet of 0.6 of the window, draggable up to 0.8.
VeltoBottomSheet *showMatchTrustPanel(QWidget *anchor, std::function<void()> onReport);

} // namespace velto
