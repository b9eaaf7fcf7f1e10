#pragma once
// The line that names the phase of a match: a coloured dot and a label, as a strip
// (full form) or laid over a video picture (compact form). Idle takes no space.
#include "calls/match_records.h"

#include <QWidget>

namespace velto {

class ConnectionStatusBar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString label;
        QRgb dot = 0, background = 0, text = 0;
    };
    // None for idle.
    static std::optional<Look> lookOf(MatchPhase phase);

    ConnectionStatusBar(MatchPhase phase, bool compact, QWidget *parent = nullptr);
    void setPhase(MatchPhase phase);
    MatchPhase phase() const { return m_phase; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    MatchPhase m_phase;
    bool m_compact;
};

} // namespace velto
