#pragma once
// "나만의 표현": the effects a person may pick during a match, by category. It only
// calls back with the effect chosen; the match screens apply none of them yet.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;
class QPushButton;

namespace velto {

class VeltoBottomSheet;

enum class EffectCategory { face, mask, voice };

struct Effect {
    QString id;
    QString label;
    EffectCategory category;

    // Every effect, in the order the tray shows them within each category.
    static const QList<Effect> &all();
};

// One tile of the grid: its symbol in the middle, the label along the bottom.
class EffectCell : public QAbstractButton {
    Q_OBJECT
public:
    EffectCell(Effect effect, QWidget *parent = nullptr);

    const Effect &effect() const { return m_effect; }
    // The "none" effect of the face category carries the highlight and its own word.
    bool isHighlighted() const { return m_effect.id == QLatin1String("none"); }
    QString centreText() const { return isHighlighted() ? QStringLiteral("없음") : QString(); }

    QSize sizeHint() const override { return {72, 72}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Effect m_effect;
};

class EffectTray : public QWidget {
    Q_OBJECT
public:
    EffectTray(std::function<void()> onClose, std::function<void(const Effect &)> onSelect, QWidget *parent = nullptr);

    EffectCategory category() const { return m_category; }
    void choose(EffectCategory category);
    QPushButton *tab(EffectCategory category) const;
    QList<EffectCell *> cells() const { return m_cells; }
    QAbstractButton *closeButton() const { return m_close; }
    static QList<Effect> filtered(EffectCategory category);

private:
    void fill();

    std::function<void(const Effect &)> m_onSelect;
    EffectCategory m_category = EffectCategory::face;
    QList<QPushButton *> m_tabs;
    QList<EffectCell *> m_cells;
    QGridLayout *m_grid;
    QAbstractButton *m_close;
};

// Opens the tray as a bottom sheet of half the window; its close button closes it.
VeltoBottomSheet *showEffectTray(QWidget *anchor, std::function<void(const Effect &)> onSelect);

} // namespace velto
