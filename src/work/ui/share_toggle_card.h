#pragma once
// Whether the manager may see a report: the question, what follows from the
// answer, and a switch. It shows the caller's value (`setShared`); a flip of the
// switch reports the new value through `changed`.
#include <QFrame>

class QLabel;

namespace velto {

class WpSwitch;

class ShareToggleCard : public QFrame {
    Q_OBJECT
public:
    ShareToggleCard(bool shared, const QString &managerName, QWidget *parent = nullptr);

    void setShared(bool shared);
    bool shared() const;
    WpSwitch *toggle() const { return m_switch; }
    QLabel *consequenceLabel() const { return m_consequence; }
    QLabel *stateLabel() const { return m_state; }

signals:
    void changed(bool shared);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void describe();
    QString m_manager;
    QLabel *m_consequence;
    QLabel *m_state;
    WpSwitch *m_switch;
};

} // namespace velto
