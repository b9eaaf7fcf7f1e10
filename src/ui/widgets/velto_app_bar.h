#pragma once
// The title bar of a screen: an optional back button, the title (and an optional
// second line under it), and action buttons on the right.
#include <QIcon>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace velto {

class VeltoAppBar : public QWidget {
    Q_OBJECT
public:
    explicit VeltoAppBar(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // A smaller line under the title; hidden when empty.
    void setSubtitle(const QString &subtitle);
    // A back button that runs `onBack` (Alt+Left too).
    QToolButton *addBackButton(std::function<void()> onBack);
    // An icon button on the right with `tooltip` as its tooltip and accessible name.
    QToolButton *addAction(const QIcon &icon, const QString &tooltip, std::function<void()> onTrigger);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QHBoxLayout *m_row;
    QLabel *m_title;
    QLabel *m_subtitle;
};

} // namespace velto
