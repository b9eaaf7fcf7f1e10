#pragma once
// The page a match screen shows once a match has ended: how long it lasted, who the
// peer was, a way to report them, restart and close.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace velto {

// Minutes (modulo an hour, no leading zero) and two-digit seconds: 3:07, 0:00.
QString formatMatchDuration(qint64 ms);

class MatchEndedSummary : public QWidget {
    Q_OBJECT
public:
    MatchEndedSummary(qint64 durationMs, const QString &peerLabel, std::function<void()> onReport,
                      std::function<void()> onRestart, std::function<void()> onClose, QWidget *parent = nullptr);

    QWidget *reportCard() const { return m_report; }
    QPushButton *restartButton() const { return m_restart; }
    QPushButton *closeButton() const { return m_close; }

private:
    QWidget *m_report;
    QPushButton *m_restart;
    QPushButton *m_close;
};

} // namespace velto
