#pragma once
// The queue's kind chips: one per kind in a horizontally scrolling row, the selected
// one filled. Tab reaches the selected chip; Left and Right move between chips and
// select as they go, like a row of radio buttons.
#include "admin/mod_queue.h"

#include <QList>
#include <QScrollArea>

class QPushButton;

namespace velto {

class ModKindFilter : public QScrollArea {
    Q_OBJECT
public:
    explicit ModKindFilter(ModQueueKind selected, QWidget *parent = nullptr);

    ModQueueKind selected() const { return m_selected; }
    void setSelected(ModQueueKind kind);
    QPushButton *chip(ModQueueKind kind) const { return m_chips.at(int(kind)); }

signals:
    // A chip was chosen (also the one already selected: the screen decides).
    void chosen(velto::ModQueueKind kind);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();

    QList<QPushButton *> m_chips;
    ModQueueKind m_selected;
};

} // namespace velto
