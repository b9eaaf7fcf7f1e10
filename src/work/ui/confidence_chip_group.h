#pragma once
// The three confidence chips of a progress report. The group keeps no choice of
// its own: it shows the wire value its caller passes (`setSelected`) and reports a
// tap through `changed`: the tapped chip's value, or an empty text when the chosen
// chip is tapped again.
#include <QAbstractButton>
#include <QWidget>

namespace velto {

class ConfidenceChip : public QAbstractButton {
    Q_OBJECT
public:
    ConfidenceChip(QString wire, QString label, QColor colour, QWidget *parent = nullptr);
    const QString &wire() const { return m_wire; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_wire;
    QColor m_colour;
};

class ConfidenceChipGroup : public QWidget {
    Q_OBJECT
public:
    explicit ConfidenceChipGroup(const QString &selected = {}, QWidget *parent = nullptr);

    void setSelected(const QString &wire);
    const QString &selected() const { return m_selected; }
    QList<ConfidenceChip *> chips() const { return m_chips; }

signals:
    void changed(const QString &wire);

private:
    QString m_selected;
    QList<ConfidenceChip *> m_chips;
};

} // namespace velto
