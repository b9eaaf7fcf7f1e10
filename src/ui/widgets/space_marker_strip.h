#pragma once
// The compact shells' strip that names the active space; empty while the work
// space is off. A tap leads to the space-switch screen.
#include "core/auth_session.h"

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace velto {

class SpaceMarkerStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    // A change of its fill (the theme's surface) is animated over this time.
    static constexpr int kColorAnimationMs = 200;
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
    // The fill as painted now (between two surfaces while the theme changes).
    QColor currentFill() const { return m_fill; }
    bool isAnimating() const;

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
    void followSurface();

    bool m_enabled = false;
    QColor m_fill;
    QColor m_fillFrom;
    QColor m_fillTo;
    QVariantAnimation *m_fillAnim;
    VeltoSpace m_space = VeltoSpace::Life;
};

} // namespace velto
