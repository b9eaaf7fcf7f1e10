#pragma once
// A push button that, while its request runs, is disabled and shows a small
// spinner in place of its label; assistive technology keeps its name.
#include <QPushButton>

namespace velto {

class ProgressRing;

class VeltoBusyButton : public QPushButton {
    Q_OBJECT
public:
    explicit VeltoBusyButton(const QString &text, const char *variant = "filled", QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    ProgressRing *spinner() const { return m_ring; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_label;
    bool m_busy = false;
    ProgressRing *m_ring;
};

} // namespace velto
