#pragma once
// The sheet in which the user narrows random matching: region, language, gender and
// up to five interests. "적용" saves through the filters notifier and closes; a save
// that fails leaves the sheet open. The adult-content flag is kept as it is.
#include "calls/match_filters.h"

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace velto {

class VeltoBottomSheet;
class VeltoBusyButton;

class MatchFilterSheet : public QWidget {
    Q_OBJECT
public:
    enum class Group { region, language, gender, interest };
    struct Choice {
        QString code; // "" for none
        QString label;
    };
    static constexpr int kMaxInterests = 5;

    static const QList<Choice> &choices(Group group);
    // The interest keys in display order with their English labels.
    static const QList<Choice> &interests();
    // The key itself in Korean, else its English label; an unknown key reads as "기타"/"Other".
    static QString interestLabel(const QString &key, bool korean);

    explicit MatchFilterSheet(MatchFiltersNotifier &filters, QWidget *parent = nullptr);

    QAbstractButton *chip(Group group, const QString &code) const;
    VeltoBusyButton *applyButton() const { return m_apply; }
    QStringList chosenInterests() const { return m_interests; }
    // The filters "적용" would save now.
    MatchFilters edited() const;

signals:
    void applied();

private:
    void tap(Group group, const QString &code);
    void refresh();
    void apply();

    MatchFiltersNotifier &m_filters;
    QString m_region, m_language, m_gender;
    QStringList m_interests; // in the order chosen
    QHash<int, QList<QAbstractButton *>> m_chips;
    VeltoBusyButton *m_apply;
    QLabel *m_failure;
};

// Opens the sheet over the window of `anchor`; it closes once the filters were saved.
VeltoBottomSheet *showMatchFilterSheet(QWidget *anchor, MatchFiltersNotifier &filters);

} // namespace velto
