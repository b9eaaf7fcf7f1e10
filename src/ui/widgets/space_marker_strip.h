#pragma once
// The compact shells' strip that names the active space; empty while the work
// space is off. A tap leads to the space-switch screen.
#include "core/auth_session.h"

#include <QWidget>

namespace velto {

class SpaceMarkerStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static inline const QString kSwitchLocation = QStringLiteral("/profile/space-switch");

    explicit SpaceMarkerStrip(QWidget *parent = nullptr);

    void setWorkSpaceEnabled(bool enabled);
    void setActiveSpace(VeltoSpace space);
    bool workSpaceEnabled() const { return m_enabled; }
    VeltoSpace activeSpace() const { return m_space; }

    QString spaceName() const;
    // Texts of the table in force.
    QString description() const;
    QString spokenLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void navigateRequested(const QString &location);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void changeEvent(QEvent *) override;

private:
    void refresh();

    bool m_enabled = false;
    VeltoSpace m_space = VeltoSpace::Life;
};

} // namespace velto
