#pragma once
// The three caller seals side by side, each with what it means.
#include <QWidget>

namespace velto {

class CallSealWidget;
class NavigatorModel;

class CallSealDemoScreen : public QWidget {
    Q_OBJECT
public:
    explicit CallSealDemoScreen(NavigatorModel *navigator = nullptr, QWidget *parent = nullptr);

    CallSealWidget *seal(int row) const { return m_seals[row]; }
    // The information button on the amber badge.
    QWidget *amberInfoButton() const { return m_info; }

private:
    CallSealWidget *m_seals[3] = {};
    QWidget *m_info = nullptr;
};

} // namespace velto
