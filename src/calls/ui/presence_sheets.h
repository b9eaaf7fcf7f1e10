#pragma once
// Why random matching cannot go on because of the adult check: the sheet of a pool
// entry refused with an adult-check code, and the sheet after repeated failures.
// Every sheet's main button leads to the identity verification at "/profile/verify".
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace velto {

class NavigatorModel;
class VeltoBottomSheet;

class PresenceSheet : public QWidget {
    Q_OBJECT
public:
    struct Secondary {
        QString label;
        std::function<void()> action; // runs after the sheet closed; empty: closes only
    };

    PresenceSheet(QString title, QString body, std::optional<QString> footnote, QString primaryLabel,
                  std::function<void()> primary, QList<Secondary> secondaries, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString body() const { return m_body; }
    std::optional<QString> footnote() const { return m_footnote; }
    QPushButton *primaryButton() const { return m_primary; }
    QList<QPushButton *> secondaryButtons() const { return m_secondaries; }

signals:
    // Emitted before any action runs, so that the sheet is gone when it does.
    void closeRequested();

private:
    QString m_title;
    QString m_body;
    std::optional<QString> m_footnote;
    QPushButton *m_primary;
    QList<QPushButton *> m_secondaries;
};

// Opens the sheet of a refusal code and answers true; answers false and shows
// nothing for a code it does not know (or none), so the caller can say its own.
// `onBrowse` runs for "presence_check_failed" only.
bool showPresenceGateSheet(QWidget *anchor, NavigatorModel *nav, const std::optional<QString> &code,
                           std::function<void()> onBrowse);
// The sheet after the check failed again and again.
VeltoBottomSheet *showPresenceDenyRepeatSheet(QWidget *anchor, NavigatorModel *nav,
                                              std::function<void()> onGuardianConsent);

// The name the sheets and the pause overlay are announced by.
QString presenceSheetName();

} // namespace velto
