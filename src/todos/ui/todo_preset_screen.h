#pragma once
// The one-time chooser the to-do panel shows in its place until the member has
// picked how to use it (or put it off): three preset cards, "나중에" and
// "이렇게 시작할게요".
#include "foundation/app_container.h"

#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace velto {

class TodoPrefsNotifier;
struct TodoPrefs;

class TodoPresetCard;

class TodoPresetScreen : public QWidget {
    Q_OBJECT
public:
    TodoPresetScreen(AppContainer &c, std::function<void()> onDone, QWidget *parent = nullptr);

    // What each choice stores: card 0 to 2, or none for "나중에".
    static TodoPrefs presetPrefs(std::optional<int> card);

    std::optional<int> chosen() const { return m_chosen; }
    void choose(int card);
    QWidget *card(int index) const;
    QPushButton *laterButton() const { return m_later; }
    QPushButton *startButton() const { return m_start; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void apply(std::optional<int> card);

    TodoPrefsNotifier &m_prefs;
    std::function<void()> m_onDone;
    std::optional<int> m_chosen;
    QList<TodoPresetCard *> m_cards;
    QPushButton *m_later;
    QPushButton *m_start;
};

} // namespace velto
