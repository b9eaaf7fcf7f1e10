#pragma once
// "/profile/settings": the settings hub, one scrolling list of titled groups. Most
// rows open another page; the account dialog, the adult-content switch, the
// read-receipt choice, the colour-blind switch and account deletion act in place.
#include "core/read_receipt_mode.h"
#include "foundation/app_container.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class TileRow;
enum class VeltoGlyph;
class ToggleSwitch;

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDeletionTag = QStringLiteral("settings.account_deletion");

    SettingsScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    // The row titled `title` (the first one), or null.
    TileRow *row(const QString &title) const;
    QStringList rowTitles() const;
    QStringList groupTitles() const;
    TileRow *accountRow() const { return m_accountRow; }
    TileRow *adultRow() const { return m_adultRow; }
    ToggleSwitch *adultSwitch() const { return m_adultSwitch; }
    ToggleSwitch *colorblindSwitch() const { return m_colorblind; }
    // The read-receipt options, ghost first.
    QWidget *readReceiptOption(ReadReceiptMode mode) const;
    ReadReceiptMode shownReadReceiptMode() const { return m_readMode; }

    void chooseReadReceipt(ReadReceiptMode mode);
    void requestDeletion();

    // "yyyy.MM.dd" of the scheduled time in `zone`, or "7일 후" when there is none or
    // it does not read as a time.
    static QString deletionDateText(const std::optional<QString> &scheduledAt, const QTimeZone &zone);
    // The first 8 characters and "…" for a longer text.
    static QString truncateId(const QString &text);

private:
    // The sections of the page, top to bottom.
    QScrollArea *buildPage();
    void buildAccountGroups();
    void buildReadReceiptGroup();
    void buildDeviceGroups();
    void buildInfoGroups();
    void wireSignals();
    std::function<void()> pushTo(const QString &location);
    void addGroup(const QString &title, const QList<QWidget *> &rows);
    TileRow *addRow(VeltoGlyph icon, const QString &title, const QString &subtitle, std::function<void()> tap);
    TileRow *addComingSoonRow(VeltoGlyph icon, const QString &title, const QString &subtitle);

    static QCoro::Task<> runDeletion(QPointer<SettingsScreen> self);
    static QCoro::Task<> runAdult(QPointer<SettingsScreen> self, bool on);
    void showAccountDialog();
    void showLockedDialog();
    void refreshAccount();
    void refreshAdult();
    void refreshReadReceipts();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<TileRow *> m_rows;
    QStringList m_groups;
    TileRow *m_accountRow = nullptr;
    TileRow *m_adultRow = nullptr;
    ToggleSwitch *m_adultSwitch = nullptr;
    ToggleSwitch *m_colorblind = nullptr;
    QList<QWidget *> m_readOptions;
    ReadReceiptMode m_readMode = ReadReceiptMode::Ambient;
    bool m_adultBusy = false;
};

} // namespace velto
