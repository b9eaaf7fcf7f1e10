#pragma once
// A consent card: title over description beside a switch. It keeps no value of its
// own beyond what it shows; `setValue` shows the caller's value, and a flip of the
// switch reports the new value through `changed`.
#include <QFrame>

class QLabel;

namespace velto {

class WpSwitch;

class ConsentToggle : public QFrame {
    Q_OBJECT
public:
    ConsentToggle(const QString &title, const QString &description, bool value, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const;
    WpSwitch *toggle() const { return m_switch; }
    QString title() const;

signals:
    void changed(bool value);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void describe();
    QLabel *m_title;
    QLabel *m_description;
    WpSwitch *m_switch;
};

} // namespace velto
